#include "OutlineTexts.h"

#include "SiteListScan.h"

namespace morvex {

void OutlineTexts::Reserve(std::shared_ptr<const BigText> buffer, std::size_t nodes, bool built) {
    buffer_ = std::move(buffer);
    built_ = built;
    offset_.reserve(nodes);
    if (built_) nameLength_.reserve(nodes);
    entryBits_.reserve(nodes / 64 + 1);
    every64thEntry_.reserve(nodes / 64 + 1);
}

std::size_t OutlineTexts::builtEnd(NodeId node) const {
    return std::size_t(node) + 1 < size() ? offset_[node + 1] : buffer_->size();
}

std::string_view OutlineTexts::text(NodeId node) const {
    const char* const begin = buffer_->data() + offset_[node];
    if (built_) return {begin, nameLength_[node]};
    const char* const end = buffer_->data() + buffer_->size();
    // Once entries are marked every line stops at its first "=": a category
    // has none.
    const char* const stop = marked_ ? site_scan::NameEnd(begin, end) : site_scan::LineEnd(begin, end);
    return {begin, static_cast<std::size_t>(stop - begin)};
}

std::string_view OutlineTexts::path(NodeId node) const {
    if (!isEntry(node)) return {};
    const char* const begin = buffer_->data() + offset_[node];
    if (built_) {
        const std::size_t from = std::size_t(offset_[node]) + nameLength_[node] + 1;
        return std::string_view(*buffer_).substr(from, builtEnd(node) - from);
    }
    const char* const end = buffer_->data() + buffer_->size();
    const char* const path = site_scan::NameEnd(begin, end) + 1;
    return {path, static_cast<std::size_t>(site_scan::LineEnd(path, end) - path)};
}

std::string_view OutlineTexts::item(NodeId node) const {
    if (!isEntry(node)) return {};
    const char* const begin = buffer_->data() + offset_[node];
    if (built_) return std::string_view(*buffer_).substr(offset_[node], builtEnd(node) - offset_[node]);
    const char* const end = buffer_->data() + buffer_->size();
    return {begin, static_cast<std::size_t>(site_scan::LineEnd(begin, end) - begin)};
}

NodeId OutlineTexts::entryNode(std::size_t i) const {
    // From the 64th entry at or before it, count the rest in the bits.
    const NodeId from = every64thEntry_[i >> 6];
    std::size_t left = i & 63;
    std::size_t w = from >> 6;
    std::uint64_t bits = entryBits_[w] & (~std::uint64_t(0) << (from & 63));
    for (;;) {
        const auto count = static_cast<std::size_t>(std::popcount(bits));
        if (left < count) break;
        left -= count;
        bits = entryBits_[++w];
    }
    for (; left > 0; --left) bits &= bits - 1;
    return static_cast<NodeId>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
}

}  // namespace morvex
