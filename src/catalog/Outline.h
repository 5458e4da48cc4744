#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "OutlineTexts.h"
#include "OutlineTree.h"

namespace morvex {

struct SiteListText;
class EntryTable;

// Told before the outline is emptied and after it has been rebuilt, so that a
// view over it can drop and re-read everything it shows.
class OutlineObserver {
public:
    virtual ~OutlineObserver() = default;
    virtual void outlineAboutToReset() = 0;
    virtual void outlineReset() = 0;
};

// The outline of a site: its texts (shared with the entry table made with it)
// and its shape. Nodes are created in line order and every node is appended
// below the rightmost path, so a node's id is its place in the pre-order walk:
// the walk is simply 0, 1, 2, ... An outline is built away from the window (by
// LoadOutline or a SiteBuilder) and then moved into the one the window shows
// with TakeFrom.
class Outline {
public:
    Outline() = default;
    Outline(Outline&& other) noexcept;
    Outline& operator=(Outline&&) = delete;  // TakeFrom, which tells the observer

    std::size_t size() const { return tree_.size(); }
    bool empty() const { return size() == 0; }

    std::string_view text(NodeId node) const { return texts_->text(node); }
    int imageIndex(NodeId node) const { return texts_->isEntry(node) ? 1 : 0; }
    int selectedIndex(NodeId) const { return 0; }
    NodeId parent(NodeId node) const { return tree_.parent(node); }

    // Children of `node`, or of the top level for kNoNode.
    std::size_t childCount(NodeId node) const { return tree_.childCount(node); }
    NodeId child(NodeId node, std::size_t row) const { return tree_.child(node, row); }
    std::size_t row(NodeId node) const { return tree_.row(node); }  // place among its siblings
    std::size_t depth(NodeId node) const { return tree_.depth(node); }

    // The outline as the tree view shows it, at most OutlineTree::kShownLevels
    // deep (see there).
    const OutlineTree& tree() const { return tree_; }

    // The pre-order walk.
    NodeId first() const { return empty() ? kNoNode : 0; }
    NodeId next(NodeId node) const { return node + 1 < size() ? node + 1 : kNoNode; }

    void setObserver(OutlineObserver* observer) { observer_ = observer; }

    // Replaces this outline's nodes with those of `other`, which is left
    // empty; the observer hears of it before and after.
    void TakeFrom(Outline& other);

private:
    friend void LoadOutline(const SiteListText&, Outline&, EntryTable&);
    friend class SiteBuilder;

    void swapNodes(Outline& other) noexcept;

    std::shared_ptr<const OutlineTexts> texts_ = std::make_shared<const OutlineTexts>();
    OutlineTree tree_;
    OutlineObserver* observer_ = nullptr;
};

}  // namespace morvex
