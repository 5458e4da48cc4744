#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "EntryKind.h"
#include "EntryTable.h"
#include "Outline.h"

namespace morvex {

// What the index keeps of its site besides the entries.
struct SiteFacts {
    std::string baseUrl;  // what the entries' paths are relative to
    std::string key;      // the site's search key ("cpp")
    const std::vector<std::uint8_t>* nodeKinds = nullptr;  // EntryKind by node id
};

// The block's memory: a megabyte or more in huge pages (BigAllocator.h), as
// the faults of a freshly read block's small pages cost as much as reading it.
struct KeywordBlockRelease {
    std::size_t bytes = 0;
    void operator()(std::uint64_t* words) const;
};
using KeywordBlock = std::unique_ptr<std::uint64_t[], KeywordBlockRelease>;
// `bytes` (a multiple of 8) of uninitialised memory; null when there is none.
KeywordBlock NewKeywordBlock(std::size_t bytes) noexcept;

// The checksum a block keeps of itself (what follows its 64-byte header),
// taken as the bytes come: parts of a multiple of 32 bytes, but the last,
// which is a multiple of 8.
class KeywordChecksum {
public:
    void Add(const char* data, std::size_t size);
    std::uint32_t Value() const;

private:
    std::uint64_t lanes_[4] = {0x243F6A8885A308D3ull, 0x13198A2E03707344ull, 0xA4093822299F31D0ull,
                               0x082EFA98EC4E6C89ull};
    std::uint64_t size_ = 0;
};

// The keyword index of one site: every entry's name folded for search, in
// outline order, with what ranking and opening a hit need. It lives in one
// block of memory that is also its form on disk, so that the cache is read
// back with one read and a check, not rebuilt:
// - the folded names, each followed by a NUL, in one buffer, with their starts:
//   the name proper (KeywordNames.h), which is what a query is compared with;
// - where the last part of each name starts (after "::" or ".") and the
//   entries in the order of their last parts, so that "sort" finds
//   "std::sort" as a member's whole name without a scan;
// - per entry its kind and its path; the site's base address and key;
// - the entries in the order of their folded names (for exact and prefix
//   matches by binary search);
// - per entry a signature: which bytes it holds and which it holds twice (to
//   skip names that cannot hold the query's characters in order) and its
//   length up to 255, which is also kept in sorted order (to take the
//   shortest names first without looking at the names);
// - one bit per folded byte: the original character was upper case (word
//   starts at a lower-to-upper change; the original name is those bytes with
//   the ASCII letters upper-cased again, unless kept apart);
// - the original bytes of the few names that folding changes otherwise;
// - the nodes that are not entries (categories): their ids, texts, parents
//   and the last node below them. An entry's node id and its category path
//   are worked out from them, so entries carry no node of their own.
// Immutable once made; shared between threads.
class SiteKeywords {
public:
    // Builds the index of an outline's entries (nodes with image index 1).
    // Throws std::bad_alloc, and std::length_error past 4 GiB of names.
    // With `entries` (the table made with the outline) the paths are kept.
    static std::shared_ptr<const SiteKeywords> Build(const Outline& outline, const EntryTable* entries = nullptr,
                                                     const SiteFacts& facts = {});

    // Takes over a block read from disk; nullptr when it is not one that
    // Bytes() gave (wrong size, version or checksum, or inconsistent).
    static std::shared_ptr<const SiteKeywords> FromBytes(std::string_view bytes);
    // The same for a block of `bytes` bytes read straight into 8-byte words;
    // with `checksum`, the KeywordChecksum of its bytes taken while reading.
    static std::shared_ptr<const SiteKeywords> FromBlock(KeywordBlock block, std::size_t bytes,
                                                         const std::uint32_t* checksum = nullptr);

    // The whole block, as it is written to disk.
    std::string_view Bytes() const;
    std::size_t MemoryBytes() const { return Bytes().size(); }

    std::uint32_t size() const { return count_; }
    // Entry `i` folded, without its NUL; and where it starts in Folded().
    std::string_view folded(std::uint32_t i) const {
        return {folded_ + start_[i], start_[i + 1] - start_[i] - 1};
    }
    std::uint32_t start(std::uint32_t i) const { return start_[i]; }
    // All folded names with their NULs, for scanning.
    std::string_view Folded() const { return {folded_, foldedBytes_}; }
    // Which entry holds byte `at` of Folded().
    std::uint32_t EntryAt(std::uint32_t at) const;
    bool UpperAt(std::uint32_t at) const { return (upper_[at >> 6] >> (at & 63)) & 1; }
    // What bytes the folded name holds (low 56 bits) and its length up to
    // 255 (high 8 bits).
    std::uint64_t Signature(std::uint32_t i) const { return signatures_[i]; }
    std::uint32_t ShortLength(std::uint32_t i) const { return std::uint32_t(signatures_[i] >> 56); }
    std::uint32_t SortedShortLength(std::uint32_t k) const { return sortedLengths_[k]; }
    std::uint32_t SortedStanding(std::uint32_t k) const { return sortedWeights_[k]; }

