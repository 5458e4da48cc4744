#include "BookOutline.h"

#include <algorithm>
#include <new>

#include "Errors.h"

namespace morvex {

void KeywordList::Add(std::string_view name, std::string_view path, EntryKind kind) try {
    kinds_.push_back(std::uint8_t(kind));
    names_.push_back({text_.size(), name.size()});
    text_.append(name);
    paths_.push_back({text_.size(), path.size()});
    text_.append(path);
} catch (const std::bad_alloc&) {
    throw EOutOfResources();
}

NodeId BookOutline::placeChildren() {
    // Pending categories above the new node are made now, outermost first,
    // which keeps the ids in pre-order. Only the pending ones are visited, so
    // each node is looked at once however deep the chain.
    NodeId parent = made_ == 0 ? kNoNode : open_[made_ - 1].node;
    for (; made_ < open_.size(); ++made_) {
        OpenNode& open = open_[made_];
        open.node = builder_.AddCategory(parent, open.name);
        open.name = std::string();
        parent = open.node;
    }
    return parent;
}

void BookOutline::closeTo(std::size_t count) {
    if (open_.size() > count) open_.resize(count);
    made_ = std::min(made_, open_.size());
}

void BookOutline::setKind(NodeId node, EntryKind kind) {
    if (kind == EntryKind::Unknown) return;
    if (kinds_.size() <= node) kinds_.resize(std::size_t(node) + 1, 0);
    kinds_[node] = std::uint8_t(kind);
}

void BookOutline::Open(std::string_view name, const std::optional<std::string>& target, EntryKind kind) try {
    if (target) {
        const NodeId parent = placeChildren();
        const NodeId node = builder_.AddEntry(parent, name, *target);
        setKind(node, kind);
        open_.push_back({node, {}});
        made_ = open_.size();
    } else {
        open_.push_back({kPending, std::string(name)});
    }
} catch (const std::bad_alloc&) {
    throw EOutOfResources();
}

void BookOutline::Close() {
    if (!open_.empty()) closeTo(open_.size() - 1);
}

void BookOutline::OpenAt(std::size_t depth, std::string_view name, const std::optional<std::string>& target,
                         EntryKind kind) {
    closeTo(depth);
    Open(name, target, kind);
}

void BookOutline::AddKeyword(std::string_view category, std::string_view name, std::string_view path,
                             EntryKind kind) {
    if (keywordGroup_ == kNoNode) {
        closeTo(0);
        keywordGroup_ = builder_.AddCategory(kNoNode, category);
    }
    setKind(builder_.AddEntry(keywordGroup_, name, path), kind);
}

std::unique_ptr<SiteContent> BookOutline::Finish(const KeywordList& keywords, std::string_view category) {
    closeTo(0);
    if (keywords.size() > 0) {
        builder_.Reserve(builder_.size() + keywords.size() + 1, 0);
        for (std::size_t i = 0; i < keywords.size(); ++i) AddKeyword(category, keywords.name(i), keywords.path(i), keywords.kind(i));
    }
    std::unique_ptr<SiteContent> content;
    try {
        content = std::make_unique<SiteContent>();
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    content->hasHeaderLine = false;
    content->nodeKinds = std::move(kinds_);
    builder_.Finish(content->outline, content->entries);
    return content;
}

}  // namespace morvex
