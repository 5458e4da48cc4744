#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "BigAllocator.h"

namespace morvex {

struct SiteListText;
struct TextRef;
class EntryTable;

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

// Told before the outline is emptied and after it has been rebuilt, so that a
// view over it can drop and re-read everything it shows.
class OutlineObserver {
public:
    virtual ~OutlineObserver() = default;
    virtual void outlineAboutToReset() = 0;
    virtual void outlineReset() = 0;
};

// The outline of a site, stored as parallel arrays over one text buffer. Nodes
// are created in line order and every node is appended below the rightmost
// path, so a node's id is its place in the pre-order walk: the walk is simply
// 0, 1, 2, ... An outline is built away from the window (by LoadOutline or a
// SiteBuilder) and then moved into the one the window shows with TakeFrom.
class Outline {
public:
    Outline() = default;
    Outline(Outline&& other) noexcept;
    Outline& operator=(Outline&&) = delete;  // TakeFrom, which tells the observer

    std::size_t size() const { return textOffset_.size(); }
    bool empty() const { return size() == 0; }

    std::string_view text(NodeId node) const {
        return std::string_view(*buffer_).substr(textOffset_[node], textLength_[node]);
    }
    int imageIndex(NodeId node) const { return imageIndex_[node]; }
    int selectedIndex(NodeId) const { return 0; }
    NodeId parent(NodeId node) const { return parent_[node]; }

    // Children of `node`, or of the top level for kNoNode.
    std::size_t childCount(NodeId node) const;
    NodeId child(NodeId node, std::size_t row) const;
    std::size_t row(NodeId node) const;  // place among its siblings
    std::size_t depth(NodeId node) const;

    // The pre-order walk.
    NodeId first() const { return empty() ? kNoNode : 0; }
    NodeId next(NodeId node) const { return node + 1 < size() ? node + 1 : kNoNode; }

    void setObserver(OutlineObserver* observer) { observer_ = observer; }

    // Replaces this outline's nodes with those of `other`, which is left
    // empty; the observer hears of it before and after.
    void TakeFrom(Outline& other);

private:
    friend void LoadOutline(const SiteListText&, Outline&, EntryTable&, BigVector<TextRef>*);
    friend class OutlineBuilder;
    friend class SiteBuilder;

    void swapNodes(Outline& other) noexcept;
    // Groups the children by parent from parent_; throws std::bad_alloc.
    void indexChildren();

    std::shared_ptr<const BigText> buffer_ = std::make_shared<const BigText>();
    BigVector<std::uint32_t> textOffset_;
    BigVector<std::uint32_t> textLength_;
    BigVector<NodeId> parent_;
    BigVector<std::uint8_t> imageIndex_;
    // Children by parent, compressed: the children of node n are
    // children_[childStart_[n + 1] .. childStart_[n + 2]); slot 0 is the top level.
    BigVector<std::uint32_t> childStart_;
    BigVector<NodeId> children_;
    OutlineObserver* observer_ = nullptr;
};

}  // namespace morvex
