#include <cstring>
#include <limits>
#include <new>

#include "EntryTable.h"
#include "Errors.h"
#include "Outline.h"
#include "SiteList.h"

namespace morvex {

class OutlineBuilder {
public:
    explicit OutlineBuilder(Outline& outline) : o_(outline) {}

    // Every allocation the build needs is made here, up front, so that running
    // out of memory leaves a consistent (empty) outline rather than a torn one.
    void reset(const SiteListText& site) {
        o_.textOffset_.clear();
        o_.textLength_.clear();
        o_.parent_.clear();
        o_.imageIndex_.clear();
        o_.childStart_.clear();
        o_.children_.clear();
        o_.buffer_ = site.text;
        const std::size_t n = site.bodyCount();
        if (n > std::numeric_limits<NodeId>::max() - 2) throw EOutOfResources();
        try {
            o_.textOffset_.reserve(n);
            o_.textLength_.reserve(n);
            o_.parent_.reserve(n);
            o_.imageIndex_.reserve(n);
            o_.childStart_.reserve(n + 2);
            o_.children_.reserve(n);
        } catch (const std::bad_alloc&) {
            o_.textOffset_ = {};
            o_.textLength_ = {};
            o_.parent_ = {};
            o_.imageIndex_ = {};
            o_.childStart_ = {};
            o_.children_ = {};
            throw EOutOfResources();
        }
    }

    NodeId append(NodeId parent, std::uint32_t offset, std::uint32_t length) {
        o_.textOffset_.push_back(offset);
        o_.textLength_.push_back(length);
        o_.parent_.push_back(parent);
        o_.imageIndex_.push_back(0);
        return static_cast<NodeId>(o_.parent_.size() - 1);
    }

    void indexChildren() { o_.indexChildren(); }

    Outline& o_;
};

namespace {

struct ResetNotice {
    OutlineObserver* observer;
    ~ResetNotice() {
        if (observer) observer->outlineReset();
    }
};

std::size_t indentation(std::string_view line) {
    std::size_t level = 0;
    while (level < line.size() && (line[level] == '\t' || line[level] == ' ')) ++level;
    return level;
}

void buildNodes(const SiteListText& site, OutlineBuilder& builder) {
    // path[d] is the node at depth d on the way down to the previous node.
    std::vector<NodeId> path;
    for (std::size_t i = 0; i < site.bodyCount(); ++i) {
        const TextRef& line = site.lines[i + 1];
        const std::string_view text = site.bodyLine(i);
        const std::size_t level = indentation(text);
        NodeId parent = kNoNode;
        if (!path.empty()) {
            const std::size_t depth = path.size() - 1;
            if (level > depth + 1) throw ETreeViewError(level, std::string(text.substr(level)));
            const std::size_t newDepth = level;
            if (newDepth > 0) parent = path[newDepth - 1];
            path.resize(newDepth + 1);
        } else {
            path.resize(1);
        }
        path.back() = builder.append(parent, line.offset + static_cast<std::uint32_t>(level),
                                     line.length - static_cast<std::uint32_t>(level));
    }
}

}  // namespace

void LoadOutline(const SiteListText& site, Outline& outline, EntryTable& entries) {
    LoadOutline(site, outline, entries, nullptr);
}

void LoadOutline(SiteListText&& site, Outline& outline, EntryTable& entries) {
    LoadOutline(site, outline, entries, &site.lines);
}

void LoadOutline(const SiteListText& site, Outline& outline, EntryTable& entries,
                 BigVector<TextRef>* spentLines) {
    if (outline.observer_) outline.observer_->outlineAboutToReset();
    ResetNotice notice{outline.observer_};
    OutlineBuilder builder(outline);
    builder.reset(site);
    try {
        buildNodes(site, builder);
    } catch (const std::bad_alloc&) {
        builder.indexChildren();
        throw EOutOfResources();
    } catch (...) {
        builder.indexChildren();
        throw;
    }
    builder.indexChildren();
    if (spentLines) BigVector<TextRef>().swap(*spentLines);

    // Mark the entries. The table and its indexes are made before anything is
    // marked, so that running out of memory leaves both the old table and the
    // new nodes as they were.
    auto nameLength = [&](NodeId node) -> std::size_t {
        const std::string_view text = outline.text(node);
        const void* eq = std::memchr(text.data(), '=', text.size());
        return eq ? static_cast<const char*>(eq) - text.data() : std::string_view::npos;
    };
    EntryTable fresh;
    try {
        std::size_t count = 0;
        for (NodeId node = 0; node < outline.size(); ++node) count += nameLength(node) != std::string_view::npos;
        fresh.items_.reserve(count);
        fresh.buffer_ = site.text;
        for (NodeId node = 0; node < outline.size(); ++node) {
            const std::size_t name = nameLength(node);
            if (name == std::string_view::npos) continue;
            const std::uint32_t length = outline.textLength_[node];
            fresh.items_.push_back({outline.textOffset_[node], static_cast<std::uint32_t>(name),
                                    length - static_cast<std::uint32_t>(name) - 1, node});
        }
        fresh.buildIndexes();
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    for (const auto& item : fresh.items_) {
        outline.textLength_[item.node] = item.nameLength;
        outline.imageIndex_[item.node] = 1;
    }
    entries = std::move(fresh);
}

}  // namespace morvex
