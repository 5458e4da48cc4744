#include "PaneSplitter.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace morvex {
namespace {

// The line that stands for the splitter while it is dragged.
class HatchedLine : public QWidget {
public:
    explicit HatchedLine(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), QBrush(palette().color(QPalette::WindowText), Qt::Dense4Pattern));
    }
};

}  // namespace

PaneSplitter::PaneSplitter(QWidget* parent, int minSize) : QWidget(parent), minSize_(minSize) {
    setCursor(Qt::SplitHCursor);
    setFocusPolicy(Qt::NoFocus);
}

int PaneSplitter::NewPaneWidth(int oldWidth, int dragged, int clientWidth, int minSize,
                               int splitterWidth) {
    const int widest = std::max(0, clientWidth - minSize - splitterWidth);
    const int width = std::min(oldWidth + dragged, widest);
    return width <= minSize ? 0 : width;
}

int PaneSplitter::targetWidth(const QMouseEvent* event) const {
    const int dragged = int(event->globalPosition().x()) - dragStartX_;
    return NewPaneWidth(startWidth_, dragged, parentWidget()->width(), minSize_, width());
}

void PaneSplitter::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragStartX_ = int(event->globalPosition().x());
    startWidth_ = x();
    delete line_;
    line_ = new HatchedLine(parentWidget());
    line_->setGeometry(geometry());
    line_->show();
    line_->raise();
}

void PaneSplitter::mouseMoveEvent(QMouseEvent* event) {
    if (!line_) return;
    line_->move(targetWidth(event), y());
}

void PaneSplitter::mouseReleaseEvent(QMouseEvent* event) {
    if (!line_ || event->button() != Qt::LeftButton) return;
    const int width = targetWidth(event);
    delete line_;
    line_ = nullptr;
    emit paneWidthChosen(width);
}

}  // namespace morvex
