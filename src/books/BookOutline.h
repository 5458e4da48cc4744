#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "EntryKind.h"
#include "SiteBuilder.h"
#include "SiteProvider.h"

namespace morvex {

// A book's keywords in the order they were read, before they are placed in
// their category after the chapters.
class KeywordList {
public:
    void Add(std::string_view name, std::string_view path, EntryKind kind = EntryKind::Unknown);
    std::size_t size() const { return names_.size(); }
    EntryKind kind(std::size_t i) const { return EntryKind(kinds_[i]); }
    std::string_view name(std::size_t i) const { return view(names_[i]); }
    std::string_view path(std::size_t i) const { return view(paths_[i]); }
    std::size_t bytes() const { return text_.size(); }

private:
    struct Span {
        std::size_t offset;
        std::size_t length;
    };
    std::string_view view(Span span) const { return std::string_view(text_).substr(span.offset, span.length); }

    std::string text_;
    std::vector<Span> names_;
    std::vector<Span> paths_;
    std::vector<std::uint8_t> kinds_;
};

// Builds a book's outline from a tree read in document order. A node with a
// target is an entry; one without (or whose link was refused) is a category
// that appears only once something is placed below it, so a refused link
// leaves no empty folder behind while its children keep their place.
class BookOutline {
public:
    // Opens a node below the node opened last and not yet closed.
    void Open(std::string_view name, const std::optional<std::string>& target,
              EntryKind kind = EntryKind::Unknown);
    void Close();
    // Opens a node at `depth` (0: the top level), closing the deeper ones
    // first; a depth below more than one level down is taken as one down.
    void OpenAt(std::size_t depth, std::string_view name, const std::optional<std::string>& target,
                EntryKind kind = EntryKind::Unknown);
    std::size_t openCount() const { return open_.size(); }

    // Closes everything, appends `keywords` as entries of the category of
    // keywords named `category` (none when there are no keywords at all) and
    // gives the content of a book: no header line, outline and entries built.
    std::unique_ptr<SiteContent> Finish(const KeywordList& keywords, std::string_view category);

    SiteBuilder& builder() { return builder_; }

private:
    static constexpr NodeId kPending = kNoNode - 1;
    struct OpenNode {
        NodeId node;
        std::string name;  // kept until a pending category is made
    };
    NodeId placeChildren();
    // Closes everything open and appends a keyword to the one category of
    // keywords, made when the first keyword comes. Only Finish calls it: no
    // node may follow the category once it is made.
    void AddKeyword(std::string_view category, std::string_view name, std::string_view path, EntryKind kind);
    void setKind(NodeId node, EntryKind kind);

    // Drops the open nodes from `count` up.
    void closeTo(std::size_t count);

    SiteBuilder builder_;
    // The open nodes, outermost first: those made already, then the pending
    // categories (a node made makes every one above it).
    std::vector<OpenNode> open_;
    std::size_t made_ = 0;  // how many of open_, from the bottom, are made
    NodeId keywordGroup_ = kNoNode;
    std::vector<std::uint8_t> kinds_;  // by node id, up to the last node of a known kind
};

}  // namespace morvex
