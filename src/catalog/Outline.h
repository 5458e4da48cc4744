#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SiteList.h"

namespace morvex {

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

// The outline of the current site, stored as parallel arrays. Nodes are created
// in line order and every node is appended below the rightmost path, so a
// node's id is its place in the pre-order walk: the walk is simply 0, 1, 2, ...
class Outline {
public:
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

private:
    friend void LoadOutline(const SiteListText&, Outline&, EntryTable&);
    friend class OutlineBuilder;

    std::shared_ptr<const std::string> buffer_ = std::make_shared<const std::string>();
    std::vector<std::uint32_t> textOffset_;
    std::vector<std::uint32_t> textLength_;
    std::vector<NodeId> parent_;
    std::vector<std::uint8_t> imageIndex_;
    // Children by parent, compressed: the children of node n are
    // children_[childStart_[n + 1] .. childStart_[n + 2]); slot 0 is the top level.
    std::vector<std::uint32_t> childStart_;
    std::vector<NodeId> children_;
    OutlineObserver* observer_ = nullptr;
};

// The entry table of the current site: one name=path item per entry node, in
// outline order, with a hashed index of upper-cased names that is rebuilt on the
// first lookup after a change.
class EntryTable {
public:
    std::size_t size() const { return items_.size(); }
    std::string_view item(std::size_t i) const {
        return std::string_view(*buffer_).substr(items_[i].offset, items_[i].length);
    }
    void clear();

    // The path of the last entry whose name equals `name` when ASCII letter case
    // is ignored; empty when there is none.
    std::string EntryPath(std::string_view name) const;

private:
    friend void LoadOutline(const SiteListText&, Outline&, EntryTable&);

    void rebuildIndex() const;

    std::shared_ptr<const std::string> buffer_ = std::make_shared<const std::string>();
    std::vector<TextRef> items_;
    mutable bool indexStale_ = true;
    mutable std::vector<std::uint32_t> slots_;  // item position + 1; 0 is empty
    mutable std::vector<std::uint32_t> slotHash_;
};

}  // namespace morvex
