#pragma once

#include <QWidget>

namespace morvex {

// The bar between the left pane and the right one. While the left mouse button
// drags it, only a hatched line follows the pointer; the pane takes its new
// width when the button is released. The splitter sits right of the pane, so
// its own left edge is the pane's width.
class PaneSplitter : public QWidget {
    Q_OBJECT
public:
    // `minSize` is both the narrowest open left pane and the narrowest right one.
    PaneSplitter(QWidget* parent, int minSize);

    // The rule of a drag: the old width plus the distance dragged, held so that
    // the right pane keeps `minSize` besides the splitter; `minSize` or less
    // closes the pane to 0.
    static int NewPaneWidth(int oldWidth, int dragged, int clientWidth, int minSize,
                            int splitterWidth);

    // The hatched line while a drag is on, else nullptr.
    QWidget* dragLine() const { return line_; }

signals:
    void paneWidthChosen(int width);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int targetWidth(const QMouseEvent* event) const;

    int minSize_;
    int dragStartX_ = 0;
    int startWidth_ = 0;
    QWidget* line_ = nullptr;
};

}  // namespace morvex
