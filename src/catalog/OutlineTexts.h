#pragma once

#include <bit>
#include <cstdint>
#include <memory>
#include <string_view>

#include "BigAllocator.h"

namespace morvex {

using NodeId = std::uint32_t;
inline constexpr NodeId kNoNode = 0xFFFFFFFFu;

// The texts of an outline's nodes, and which nodes are entries, over one text
// buffer. An outline and the entry table made with it share one of these, so
// that no text and no offset is kept twice. Nodes are numbered in pre-order.
//
// Two layouts of the buffer:
// - a site list's: the buffer is the file itself, and a node's offset is where
//   the text of its line starts, after the indentation. Nothing else is kept
//   per node: the text runs to the line end, an entry's name to its first "=",
//   its path from there to the line end.
// - a built one (SiteBuilder): each node's bytes follow the previous node's,
//   its name and, for an entry, "=" and its path. A book's name may hold "="
//   (operator=) or any byte, so the length of each name is kept.
class OutlineTexts {
public:
    std::size_t size() const { return offset_.size(); }

    // What the node shows: an entry's name, or a category's whole text. Before
    // the entries are marked, an entry line shows its whole text too.
    std::string_view text(NodeId node) const;
    bool isEntry(NodeId node) const {
        return marked_ && node < size() && (entryBits_[node >> 6] >> (node & 63) & 1) != 0;
    }
    // An entry's path, and its whole "name=path"; empty for other nodes.
    std::string_view path(NodeId node) const;
    std::string_view item(NodeId node) const;

    // The entries (or, before they are marked, the lines that will be), in
    // outline order.
    std::size_t entryCount() const { return entryCount_; }
    NodeId entryNode(std::size_t i) const;
    template <typename Visit>
    void forEachEntry(Visit visit) const {
        for (std::size_t w = 0; w < entryBits_.size(); ++w) {
            for (std::uint64_t bits = entryBits_[w]; bits != 0; bits &= bits - 1)
                visit(static_cast<NodeId>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits))));
        }
    }

    // Building, before the texts are shared. Reserve throws std::bad_alloc;
    // the adds do not, within what was reserved.
    void Reserve(std::shared_ptr<const BigText> buffer, std::size_t nodes, bool built);
    void AddLine(std::uint32_t offset, bool entry) {
        addNode(offset, entry);
    }
    void AddBuilt(std::uint32_t offset, std::uint32_t nameLength, bool entry) {
        addNode(offset, entry);
        nameLength_.push_back(nameLength);
    }
    // From now on entries show their names and answer isEntry.
    void MarkEntries() { marked_ = true; }

private:
    void addNode(std::uint32_t offset, bool entry) {
        const std::size_t node = offset_.size();
        offset_.push_back(offset);
        if ((node & 63) == 0) entryBits_.push_back(0);
        if (entry) {
            if ((entryCount_ & 63) == 0) every64thEntry_.push_back(static_cast<NodeId>(node));
            entryBits_.back() |= std::uint64_t(1) << (node & 63);
            ++entryCount_;
        }
    }
    // The end of the node's bytes in a built buffer.
    std::size_t builtEnd(NodeId node) const;

    std::shared_ptr<const BigText> buffer_ = std::make_shared<const BigText>();
    BigVector<std::uint32_t> offset_;
    BigVector<std::uint32_t> nameLength_;  // built buffers only
    BigVector<std::uint64_t> entryBits_;   // bit n: node n's line holds "="
    BigVector<NodeId> every64thEntry_;     // entry 64k is node every64thEntry_[k]
    std::size_t entryCount_ = 0;
    bool built_ = false;
    bool marked_ = false;
};

}  // namespace morvex
