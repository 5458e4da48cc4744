#include "SiteBuilder.h"

#include <limits>
#include <new>
#include <stdexcept>

#include "Errors.h"

namespace morvex {
namespace {
constexpr std::size_t kMaxText = std::numeric_limits<std::uint32_t>::max();
}

SiteBuilder::SiteBuilder()
    : text_(std::make_shared<BigText>()), texts_(std::make_shared<OutlineTexts>()), shape_(tree_) {
    texts_->Reserve(text_, 0, true);
}

void SiteBuilder::Reserve(std::size_t nodes, std::size_t bytes) try {
    text_->reserve(bytes);
    texts_->Reserve(text_, nodes, true);
    shape_.Reserve(nodes);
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
    const std::size_t bytes = name.size() + (entry ? 1 + path.size() : 0);
    if (text_->size() + bytes >= kMaxText || size() >= kNoNode - 1) throw EOutOfResources();
    try {
        const NodeId id = shape_.AddUnder(parent);
        if (id == kNoNode) throw std::invalid_argument("SiteBuilder: a parent that is not on the last path");
        texts_->AddBuilt(static_cast<std::uint32_t>(text_->size()), static_cast<std::uint32_t>(name.size()), entry);
        text_->append(name);
        if (entry) {
            text_->push_back('=');
            text_->append(path);
        }
        return id;
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
}

void SiteBuilder::Finish(Outline& outline, EntryTable& entries) try {
    shape_.Finish();
    BigVector<std::uint32_t> nameHashes;
    BigVector<std::uint32_t> pageHashes;
    nameHashes.reserve(texts_->entryCount());
    pageHashes.reserve(texts_->entryCount());
    texts_->MarkEntries();
    texts_->forEachEntry([&](NodeId node) {
        nameHashes.push_back(EntryTable::NameHash(texts_->text(node)));
        pageHashes.push_back(EntryTable::PageHash(texts_->path(node)));
    });
    EntryTable table;
    table.build(texts_, nameHashes, pageHashes);

    Outline built;
    built.texts_ = texts_;
    built.tree_ = std::move(tree_);
    outline.TakeFrom(built);
    entries = std::move(table);

    text_ = std::make_shared<BigText>();
    texts_ = std::make_shared<OutlineTexts>();
    tree_ = OutlineTree();
    shape_ = OutlineTree::Builder(tree_);
    texts_->Reserve(text_, 0, true);
} catch (const std::bad_alloc&) {
    throw EOutOfResources();
}

}  // namespace morvex
