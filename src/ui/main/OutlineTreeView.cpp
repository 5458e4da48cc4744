#include "OutlineTreeView.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTextDocument>
#include <QToolTip>

namespace morvex {
namespace {

// The application's style, except for the branches, which the classic
// Windows style draws as dotted lines and boxed plus and minus signs.
class BranchLineStyle : public QProxyStyle {
public:
    explicit BranchLineStyle(QObject* owner) : lines_(QStyleFactory::create("Windows")) {
        setParent(owner);
        if (lines_) lines_->setParent(this);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_IndicatorBranch && lines_) {
            lines_->drawPrimitive(element, option, painter, widget);
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

private:
    QStyle* lines_;
};

}  // namespace

OutlineTreeView::OutlineTreeView(QWidget* parent, int indent) : QTreeView(parent) {
    setStyle(new BranchLineStyle(this));
    setHeaderHidden(true);
    setRootIsDecorated(true);
    setItemsExpandable(true);
    setIndentation(indent);
    setIconSize(QSize(0, 0));
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(false);
    setUniformRowHeights(true);  // a million rows lay out without asking each one
    setAllColumnsShowFocus(false);
    setTextElideMode(Qt::ElideNone);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    header()->setStretchLastSection(true);

    // The selection keeps its colours when the tree loses the focus.
    QPalette colours = palette();
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText}) {
        colours.setColor(QPalette::Inactive, role, colours.color(QPalette::Active, role));
    }
    setPalette(colours);
}

bool OutlineTreeView::isLabelCutOff(const QModelIndex& index) const {
    if (!index.isValid()) return false;
    const QRect cell = visualRect(index);
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int textWidth = fontMetrics().horizontalAdvance(index.data().toString());
    return cell.left() + 2 * margin + textWidth > viewport()->width();
}

void OutlineTreeView::setPlaceholderText(const QString& text) {
    if (placeholder_ == text) return;
    placeholder_ = text;
    viewport()->update();
}

void OutlineTreeView::paintEvent(QPaintEvent* event) {
    QTreeView::paintEvent(event);
    if (placeholder_.isEmpty()) return;
    QPainter painter(viewport());
    const QRect area = viewport()->rect().adjusted(4, 4, -4, -4);
    painter.fillRect(painter.boundingRect(area, Qt::AlignHCenter | Qt::AlignTop, placeholder_)
                         .adjusted(-4, -2, 4, 2),
                     palette().base());
    painter.setPen(palette().color(QPalette::PlaceholderText));
    painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop, placeholder_);
}

bool OutlineTreeView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QTreeView::viewportEvent(event);
    const auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    if (isLabelCutOff(index)) {
        QString label = index.data().toString();
        if (Qt::mightBeRichText(label))
            label = "<p style='white-space:pre'>" + label.toHtmlEscaped() + "</p>";
        QToolTip::showText(help->globalPos(), label, viewport(), visualRect(index));
    } else {
        QToolTip::hideText();
    }
    return true;
}

}  // namespace morvex
