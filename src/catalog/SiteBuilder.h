#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "EntryTable.h"
#include "Outline.h"

namespace morvex {

// Builds an outline and its entry table from nodes given one by one in
// pre-order: how a book, which is not a site list file, becomes what the
// window shows. An entry's name is kept apart from its path, so a name may hold
// "=" (operator=) and still be found whole.
class SiteBuilder {
public:
    void Reserve(std::size_t nodes, std::size_t bytes);

    // Appends a node as the last child of `parent` (kNoNode: the top level).
    // `parent` must be the node added last or one of its ancestors, so that
    // ids stay in pre-order; anything else throws std::invalid_argument.
    // Throws EOutOfResources when the text passes 4 GiB or memory runs out.
    NodeId AddCategory(NodeId parent, std::string_view name);
    NodeId AddEntry(NodeId parent, std::string_view name, std::string_view path);

    std::size_t size() const { return parents_.size(); }

    // Moves the nodes into `outline` and the entries into `entries`, indexes
    // built, replacing what they held. The builder is empty afterwards.
    void Finish(Outline& outline, EntryTable& entries);

private:
    NodeId add(NodeId parent, std::string_view name, std::string_view path, bool entry);

    BigText text_;
    BigVector<std::uint32_t> offsets_;
    BigVector<std::uint32_t> lengths_;
    BigVector<NodeId> parents_;
    BigVector<std::uint8_t> entryMarks_;
    std::vector<NodeId> rightmost_;  // the path from the top level to the last node
    std::size_t entryCount_ = 0;
};

}  // namespace morvex