    EntryKind Kind(std::uint32_t i) const { return EntryKind(kinds_[i]); }
    // How the entry stands in a ranking, lower first: KindWeight(Kind(i))
    // in the high four bits, 15 less the bit length of the number of
    // members of its own listed under it in the low four (none for a
    // module: see Build).
    std::uint32_t Standing(std::uint32_t i) const { return standing_[i]; }
    // Where the last part of the folded name starts; 0 when it has one part.
    std::uint32_t LastStart(std::uint32_t i) const { return lastStart_[i]; }
    // The entries of more than one part whose last part is `last`, as a
    // range of LastSorted().
    std::pair<std::uint32_t, std::uint32_t> LastRange(std::string_view last) const;
    std::uint32_t LastSorted(std::uint32_t k) const { return lastSorted_[k]; }
    // The entries whose last part (or whole name, with one part) starts
    // with `prefix`, as a range of LastSorted(); with the lengths of their
    // last parts (up to 255) and their weights in that order.
    std::pair<std::uint32_t, std::uint32_t> LastPrefixRange(std::string_view prefix) const;
    std::uint32_t LastSortedShortLength(std::uint32_t k) const { return lastSortedLengths_[k]; }
    std::uint32_t LastShortLength(std::uint32_t i) const {
        const std::uint32_t length = start_[i + 1] - start_[i] - 1 - lastStart_[i];
        return length < 255 ? length : 255;
    }
    std::uint32_t LastSortedStanding(std::uint32_t k) const { return lastSortedWeights_[k]; }
    // The entry's path as the site has it (empty when built without one).
    std::string_view Path(std::uint32_t i) const {
        return {paths_ + pathStart_[i], pathStart_[i + 1] - pathStart_[i]};
    }
    std::string_view BaseUrl() const { return {siteTexts_, baseUrlBytes_}; }
    std::string_view Key() const { return {siteTexts_ + baseUrlBytes_, siteTextBytes_ - baseUrlBytes_}; }

    // The entries whose folded names start with `prefix`, as a range of Sorted().
    std::pair<std::uint32_t, std::uint32_t> PrefixRange(std::string_view prefix) const;
    std::uint32_t Sorted(std::uint32_t k) const { return sorted_[k]; }
    // How many entries of this site fold to the same name as entry `i`.
    std::uint32_t SameNameCount(std::uint32_t i) const;

    // The name's bytes as the site file has them, the node it was at, and
    // the texts of the categories above it, outermost first.
    std::string RawName(std::uint32_t i) const;
    NodeId Node(std::uint32_t i) const;
    std::vector<std::string_view> CategoryPath(std::uint32_t i) const;

    // The signature of a folded text; a name can hold a query's characters
    // in order only if its bits hold the query's low 56.
    static std::uint64_t SignatureOf(std::string_view folded);
    static constexpr std::uint64_t kByteBits = (std::uint64_t(1) << 56) - 1;

    SiteKeywords(const SiteKeywords&) = delete;
    SiteKeywords& operator=(const SiteKeywords&) = delete;

private:
    SiteKeywords() = default;
    // Sets the views into block_; false when inconsistent.
    bool attach(const std::uint32_t* checksum = nullptr);

    KeywordBlock block_;
    std::size_t blockBytes_ = 0;

    std::uint32_t count_ = 0;
    std::uint32_t others_ = 0;
    std::uint32_t foldedBytes_ = 0;
    std::uint32_t rawCount_ = 0;
    const std::uint32_t* start_ = nullptr;
    const std::uint32_t* sorted_ = nullptr;
    const std::uint64_t* signatures_ = nullptr;
    const std::uint8_t* sortedLengths_ = nullptr;
    const std::uint64_t* upper_ = nullptr;
    const std::uint32_t* rawEntry_ = nullptr;
    const std::uint32_t* rawStart_ = nullptr;
    const std::uint32_t* otherNode_ = nullptr;
    const std::uint32_t* otherParent_ = nullptr;
    const std::uint32_t* otherEnd_ = nullptr;
    const std::uint32_t* otherText_ = nullptr;
    const char* folded_ = nullptr;
    const char* raw_ = nullptr;
    const char* otherTexts_ = nullptr;
    const std::uint32_t* lastStart_ = nullptr;
    const std::uint32_t* lastSorted_ = nullptr;
    const std::uint8_t* kinds_ = nullptr;
    const std::uint8_t* standing_ = nullptr;
    const std::uint8_t* sortedWeights_ = nullptr;
    const std::uint8_t* lastSortedLengths_ = nullptr;
    const std::uint8_t* lastSortedWeights_ = nullptr;
    const std::uint32_t* pathStart_ = nullptr;
    const char* paths_ = nullptr;
    const char* siteTexts_ = nullptr;
    std::uint32_t baseUrlBytes_ = 0;
    std::uint32_t siteTextBytes_ = 0;
};

}  // namespace morvex
