#include "EntryTable.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "EntryTableHash.h"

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

}  // namespace

std::uint32_t EntryTable::NameHash(std::string_view name) {
    return entry_hash::NameHash(name.data(), name.size(), name.data() + name.size());
}

std::uint32_t EntryTable::PageHash(std::string_view path) {
    const std::string_view page = withoutFragment(path);
    return entry_hash::PageHash(page.data(), page.size(), page.data() + page.size());
}

void EntryTable::clear() {
    texts_ = std::make_shared<const OutlineTexts>();
    names_ = HashIndex();
    pages_ = HashIndex();
}

void EntryTable::HashIndex::Build(const BigVector<std::uint32_t>& hashes, const OutlineTexts& texts) {
    const std::size_t count = hashes.size();
    // A power of two from count / 64 to count / 32 buckets (24 bits at most,
    // the tag being the hash's last 8).
    const unsigned bits = count < 64 ? 0 : std::min(24u, static_cast<unsigned>(std::bit_width(count)) - 6);
    shift_ = 32 - bits;
    const std::size_t buckets = std::size_t(1) << bits;
    // Counted two slots up and filled one slot up, which leaves start_[b]
    // at the start of bucket b once every node is in place.
    start_.assign(buckets + 2, 0);
    for (std::uint32_t hash : hashes) ++start_[bucketOf(hash) + 2];
    for (std::size_t b = 2; b < buckets + 2; ++b) start_[b] += start_[b - 1];
    nodes_.resize(count);
    tags_.resize(count);
    // Plain pointers: a store of a tag byte may alias anything, and would
    // otherwise make every array's address be read again for each entry.
    std::uint32_t* const next = start_.data() + 1;
    NodeId* const nodes = nodes_.data();
    std::uint8_t* const tags = tags_.data();
    const std::uint32_t* hash = hashes.data();
    const unsigned shift = shift_;
    texts.forEachEntry([&](NodeId node) {
        const std::uint32_t h = *hash++;
        const std::uint32_t at = next[shift >= 32 ? 0 : h >> shift]++;
        nodes[at] = node;
        tags[at] = tagOf(h);
    });
    start_.pop_back();
}

template <typename Visit>
NodeId EntryTable::HashIndex::Find(std::uint32_t hash, bool backwards, Visit visit) const {
    if (start_.empty()) return kNoNode;
    const std::size_t b = bucketOf(hash);
    const std::uint32_t first = start_[b];
    const std::uint32_t last = start_[b + 1];
    const std::uint8_t tag = tagOf(hash);
    if (backwards) {
        for (std::uint32_t at = last; at-- > first;) {
            if (tags_[at] == tag && visit(nodes_[at])) return nodes_[at];
        }
    } else {
        for (std::uint32_t at = first; at < last; ++at) {
            if (tags_[at] == tag && visit(nodes_[at])) return nodes_[at];
        }
    }
    return kNoNode;
}

void EntryTable::build(std::shared_ptr<const OutlineTexts> texts, BigVector<std::uint32_t>& nameHashes,
                       BigVector<std::uint32_t>& pageHashes) {
    names_.Build(nameHashes, *texts);
    BigVector<std::uint32_t>().swap(nameHashes);
    pages_.Build(pageHashes, *texts);
    BigVector<std::uint32_t>().swap(pageHashes);
    texts_ = std::move(texts);
}

std::string EntryTable::EntryPath(std::string_view key) const {
    // The last entry of that name answers.
    const NodeId node = names_.Find(NameHash(key), true,
                                    [&](NodeId n) { return equalUpper(texts_->text(n), key); });
    return node == kNoNode ? std::string() : std::string(texts_->path(node));
}

NodeId EntryTable::NodeForPage(std::string_view page) const {
    page = withoutFragment(page);
    // The first entry of a page answers: chapters come before keywords.
    return pages_.Find(PageHash(page), false,
                       [&](NodeId n) { return withoutFragment(texts_->path(n)) == page; });
}

}  // namespace morvex
