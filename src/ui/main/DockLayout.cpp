#include "DockLayout.h"

#include <QWidget>
#include <algorithm>

namespace morvex {

DockLayout::DockLayout(QWidget* parent, QSize designedSize)
    : QLayout(parent), designedSize_(designedSize) {
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
    setSizeConstraint(QLayout::SetNoConstraint);
    // The anchors measure against the whole parent, not its contents rect
    // (a group box's title would shift everything otherwise).
    parent->setAttribute(Qt::WA_LayoutOnEntireRect);
}

DockLayout::~DockLayout() {
    for (Entry& entry : entries_) delete entry.item;
}

void DockLayout::addDocked(QWidget* child, Dock dock, QRect designed, int anchors) {
    addChildWidget(child);
    entries_.append(Entry{new QWidgetItem(child), dock, designed, anchors});
    invalidate();
}

DockLayout::Entry* DockLayout::find(const QWidget* child) {
    for (Entry& entry : entries_) {
        if (entry.item->widget() == child) return &entry;
    }
    return nullptr;
}

const DockLayout::Entry* DockLayout::find(const QWidget* child) const {
    return const_cast<DockLayout*>(this)->find(child);
}

int DockLayout::extent(const QWidget* child) const {
    const Entry* entry = find(child);
    if (!entry) return 0;
    const bool horizontal = entry->dock == Dock::Left || entry->dock == Dock::Right;
    return horizontal ? entry->designed.width() : entry->designed.height();
}

void DockLayout::setExtent(const QWidget* child, int extent) {
    Entry* entry = find(child);
    if (!entry) return;
    extent = std::max(0, extent);
    if (entry->dock == Dock::Left || entry->dock == Dock::Right) {
        entry->designed.setWidth(extent);
    } else {
        entry->designed.setHeight(extent);
    }
    invalidate();
    if (QWidget* parent = parentWidget()) setGeometry(parent->rect());
}

void DockLayout::addItem(QLayoutItem* item) {
    // Children added without a place fill what the docked ones leave.
    entries_.append(Entry{item, Dock::Fill, QRect(), AnchorLeft | AnchorTop});
}

QLayoutItem* DockLayout::itemAt(int index) const {
    return index >= 0 && index < entries_.size() ? entries_[index].item : nullptr;
}

QLayoutItem* DockLayout::takeAt(int index) {
    if (index < 0 || index >= entries_.size()) return nullptr;
    QLayoutItem* item = entries_[index].item;
    entries_.removeAt(index);
    return item;
}

int DockLayout::count() const {
    return int(entries_.size());
}

QSize DockLayout::sizeHint() const {
    return designedSize_;
}

QSize DockLayout::minimumSize() const {
    return QSize(0, 0);
}

QList<const DockLayout::Entry*> DockLayout::inDockingOrder() const {
    QList<const Entry*> order;
    for (Dock dock : {Dock::Top, Dock::Bottom, Dock::Left, Dock::Right, Dock::Fill, Dock::None}) {
        QList<const Entry*> side;
        for (const Entry& entry : entries_) {
            if (entry.dock == dock) side.append(&entry);
        }
        if (dock == Dock::Left) {
            std::stable_sort(side.begin(), side.end(), [](const Entry* a, const Entry* b) {
                return a->designed.left() < b->designed.left();
            });
        }
        order += side;
    }
    return order;
}

QRect DockLayout::anchoredBox(const Entry& entry, QSize parentSize) const {
    const QRect& d = entry.designed;
    const int grownX = parentSize.width() - designedSize_.width();
    const int grownY = parentSize.height() - designedSize_.height();
    QRect box = d;
    if ((entry.anchors & AnchorRight) && (entry.anchors & AnchorLeft)) {
        box.setWidth(std::max(0, d.width() + grownX));
    } else if (entry.anchors & AnchorRight) {
        box.moveLeft(d.left() + grownX);
    }
    if ((entry.anchors & AnchorBottom) && (entry.anchors & AnchorTop)) {
        box.setHeight(std::max(0, d.height() + grownY));
    } else if (entry.anchors & AnchorBottom) {
        box.moveTop(d.top() + grownY);
    }
    return box;
}

void DockLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const QRect whole = parentWidget() ? parentWidget()->rect() : rect;
    QRect free = whole.marginsRemoved(contentsMargins());
    for (const Entry* entry : inDockingOrder()) {
        // A child hidden on purpose (a bar that is closed) takes no room.
        if (const QWidget* widget = entry->item->widget();
            widget && widget->isHidden() && widget->testAttribute(Qt::WA_WState_ExplicitShowHide))
            continue;
        QRect box;
        switch (entry->dock) {
            case Dock::Top: {
                const int h = std::min(entry->designed.height(), std::max(0, free.height()));
                box = QRect(free.left(), free.top(), free.width(), h);
                free.setTop(free.top() + h);
                break;
            }
            case Dock::Bottom: {
                const int h = std::min(entry->designed.height(), std::max(0, free.height()));
                box = QRect(free.left(), free.bottom() + 1 - h, free.width(), h);
                free.setBottom(free.bottom() - h);
                break;
            }
            case Dock::Left: {
                const int w = std::min(entry->designed.width(), std::max(0, free.width()));
                box = QRect(free.left(), free.top(), w, free.height());
                free.setLeft(free.left() + w);
                break;
            }
            case Dock::Right: {
                int w = entry->designed.width();
                if (entry->anchors & AnchorLeft) w = free.right() + 1 - entry->designed.left();
                w = std::clamp(w, 0, std::max(0, free.width()));
                box = QRect(free.right() + 1 - w, free.top(), w, free.height());
                free.setRight(free.right() - w);
                break;
            }
            case Dock::Fill:
                box = QRect(free.topLeft(),
                            QSize(std::max(0, free.width()), std::max(0, free.height())));
                break;
            case Dock::None:
                box = anchoredBox(*entry, whole.size());
                break;
        }
        // Straight to the widget: the layout item would bound the box by size hints.
        if (QWidget* widget = entry->item->widget()) {
            widget->setGeometry(box);
        } else {
            entry->item->setGeometry(box);
        }
    }
}

}  // namespace morvex
