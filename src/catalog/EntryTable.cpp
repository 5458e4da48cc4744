#include "EntryTable.h"

#include <algorithm>
#include <cstring>

namespace morvex {
namespace {

inline unsigned char upperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

bool equalUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(static_cast<unsigned char>(a[i])) != upperAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view withoutFragment(std::string_view path) {
    const void* hash = std::memchr(path.data(), '#', path.size());
    return hash ? path.substr(0, static_cast<const char*>(hash) - path.data()) : path;
}

constexpr std::uint64_t kOnes = 0x0101010101010101ull;
constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

// a-z to A-Z in eight bytes at once; no other byte changes.
inline std::uint64_t upperAsciiWord(std::uint64_t x) {
    const std::uint64_t heptets = x & (0x7F * kOnes);
    const std::uint64_t atLeastA = heptets + (0x80 - 'a') * kOnes;
    const std::uint64_t aboveZ = heptets + (0x80 - 'z' - 1) * kOnes;
    const std::uint64_t lower = atLeastA & ~aboveZ & ~x & (0x80 * kOnes);
    return x ^ (lower >> 2);
}

// Eight bytes a step: names and paths are hashed once per entry while a site
// loads, so a byte-at-a-time hash would cost more than reading the file.
template <bool Upper>
std::uint32_t hashWords(std::string_view text) {
    std::uint64_t h = text.size() * kMultiplier;
    const char* p = text.data();
    std::size_t left = text.size();
    while (left >= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        if (Upper) word = upperAsciiWord(word);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
        p += 8;
        left -= 8;
    }
    if (left > 0) {
        std::uint64_t word = 0;
        std::memcpy(&word, p, left);
        if (Upper) word = upperAsciiWord(word);
        h = (h ^ word) * kMultiplier;
        h ^= h >> 29;
    }
    h *= kMultiplier;
    return static_cast<std::uint32_t>(h >> 32);
}

// A stable sort by the upper 32 bits, three passes of 11 bits.
void radixSortByHash(BigVector<std::uint64_t>& keys) {
    BigVector<std::uint64_t> other(keys.size());
    for (int shift = 32; shift < 64; shift += 11) {
        std::uint32_t counts[2049] = {};
        for (std::uint64_t k : keys) ++counts[((k >> shift) & 2047) + 1];
        for (int b = 1; b <= 2048; ++b) counts[b] += counts[b - 1];
        for (std::uint64_t k : keys) other[counts[(k >> shift) & 2047]++] = k;
        keys.swap(other);
    }
}

// The positions in a sorted index whose hash is `hash`.
std::pair<const std::uint64_t*, const std::uint64_t*> rangeOf(const BigVector<std::uint64_t>& index,
                                                              std::uint32_t hash) {
    const std::uint64_t key = std::uint64_t(hash) << 32;
    const std::uint64_t* first = std::lower_bound(index.data(), index.data() + index.size(), key);
    const std::uint64_t* last = first;
    while (last != index.data() + index.size() && (*last >> 32) == hash) ++last;
    return {first, last};
}

}  // namespace

std::uint32_t EntryTable::NameHash(std::string_view name) { return hashWords<true>(name); }

std::uint32_t EntryTable::PageHash(std::string_view path) { return hashWords<false>(withoutFragment(path)); }

std::string_view EntryTable::item(std::size_t i) const {
    const Item& it = items_[i];
    return std::string_view(*buffer_).substr(it.offset, std::size_t(it.nameLength) + 1 + it.pathLength);
}

std::string_view EntryTable::name(std::size_t i) const {
    return std::string_view(*buffer_).substr(items_[i].offset, items_[i].nameLength);
}

std::string_view EntryTable::path(std::size_t i) const {
    const Item& it = items_[i];
    return std::string_view(*buffer_).substr(std::size_t(it.offset) + it.nameLength + 1, it.pathLength);
}

std::string_view EntryTable::pageOf(std::size_t i) const { return withoutFragment(path(i)); }

void EntryTable::clear() {
    items_.clear();
    nameIndex_.clear();
    pageIndex_.clear();
    buffer_ = std::make_shared<const BigText>();
}

void EntryTable::buildIndexes() {
    nameIndex_.resize(items_.size());
    pageIndex_.resize(items_.size());
    for (std::size_t i = 0; i < items_.size(); ++i) {
        nameIndex_[i] = std::uint64_t(NameHash(name(i))) << 32 | i;
        pageIndex_[i] = std::uint64_t(PageHash(path(i))) << 32 | i;
    }
    radixSortByHash(nameIndex_);
    radixSortByHash(pageIndex_);
}

std::string EntryTable::EntryPath(std::string_view key) const {
    const auto [first, last] = rangeOf(nameIndex_, NameHash(key));
    // The last entry of that name answers, and items of one hash are in order.
    for (const std::uint64_t* at = last; at != first;) {
        const std::size_t i = static_cast<std::uint32_t>(*--at);
        if (equalUpper(name(i), key)) return std::string(path(i));
    }
    return {};
}

std::string_view EntryTable::PathOfNode(NodeId node) const {
    // Items are in outline order, so their nodes ascend.
    const auto found = std::lower_bound(items_.begin(), items_.end(), node,
                                        [](const Item& item, NodeId n) { return item.node < n; });
    if (found == items_.end() || found->node != node) return {};
    return path(static_cast<std::size_t>(found - items_.begin()));
}

NodeId EntryTable::NodeForPage(std::string_view page) const {
    page = withoutFragment(page);
    const auto [first, last] = rangeOf(pageIndex_, PageHash(page));
    // The first entry of a page answers: chapters come before keywords.
    for (const std::uint64_t* at = first; at != last; ++at) {
        const std::size_t i = static_cast<std::uint32_t>(*at);
        if (pageOf(i) == page) return items_[i].node;
    }
    return kNoNode;
}

}  // namespace morvex
