#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "BigAllocator.h"
#include "OutlineTexts.h"

namespace morvex {

// The shape of an outline. Nodes come in pre-order, so a node's id is its
// place in the walk, and only each node's parent is stored; the children are
// found from the parents. The children of most nodes need no list at all: when
// every child but the last is a leaf (the entries of a section, a chain of
// single children), they are the ids right after their parent. Only the other
// nodes' children (chapters of sections, say) are listed, which in a real
// outline is a few in a hundred.
//
// Nothing here recurses: however deep an outline is, every walk is a loop.
class OutlineTree {
public:
    std::size_t size() const { return parent_.size(); }
    NodeId parent(NodeId node) const { return parent_[node]; }
    // Children of `node`, or of the top level for kNoNode.
    std::size_t childCount(NodeId node) const;
    NodeId child(NodeId node, std::size_t row) const;
    std::size_t row(NodeId node) const;  // place among its siblings
    std::size_t depth(NodeId node) const;

    // The outline as a tree view shows it, kShownLevels levels at most: a
    // node deeper than that is shown, in outline order, among the children of
    // its ancestor on the last level but one, so that the view never lays out
    // more than kShownLevels levels. Real books nest fewer than 20 levels, and
    // a label 100 levels in is 2,000 pixels from the pane's edge; a tree view
    // lays out and paints each expanded level with a frame of its own, and
    // ran out of stack at about 26,000. An outline no deeper shows as it is.
    static constexpr std::size_t kShownLevels = 100;
    bool flattensDeepLevels() const { return !cuts_.empty(); }
    NodeId shownParent(NodeId node) const;
    std::size_t shownChildCount(NodeId node) const;
    NodeId shownChild(NodeId node, std::size_t row) const;
    std::size_t shownRow(NodeId node) const;

    class Builder;

private:
    static constexpr std::uint32_t kAfterParent = 0xFFFFFFFFu;  // children right after their parent
    static constexpr std::uint32_t kListing = 0xFFFFFFFEu;      // while the list is being made
    struct Group {
        NodeId parent;
        std::uint32_t count;
        std::uint32_t list;  // where its children start in lists_, or kAfterParent
    };
    // A node on the last level but one whose descendants are shown as its
    // children: those are the ids node + 1 .. end - 1.
    struct Cut {
        NodeId node;
        NodeId end;
    };

    static NodeId firstAfter(NodeId parent) { return parent == kNoNode ? 0 : parent + 1; }
    const Group* groupOf(NodeId parent) const;
    const Cut* cutAt(NodeId node) const;
    const Cut* cutAbove(NodeId node) const;

    BigVector<NodeId> parent_;
    BigVector<Group> groups_;  // groups_[0] is the top level; the rest by parent, ascending
    BigVector<NodeId> lists_;
    std::vector<Cut> cuts_;    // by node, ascending; their subtrees are disjoint
};

// Builds a tree node by node in pre-order. Each add throws std::bad_alloc
// when memory runs out; the tree is then only fit to be rebuilt (Rebuild).
class OutlineTree::Builder {
public:
    explicit Builder(OutlineTree& tree);
    void Reserve(std::size_t nodes) { tree_->parent_.reserve(nodes); }

    bool empty() const { return tree_->parent_.empty(); }
    // The depth of the node added last (0 when there is none).
    std::size_t lastDepth() const { return open_.size() - 1; }

    // Adds the next node at `depth`, which is at most one below the node added
    // last (0 for the first node).
    NodeId AddAt(std::size_t depth);
    // Adds the next node as the last child of `parent` (kNoNode: the top
    // level), which must be the node added last or one of its ancestors;
    // kNoNode when it is neither, after which only the top level is open.
    NodeId AddUnder(NodeId parent);

    // Closes every open node: the tree is complete.
    void Finish();

    // Makes `tree` anew from its first `count` parents, after a failure left
    // it half-made; an empty tree if even that runs out of memory.
    static void Rebuild(OutlineTree& tree, std::size_t count) noexcept;

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    // A node that has children and may get more: an ancestor of the last node.
    struct Open {
        NodeId node;
        std::uint32_t group;  // its children's
        NodeId lastChild = kNoNode;
        std::uint32_t listed = 0;  // where its children start in pending_
        std::uint32_t cut = kNone;
    };
    void openLast();
    void startListing(Open& up, Group& group);
    void closeInnermost();

    OutlineTree* tree_;
    // open_[0] is the top level, open_[d + 1] the ancestor at depth d of the
    // last node, which is open_.size() - 1 deep: a leaf is never opened, so
    // that a run of siblings costs no more than a count.
    std::vector<Open> open_;
    NodeId last_ = kNoNode;
    bool hasLast_ = false;
    std::vector<NodeId> pending_;  // the children listed so far of open nodes, innermost last
};

}  // namespace morvex
