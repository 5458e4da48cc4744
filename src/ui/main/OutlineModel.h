#pragma once

#include <QAbstractItemModel>

#include "Outline.h"

namespace morvex {

// The core's outline as the tree view sees it, without a copy of any node: an
// index carries the node's id, and labels are decoded only when shown, so a
// site of a million lines shows at once. The outline tells the model before it
// is emptied and after it is rebuilt, which resets the view. The view gets the
// outline's shown tree, at most OutlineTree::kShownLevels deep: a view lays
// out each level with a stack frame of its own, and a hostile book of 40,000
// levels would end the program.
class OutlineModel : public QAbstractItemModel, public OutlineObserver {
    Q_OBJECT
public:
    OutlineModel(const Outline& outline, QObject* parent);
    ~OutlineModel() override;

    NodeId nodeAt(const QModelIndex& index) const;
    QModelIndex indexOf(NodeId node) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    bool hasChildren(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    // "目次": the tree hides its header, but a screen reader still announces
    // it, and the default would be the column's number.
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    void outlineAboutToReset() override;
    void outlineReset() override;

    // What the window says when an outline deeper than the view's bound is shown.
    static QString DeepLevelsNotice();

signals:
    // After a reset that brought an outline whose deepest levels are shown
    // flattened.
    void deepLevelsFlattened(const QString& notice);

private:
    const Outline& outline_;
};

}  // namespace morvex
