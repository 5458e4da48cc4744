#include "EntryTable.h"

#include <algorithm>
#include <cstring>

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

std::uint32_t hashBytes(std::string_view text) {
    std::uint32_t h = 2166136261u;
    for (unsigned char c : text) {
        h ^= c;
        h *= 16777619u;
    }
    return h;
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
    return path.substr(0, path.find('#'));
}

// Open addressing with a power-of-two table at most half full.
std::size_t tableSize(std::size_t items) {
    std::size_t capacity = 16;
    while (capacity < items * 2) capacity *= 2;
    return capacity;
}

}  // namespace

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
    nameSlots_.clear();
    pageSlots_.clear();
    buffer_ = std::make_shared<const std::string>();
}

void EntryTable::buildIndexes() {
    const std::size_t capacity = tableSize(items_.size());
    const std::size_t mask = capacity - 1;
    nameSlots_.assign(capacity, 0);
    pageSlots_.assign(capacity, 0);
    for (std::size_t i = 0; i < items_.size(); ++i) {
        const std::string_view key = name(i);
        std::size_t s = hashUpper(key) & mask;
        while (nameSlots_[s] != 0 && !equalUpper(name(nameSlots_[s] - 1), key)) s = (s + 1) & mask;
        // A later entry of the same name replaces the earlier one.
        nameSlots_[s] = static_cast<std::uint32_t>(i + 1);

        const std::string_view page = pageOf(i);
        s = hashBytes(page) & mask;
        while (pageSlots_[s] != 0 && pageOf(pageSlots_[s] - 1) != page) s = (s + 1) & mask;
        // The first entry of a page stays: chapters come before keywords.
        if (pageSlots_[s] == 0) pageSlots_[s] = static_cast<std::uint32_t>(i + 1);
    }
}

std::string EntryTable::EntryPath(std::string_view key) const {
    if (nameSlots_.empty()) return {};
    const std::size_t mask = nameSlots_.size() - 1;
    for (std::size_t s = hashUpper(key) & mask; nameSlots_[s] != 0; s = (s + 1) & mask) {
        const std::size_t i = nameSlots_[s] - 1;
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
    if (pageSlots_.empty()) return kNoNode;
    page = withoutFragment(page);
    const std::size_t mask = pageSlots_.size() - 1;
    for (std::size_t s = hashBytes(page) & mask; pageSlots_[s] != 0; s = (s + 1) & mask) {
        const std::size_t i = pageSlots_[s] - 1;
        if (pageOf(i) == page) return items_[i].node;
    }
    return kNoNode;
}

}  // namespace morvex
