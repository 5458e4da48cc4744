#include "Outline.h"

#include <algorithm>
#include <cstring>

#include "Errors.h"

namespace morvex {

namespace {

inline unsigned char upperAscii(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 'a' + 'A') : c;
}

// FNV-1a over the upper-cased bytes: names are short, and this needs no copy.
std::uint32_t hashUpper(std::string_view name) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : name) {
        h ^= upperAscii(c);
        h *= 16777619u;
    }
    return h;
}

bool equalUpper(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperAscii(static_cast<unsigned char>(a[i])) !=
            upperAscii(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

std::string_view nameOf(std::string_view item) {
    const std::size_t eq = item.find('=');
    return eq == std::string_view::npos ? item : item.substr(0, eq);
}

}  // namespace

std::size_t Outline::childCount(NodeId node) const {
    if (childStart_.empty()) return 0;
    const std::size_t slot = node == kNoNode ? 0 : std::size_t(node) + 1;
    return childStart_[slot + 1] - childStart_[slot];
}

NodeId Outline::child(NodeId node, std::size_t row) const {
    const std::size_t slot = node == kNoNode ? 0 : std::size_t(node) + 1;
    return children_[childStart_[slot] + row];
}

std::size_t Outline::row(NodeId node) const {
    const NodeId p = parent_[node];
    const std::size_t slot = p == kNoNode ? 0 : std::size_t(p) + 1;
    // Children are stored in id order, which is their order among siblings.
    const auto first = children_.begin() + childStart_[slot];
    const auto last = children_.begin() + childStart_[slot + 1];
    return std::lower_bound(first, last, node) - first;
}

std::size_t Outline::depth(NodeId node) const {
    std::size_t d = 0;
    for (NodeId p = parent_[node]; p != kNoNode; p = parent_[p]) ++d;
    return d;
}

void EntryTable::clear() {
    items_.clear();
    buffer_ = std::make_shared<const std::string>();
    indexStale_ = true;
}

void EntryTable::rebuildIndex() const {
    std::size_t capacity = 16;
    while (capacity < items_.size() * 2) capacity *= 2;
    slots_.assign(capacity, 0);
    slotHash_.assign(capacity, 0);
    const std::size_t mask = capacity - 1;
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string_view name = nameOf(item(i));
        const std::uint32_t h = hashUpper(name);
        std::size_t s = h & mask;
        while (slots_[s] != 0) {
            if (slotHash_[s] == h && equalUpper(nameOf(item(slots_[s] - 1)), name)) break;
            s = (s + 1) & mask;
        }
        // A later entry of the same name replaces the earlier one.
        slots_[s] = static_cast<std::uint32_t>(i + 1);
        slotHash_[s] = h;
    }
    indexStale_ = false;
}

std::string EntryTable::EntryPath(std::string_view name) const {
    if (indexStale_) rebuildIndex();
    const std::size_t mask = slots_.size() - 1;
    const std::uint32_t h = hashUpper(name);
    for (std::size_t s = h & mask; slots_[s] != 0; s = (s + 1) & mask) {
        if (slotHash_[s] != h) continue;
        const std::string_view it = item(slots_[s] - 1);
        if (equalUpper(nameOf(it), name)) {
            // The item's name is as long as the asked-for one: the path is
            // everything after its first "=".
            return name.size() < it.size() ? std::string(it.substr(name.size() + 1)) : std::string();
        }
    }
    return {};
}

}  // namespace morvex
