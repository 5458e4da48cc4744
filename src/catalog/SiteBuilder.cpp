#include "SiteBuilder.h"

#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "Errors.h"

namespace morvex {
namespace {
constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();
}

void SiteBuilder::Reserve(std::size_t nodes, std::size_t bytes) try {
    text_.reserve(bytes);
    offsets_.reserve(nodes);
    lengths_.reserve(nodes);
    parents_.reserve(nodes);
    entryMarks_.reserve(nodes);
} catch (const std::bad_alloc&) {
    throw EOutOfResources();
}

NodeId SiteBuilder::AddCategory(NodeId parent, std::string_view name) {
    return add(parent, name, {}, false);
}

NodeId SiteBuilder::AddEntry(NodeId parent, std::string_view name, std::string_view path) {
    return add(parent, name, path, true);
}

NodeId SiteBuilder::add(NodeId parent, std::string_view name, std::string_view path, bool entry) {
    while (!rightmost_.empty() && rightmost_.back() != parent) rightmost_.pop_back();
    if (parent != kNoNode && rightmost_.empty())
        throw std::invalid_argument("SiteBuilder: a parent that is not on the last path");
    const std::size_t bytes = name.size() + (entry ? 1 + path.size() : 0);
    if (text_.size() + bytes >= kMaxText || parents_.size() >= kNoNode - 1) throw EOutOfResources();
    try {
        const auto id = static_cast<NodeId>(parents_.size());
        offsets_.push_back(static_cast<std::uint32_t>(text_.size()));
        lengths_.push_back(static_cast<std::uint32_t>(name.size()));
        parents_.push_back(parent);
        entryMarks_.push_back(entry ? 1 : 0);
        text_.append(name);
        if (entry) {
            text_.push_back('=');
            text_.append(path);
            ++entryCount_;
        }
        rightmost_.push_back(id);
        return id;
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

void SiteBuilder::Finish(Outline& outline, EntryTable& entries) try {
    auto buffer = std::make_shared<const BigText>(std::move(text_));
    const std::size_t n = parents_.size();

    EntryTable table;
    table.buffer_ = buffer;
    table.items_.reserve(entryCount_);
    for (NodeId node = 0; node < n; ++node) {
        if (!entryMarks_[node]) continue;
        const std::uint32_t offset = offsets_[node];
        const std::uint32_t nameLength = lengths_[node];
        const std::uint32_t end = node + 1 < n ? offsets_[node + 1] : std::uint32_t(buffer->size());
        table.items_.push_back({offset, nameLength, end - offset - nameLength - 1, node});
    }
    table.buildIndexes();

    Outline built;
    built.buffer_ = buffer;
    built.textOffset_ = std::move(offsets_);
    built.textLength_ = std::move(lengths_);
    built.parent_ = std::move(parents_);
    built.imageIndex_ = std::move(entryMarks_);
    built.indexChildren();

    outline.TakeFrom(built);
    entries = std::move(table);
    *this = SiteBuilder();
} catch (const std::bad_alloc&) {
    throw EOutOfResources();
}

}  // namespace morvex
