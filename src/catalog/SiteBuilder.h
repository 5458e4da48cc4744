#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "EntryTable.h"
#include "Outline.h"

namespace morvex {

// Builds an outline and its entry table from nodes given one by one in
// pre-order: how a book, which is not a site list file, becomes what the
// window shows. An entry's name is kept apart from its path, so a name may hold
// "=" (operator=) and still be found whole.
class SiteBuilder {
public:
    SiteBuilder();
    SiteBuilder(const SiteBuilder&) = delete;  // its shape is built in place
    SiteBuilder& operator=(const SiteBuilder&) = delete;
    void Reserve(std::size_t nodes, std::size_t bytes);

    // Appends a node as the last child of `parent` (kNoNode: the top level).
    // `parent` must be the node added last or one of its ancestors, so that
    // ids stay in pre-order; anything else throws std::invalid_argument.
    // Throws EOutOfResources when the text passes 4 GiB or memory runs out;
    // the builder is then of no further use.
    NodeId AddCategory(NodeId parent, std::string_view name);
    NodeId AddEntry(NodeId parent, std::string_view name, std::string_view path);

    std::size_t size() const { return texts_->size(); }

    // Moves the nodes into `outline` and the entries into `entries`, indexes
    // built, replacing what they held. The builder is empty afterwards.
    void Finish(Outline& outline, EntryTable& entries);

private:
    NodeId add(NodeId parent, std::string_view name, std::string_view path, bool entry);

    std::shared_ptr<BigText> text_;  // the texts' buffer, growing
    std::shared_ptr<OutlineTexts> texts_;
    OutlineTree tree_;
    OutlineTree::Builder shape_;  // builds tree_
};

}  // namespace morvex
