#include "OutlineTree.h"

#include <algorithm>
#include <utility>

namespace morvex {

// ---- Reading ----

const OutlineTree::Group* OutlineTree::groupOf(NodeId parent) const {
    if (parent == kNoNode) return groups_.empty() || groups_[0].count == 0 ? nullptr : &groups_[0];
    // A node has children exactly when the next node is its child.
    if (std::size_t(parent) + 1 >= size() || parent_[parent + 1] != parent) return nullptr;
    const auto found = std::lower_bound(groups_.begin() + 1, groups_.end(), parent,
                                        [](const Group& g, NodeId p) { return g.parent < p; });
    return &*found;
}

std::size_t OutlineTree::childCount(NodeId node) const {
    const Group* group = groupOf(node);
    return group ? group->count : 0;
}

NodeId OutlineTree::child(NodeId node, std::size_t row) const {
    const Group* group = groupOf(node);
    if (group->list == kAfterParent) return firstAfter(node) + static_cast<NodeId>(row);
    return lists_[group->list + row];
}

std::size_t OutlineTree::row(NodeId node) const {
    const NodeId parent = parent_[node];
    const Group* group = groupOf(parent);
    if (group->list == kAfterParent) return node - firstAfter(parent);
    const auto first = lists_.begin() + group->list;
    return static_cast<std::size_t>(std::lower_bound(first, first + group->count, node) - first);
}

std::size_t OutlineTree::depth(NodeId node) const {
    std::size_t d = 0;
    for (NodeId p = parent_[node]; p != kNoNode; p = parent_[p]) ++d;
    return d;
}

// ---- As a view shows it ----

const OutlineTree::Cut* OutlineTree::cutAt(NodeId node) const {
    const auto found = std::lower_bound(cuts_.begin(), cuts_.end(), node,
                                        [](const Cut& c, NodeId n) { return c.node < n; });
    return found != cuts_.end() && found->node == node ? &*found : nullptr;
}

const OutlineTree::Cut* OutlineTree::cutAbove(NodeId node) const {
    const auto after = std::upper_bound(cuts_.begin(), cuts_.end(), node,
                                        [](NodeId n, const Cut& c) { return n < c.node; });
    if (after == cuts_.begin()) return nullptr;
    const Cut& cut = *(after - 1);
    return cut.node < node && node < cut.end ? &cut : nullptr;
}

NodeId OutlineTree::shownParent(NodeId node) const {
    if (const Cut* cut = cutAbove(node)) return cut->node;
    return parent_[node];
}

std::size_t OutlineTree::shownChildCount(NodeId node) const {
    if (cuts_.empty() || node == kNoNode) return childCount(node);
    if (const Cut* cut = cutAt(node)) return cut->end - cut->node - 1;
    return cutAbove(node) ? 0 : childCount(node);
}

NodeId OutlineTree::shownChild(NodeId node, std::size_t row) const {
    if (!cuts_.empty() && node != kNoNode && cutAt(node)) return node + 1 + static_cast<NodeId>(row);
    return child(node, row);
}

std::size_t OutlineTree::shownRow(NodeId node) const {
    if (const Cut* cut = cutAbove(node)) return node - cut->node - 1;
    return row(node);
}

// ---- Building ----

OutlineTree::Builder::Builder(OutlineTree& tree) : tree_(&tree) {
    *tree_ = OutlineTree();
    tree_->groups_.push_back({kNoNode, 0, kAfterParent});
    open_.push_back({kNoNode, 0});
}

void OutlineTree::Builder::openLast() {
    tree_->groups_.push_back({last_, 0, kAfterParent});
    Open open{last_, static_cast<std::uint32_t>(tree_->groups_.size() - 1)};
    // The last node's children go on the last shown level: it is a cut.
    if (open_.size() + 1 == kShownLevels) {
        tree_->cuts_.push_back({last_, kNoNode});
        open.cut = static_cast<std::uint32_t>(tree_->cuts_.size() - 1);
    }
    open_.push_back(open);
}

void OutlineTree::Builder::startListing(Open& up, Group& group) {
    // The last child had children of its own: from now on the children are
    // listed, those so far being the ids after the parent.
    group.list = kListing;
    up.listed = static_cast<std::uint32_t>(pending_.size());
    for (NodeId c = firstAfter(up.node); c <= up.lastChild; ++c) pending_.push_back(c);
}

NodeId OutlineTree::Builder::AddAt(std::size_t depth) {
    // The last node (depth open_.size() - 1) is not open until it has a child.
    if (hasLast_ && depth == open_.size()) {
        openLast();
    } else {
        while (open_.size() > depth + 1) closeInnermost();
    }
    Open& up = open_.back();
    const auto node = static_cast<NodeId>(tree_->parent_.size());
    Group& group = tree_->groups_[up.group];
    if (group.list == kAfterParent && group.count > 0 && node != up.lastChild + 1) startListing(up, group);
    if (group.list == kListing) pending_.push_back(node);
    tree_->parent_.push_back(up.node);
    ++group.count;
    up.lastChild = node;
    last_ = node;
    hasLast_ = true;
    return node;
}

NodeId OutlineTree::Builder::AddUnder(NodeId parent) {
    if (hasLast_ && parent == last_) return AddAt(open_.size());
    while (open_.size() > 1 && open_.back().node != parent) closeInnermost();
    if (open_.back().node != parent) {
        hasLast_ = false;
        return kNoNode;
    }
    return AddAt(open_.size() - 1);
}

void OutlineTree::Builder::closeInnermost() {
    const Open& open = open_.back();
    Group& group = tree_->groups_[open.group];
    if (group.list == kListing) {
        group.list = static_cast<std::uint32_t>(tree_->lists_.size());
        tree_->lists_.insert(tree_->lists_.end(), pending_.begin() + open.listed, pending_.end());
        pending_.resize(open.listed);
    }
    if (open.cut != kNone) tree_->cuts_[open.cut].end = static_cast<NodeId>(tree_->parent_.size());
    open_.pop_back();
}

void OutlineTree::Builder::Finish() {
    hasLast_ = false;
    while (!open_.empty()) closeInnermost();
}

void OutlineTree::Builder::Rebuild(OutlineTree& tree, std::size_t count) noexcept {
    BigVector<NodeId> parents;
    parents.swap(tree.parent_);
    count = std::min(count, parents.size());
    try {
        Builder builder(tree);
        builder.Reserve(count);
        for (std::size_t i = 0; i < count; ++i) builder.AddUnder(parents[i]);
        builder.Finish();
    } catch (...) {
        tree = OutlineTree();
    }
}

}  // namespace morvex
