#pragma once

#include <QLayout>
#include <QList>
#include <QRect>

namespace morvex {

enum class Dock { None, Top, Bottom, Left, Right, Fill };

enum Anchor { AnchorLeft = 1, AnchorTop = 2, AnchorRight = 4, AnchorBottom = 8 };

// Places children as the window was designed: docked children take the
// parent's edges, first those docked to the top, then the bottom, then the
// left (by their left edge), then the right, and the filling child takes what
// is left. Docking happens inside the layout's contents margins (a panel's
// bevel); a child that has been hidden takes no room. A child that is not
// docked keeps its distances to the edges it is anchored to, measured against
// the parent's designed size; anchored to both sides of an axis, it stretches.
// A child docked right that is also anchored left keeps its left edge and
// reaches the right edge.
class DockLayout : public QLayout {
public:
    DockLayout(QWidget* parent, QSize designedSize);
    ~DockLayout() override;

    // `designed` is the child's box in the parent at the designed size; a
    // docked child keeps its width (left, right) or height (top, bottom).
    void addDocked(QWidget* child, Dock dock, QRect designed, int anchors = AnchorLeft | AnchorTop);

    // The kept width of a child docked left or right, or height of one docked
    // to the top or the bottom.
    int extent(const QWidget* child) const;
    void setExtent(const QWidget* child, int extent);

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    struct Entry {
        QLayoutItem* item;
        Dock dock;
        QRect designed;
        int anchors;
    };

    Entry* find(const QWidget* child);
    const Entry* find(const QWidget* child) const;
    QRect anchoredBox(const Entry& entry, QSize parentSize) const;
    QList<const Entry*> inDockingOrder() const;

    QSize designedSize_;
    QList<Entry> entries_;
};

}  // namespace morvex
