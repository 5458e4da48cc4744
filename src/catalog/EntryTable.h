#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Outline.h"

namespace morvex {

struct SiteListText;
struct TextRef;

// The entry table of a site: one item per entry node, in outline order, each
// the entry's name, "=" and its path. Two hashed indexes come with it, built
// when the table is filled (away from the window), so that no lookup ever
// waits for one:
// - upper-cased name to the last item of that name, for EntryPath;
// - page path (the path without its "#fragment") to the first entry node that
//   leads to that page, for finding the entry of a page that is shown.
class EntryTable {
public:
    std::size_t size() const { return items_.size(); }
    // "name=path". A book's entry name may itself hold "=": the split is kept
    // apart, so name(i) and path(i) are always exact.
    std::string_view item(std::size_t i) const;
    std::string_view name(std::size_t i) const;
    std::string_view path(std::size_t i) const;
    NodeId node(std::size_t i) const { return items_[i].node; }
    void clear();

    // The path of the last entry whose name equals `name` when ASCII letter case
    // is ignored; empty when there is none.
    std::string EntryPath(std::string_view name) const;

    // The path of the entry at `node` itself; empty when `node` is no entry.
    std::string_view PathOfNode(NodeId node) const;

    // The first entry node (in outline order) whose path, up to any "#",
    // equals `page`; kNoNode when there is none.
    NodeId NodeForPage(std::string_view page) const;

    // Hashes of names and pages as the indexes take them (names upper-cased);
    // exposed for the readers that compute them while they build a table.
    static std::uint32_t NameHash(std::string_view name);
    static std::uint32_t PageHash(std::string_view path);  // the part before any "#"

private:
    friend void LoadOutline(const SiteListText&, Outline&, EntryTable&, BigVector<TextRef>*);
    friend class SiteBuilder;

    struct Item {
        std::uint32_t offset;      // of the name in buffer_
        std::uint32_t nameLength;  // the path follows one byte after the name
        std::uint32_t pathLength;
        NodeId node;
    };

    // Fills both indexes from the items; throws std::bad_alloc.
    void buildIndexes();
    std::string_view pageOf(std::size_t i) const;

    std::shared_ptr<const BigText> buffer_ = std::make_shared<const BigText>();
    BigVector<Item> items_;
    // Each index holds (hash << 32 | item position), sorted by hash; items of
    // the same hash stay in outline order. Sorting sequential arrays is much
    // kinder to the caches than filling a hash table at random.
    BigVector<std::uint64_t> nameIndex_;
    BigVector<std::uint64_t> pageIndex_;
};

}  // namespace morvex
