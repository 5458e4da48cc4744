#include <memory>
#include <new>
#include <string>

#include "EntryTable.h"
#include "EntryTableHash.h"
#include "Errors.h"
#include "Outline.h"
#include "SiteList.h"
#include "SiteListScan.h"

namespace morvex {
namespace {

struct ResetNotice {
    OutlineObserver* observer;
    ~ResetNotice() {
        if (observer) observer->outlineReset();
    }
};

// Room for this many lines is reserved before the body is read: the arrays
// come from BigAllocator, whose untouched pages cost no memory, so a generous
// guess (lines of 8 bytes on average; the generated million-line site has 30)
// is free, and only a text of shorter lines makes them grow.
std::size_t reservedLines(std::size_t bytes) { return bytes / 8 + 64; }

// What one pass over the body makes: the nodes' texts and shape, and the
// hashes of the entry lines' names and pages, from which the entry table's
// indexes are sorted if the whole body loads.
struct BodyPass {
    std::shared_ptr<OutlineTexts> texts = std::make_shared<OutlineTexts>();
    OutlineTree tree;
    BigVector<std::uint32_t> nameHashes;
    BigVector<std::uint32_t> pageHashes;
};

// Splits the body into lines and places each line in the outline, as it goes.
// Throws ETreeViewError at a level jump, std::bad_alloc when memory runs out.
void readBody(const SiteListText& site, BodyPass& pass, OutlineTree::Builder& shape) {
    const char* const base = site.text->data();
    const char* const end = base + site.text->size();
    for (const char* line = base + site.bodyOffset; line < end;) {
        // Node ids are 32 bits, kNoNode and one more kept apart.
        if (pass.texts->size() >= kNoNode - 1) throw std::bad_alloc();
        const char* text = line;
        while (text < end && (*text == ' ' || *text == '\t')) ++text;
        const auto level = static_cast<std::size_t>(text - line);
        const char* const nameEnd = site_scan::NameEnd(text, end);
        const char* lineEnd = nameEnd;
        const bool entry = nameEnd < end && *nameEnd == '=';
        const char* pageEnd = nameEnd;
        if (entry) {
            pageEnd = site_scan::FindFirst<'#', '\r', '\n'>(nameEnd + 1, end);
            lineEnd = pageEnd < end && *pageEnd == '#' ? site_scan::LineEnd(pageEnd, end) : pageEnd;
        }
        // The first line is a top-level node whatever its indentation; each
        // later one may go at most one level below the node before it.
        if (shape.empty()) {
            shape.AddAt(0);
        } else {
            if (level > shape.lastDepth() + 1)
                throw ETreeViewError(level, std::string(text, static_cast<std::size_t>(lineEnd - text)));
            shape.AddAt(level);
        }
        pass.texts->AddLine(static_cast<std::uint32_t>(text - base), entry);
        if (entry) {
            pass.nameHashes.push_back(
                entry_hash::NameHash(text, static_cast<std::size_t>(nameEnd - text), end));
            pass.pageHashes.push_back(
                entry_hash::PageHash(nameEnd + 1, static_cast<std::size_t>(pageEnd - nameEnd - 1), end));
        }
        line = site_scan::NextLine(lineEnd, end);
    }
}

}  // namespace

void LoadOutline(const SiteListText& site, Outline& outline, EntryTable& entries) {
    if (outline.observer_) outline.observer_->outlineAboutToReset();
    ResetNotice notice{outline.observer_};
    // Every node of the previous site goes first, so that two large sites are
    // never in memory at once.
    {
        Outline gone;
        outline.swapNodes(gone);
    }

    BodyPass pass;
    const std::size_t lines = reservedLines(site.text->size() - site.bodyOffset);
    // The shape is built in place, so that a failure leaves in the outline
    // the nodes read so far.
    OutlineTree::Builder shape(outline.tree_);
    try {
        pass.texts->Reserve(site.text, lines, false);
        shape.Reserve(lines);
        pass.nameHashes.reserve(lines);
        pass.pageHashes.reserve(lines);
    } catch (const std::bad_alloc&) {
        outline.tree_ = OutlineTree();
        throw EOutOfResources();
    }
    const auto keepNodesSoFar = [&] {
        BigVector<std::uint32_t>().swap(pass.nameHashes);
        BigVector<std::uint32_t>().swap(pass.pageHashes);
        outline.texts_ = pass.texts;
    };
    try {
        readBody(site, pass, shape);
        shape.Finish();
    } catch (const std::bad_alloc&) {
        keepNodesSoFar();
        OutlineTree::Builder::Rebuild(outline.tree_, pass.texts->size());
        throw EOutOfResources();
    } catch (...) {
        keepNodesSoFar();
        try {
            shape.Finish();
        } catch (const std::bad_alloc&) {
            OutlineTree::Builder::Rebuild(outline.tree_, pass.texts->size());
        }
        throw;
    }

    // The entries. Their indexes are made before any entry is marked, so that
    // running out of memory leaves the old table and the new, unmarked nodes.
    EntryTable fresh;
    try {
        fresh.build(pass.texts, pass.nameHashes, pass.pageHashes);
    } catch (const std::bad_alloc&) {
        keepNodesSoFar();
        throw EOutOfResources();
    }
    pass.texts->MarkEntries();
    outline.texts_ = std::move(pass.texts);
    entries = std::move(fresh);
}

}  // namespace morvex
