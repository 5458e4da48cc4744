#include "OutlineModel.h"

#include "TextCodec.h"

namespace morvex {

OutlineModel::OutlineModel(const Outline& outline, QObject* parent)
    : QAbstractItemModel(parent), outline_(outline) {}

OutlineModel::~OutlineModel() = default;

NodeId OutlineModel::nodeAt(const QModelIndex& index) const {
    return index.isValid() ? NodeId(index.internalId()) : kNoNode;
}

// The tree the view is given is the outline's shown tree: no deeper than
// OutlineTree::kShownLevels, whatever the site holds.

QModelIndex OutlineModel::indexOf(NodeId node) const {
    if (node == kNoNode || node >= outline_.size()) return {};
    return createIndex(int(outline_.tree().shownRow(node)), 0, quintptr(node));
}

QModelIndex OutlineModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0) return {};
    const NodeId parentNode = nodeAt(parent);
    if (std::size_t(row) >= outline_.tree().shownChildCount(parentNode)) return {};
    return createIndex(row, 0, quintptr(outline_.tree().shownChild(parentNode, std::size_t(row))));
}

QModelIndex OutlineModel::parent(const QModelIndex& child) const {
    const NodeId node = nodeAt(child);
    if (node == kNoNode) return {};
    return indexOf(outline_.tree().shownParent(node));
}

int OutlineModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid() && parent.column() != 0) return 0;
    return int(outline_.tree().shownChildCount(nodeAt(parent)));
}

int OutlineModel::columnCount(const QModelIndex&) const {
    return 1;
}

bool OutlineModel::hasChildren(const QModelIndex& parent) const {
    return rowCount(parent) > 0;
}

QVariant OutlineModel::data(const QModelIndex& index, int role) const {
    // No decoration role: the image index marks entries and is never drawn.
    if (role != Qt::DisplayRole) return {};
    const NodeId node = nodeAt(index);
    if (node == kNoNode) return {};
    return DecodeLabel(outline_.text(node));
}

QVariant OutlineModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (section != 0 || orientation != Qt::Horizontal) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    return QStringLiteral("目次");
}

Qt::ItemFlags OutlineModel::flags(const QModelIndex& index) const {
    // Never editable: a node's text is the entry name that the lookup uses.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void OutlineModel::outlineAboutToReset() {
    beginResetModel();
}

void OutlineModel::outlineReset() {
    endResetModel();
    if (outline_.tree().flattensDeepLevels()) emit deepLevelsFlattened(DeepLevelsNotice());
}

QString OutlineModel::DeepLevelsNotice() {
    return QStringLiteral("目次の %1 階層目より深い項目は、%1 階層目に並べて表示しています")
        .arg(OutlineTree::kShownLevels);
}

}  // namespace morvex
