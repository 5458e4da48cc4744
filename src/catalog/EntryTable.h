#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "BigAllocator.h"
#include "OutlineTexts.h"

namespace morvex {

struct SiteListText;
class Outline;

// The entry table of a site: one item per entry node, in outline order, each
// the entry's name, "=" and its path. The items are the entry nodes' own texts
// (shared with the outline), so the table itself holds only two hashed
// indexes, built when the table is filled (away from the window), so that no
// lookup ever waits for one:
// - upper-cased name to the last entry of that name, for EntryPath;
// - page path (the path without its "#fragment") to the first entry node that
//   leads to that page, for finding the entry of a page that is shown.
class EntryTable {
public:
    std::size_t size() const { return texts_->entryCount(); }
    // "name=path". A book's entry name may itself hold "=": the split is kept
    // apart, so name(i) and path(i) are always exact.
    std::string_view item(std::size_t i) const { return texts_->item(node(i)); }
    std::string_view name(std::size_t i) const { return texts_->text(node(i)); }
    std::string_view path(std::size_t i) const { return texts_->path(node(i)); }
    NodeId node(std::size_t i) const { return texts_->entryNode(i); }
    void clear();

    // The path of the last entry whose name equals `name` when ASCII letter case
    // is ignored; empty when there is none.
    std::string EntryPath(std::string_view name) const;

    // The path of the entry at `node` itself; empty when `node` is no entry.
    std::string_view PathOfNode(NodeId node) const { return texts_->path(node); }

    // The first entry node (in outline order) whose path, up to any "#",
    // equals `page`; kNoNode when there is none.
    NodeId NodeForPage(std::string_view page) const;

    // Hashes of names and pages as the indexes take them (names upper-cased).
    static std::uint32_t NameHash(std::string_view name);
    static std::uint32_t PageHash(std::string_view path);  // the part before any "#"

private:
    friend void LoadOutline(const SiteListText&, Outline&, EntryTable&);
    friend class SiteBuilder;

    // Entry nodes grouped by their hash's leading bits, with the hash's last
    // byte beside each as a tag. A counting sort in outline order, so the
    // nodes of a bucket ascend; 32 to 64 a bucket, so that the sort writes to
    // few enough places at once to stay in the caches, and a lookup reads the
    // bucket's tags (a cache line) and compares only the names whose tag
    // matches. 5 bytes an entry, where a sorted array of hash and position
    // took 8, and a second as scratch while it was sorted.
    class HashIndex {
    public:
        // `hashes` holds one hash per entry, in outline order; throws
        // std::bad_alloc.
        void Build(const BigVector<std::uint32_t>& hashes, const OutlineTexts& texts);
        // Calls `visit(node)` for each node whose hash may be `hash`, in outline
        // order (or backwards), until it returns true.
        template <typename Visit>
        NodeId Find(std::uint32_t hash, bool backwards, Visit visit) const;

    private:
        std::size_t bucketOf(std::uint32_t hash) const { return shift_ >= 32 ? 0 : hash >> shift_; }
        static std::uint8_t tagOf(std::uint32_t hash) { return static_cast<std::uint8_t>(hash); }
        BigVector<std::uint32_t> start_;  // bucket b holds nodes_[start_[b] .. start_[b + 1])
        BigVector<NodeId> nodes_;
        BigVector<std::uint8_t> tags_;
        unsigned shift_ = 32;
    };

    // Takes the texts (their entries marked) and builds both indexes from the
    // hashes of the entries' names and pages, giving each array of hashes back
    // as soon as its index is made; throws std::bad_alloc.
    void build(std::shared_ptr<const OutlineTexts> texts, BigVector<std::uint32_t>& nameHashes,
               BigVector<std::uint32_t>& pageHashes);

    std::shared_ptr<const OutlineTexts> texts_ = std::make_shared<const OutlineTexts>();
    HashIndex names_;
    HashIndex pages_;
};

}  // namespace morvex
