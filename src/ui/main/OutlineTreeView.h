#pragma once

#include <QTreeView>

namespace morvex {

// The outline tree: dotted lines between nodes and boxed expand buttons, also at
// the top level; no icons, no editing, no sorting; the selection stays
// highlighted without the focus; a label that the tree's edge cuts off shows
// whole in a tooltip.
class OutlineTreeView : public QTreeView {
    Q_OBJECT
public:
    OutlineTreeView(QWidget* parent, int indent);

    // Whether the label of `index` reaches past the visible area.
    bool isLabelCutOff(const QModelIndex& index) const;

    // A text drawn over the tree while it is set, such as while a site loads.
    void setPlaceholderText(const QString& text);
    QString placeholderText() const { return placeholder_; }

protected:
    bool viewportEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QString placeholder_;
};

}  // namespace morvex
