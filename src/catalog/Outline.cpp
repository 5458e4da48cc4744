#include "Outline.h"

#include <algorithm>
#include <utility>

namespace morvex {

Outline::Outline(Outline&& other) noexcept { swapNodes(other); }

void Outline::swapNodes(Outline& other) noexcept {
    std::swap(buffer_, other.buffer_);
    textOffset_.swap(other.textOffset_);
    textLength_.swap(other.textLength_);
    parent_.swap(other.parent_);
    imageIndex_.swap(other.imageIndex_);
    childStart_.swap(other.childStart_);
    children_.swap(other.children_);
}

void Outline::TakeFrom(Outline& other) {
    if (observer_) observer_->outlineAboutToReset();
    swapNodes(other);
    Outline gone;  // the old nodes go here, and with it
    other.swapNodes(gone);
    if (observer_) observer_->outlineReset();
}

void Outline::indexChildren() {
    const std::size_t n = parent_.size();
    childStart_.assign(n + 2, 0);
    for (NodeId p : parent_) ++childStart_[p == kNoNode ? 1 : std::size_t(p) + 2];
    for (std::size_t i = 1; i < n + 2; ++i) childStart_[i] += childStart_[i - 1];
    children_.assign(n, 0);
    // Fill using the starts shifted by one slot (a counting sort, so children
    // stay in id order), which leaves childStart_ holding exactly the starts
    // once every child is placed.
    for (NodeId node = 0; node < n; ++node) {
        const NodeId p = parent_[node];
        children_[childStart_[p == kNoNode ? 0 : std::size_t(p) + 1]++] = node;
    }
    for (std::size_t i = n + 1; i > 0; --i) childStart_[i] = childStart_[i - 1];
    childStart_[0] = 0;
}

std::size_t Outline::childCount(NodeId node) const {
    if (childStart_.empty()) return 0;
    const std::size_t slot = node == kNoNode ? 0 : std::size_t(node) + 1;
    return childStart_[slot + 1] - childStart_[slot];
}

NodeId Outline::child(NodeId node, std::size_t row) const {
    const std::size_t slot = node == kNoNode ? 0 : std::size_t(node) + 1;
    return children_[childStart_[slot] + row];
}

std::size_t Outline::row(NodeId node) const {
    const NodeId p = parent_[node];
    const std::size_t slot = p == kNoNode ? 0 : std::size_t(p) + 1;
    // Children are stored in id order, which is their order among siblings.
    const auto first = children_.begin() + childStart_[slot];
    const auto last = children_.begin() + childStart_[slot + 1];
    return std::lower_bound(first, last, node) - first;
}

std::size_t Outline::depth(NodeId node) const {
    std::size_t d = 0;
    for (NodeId p = parent_[node]; p != kNoNode; p = parent_[p]) ++d;
    return d;
}

}  // namespace morvex
