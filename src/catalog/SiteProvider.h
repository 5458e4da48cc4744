#pragma once

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "EntryTable.h"
#include "Outline.h"

namespace morvex {

// One site of the catalog: a site list file, or a book in one of the formats
// that a provider reads.
struct CatalogItem {
    std::string name;     // the bare file name: "html.lst", "Foo.docset"
    std::string path;     // where it is: the file, or the folder of a docset
    std::string folder;   // the folder that relative addresses of the site start from, with "/"
    std::string caption;  // the bytes the site chooser shows
    // What argument 1 may also name a book by: its file name without the
    // book's extension ("python3.11" for python3.11.devhelp.gz). Empty for a
    // site list, which is named as it always was.
    std::string stem;
};

// A file that could not be listed, and why.
struct CatalogProblem {
    std::string path;
    std::string reason;
};

struct CatalogScan {
    std::vector<CatalogItem> items;
    std::vector<CatalogProblem> problems;
};

// A site read and built away from the window, ready to be put in place.
struct SiteContent {
    // A site list's header line, which the controller splits as it always
    // has. A book has none and gives its three fields as they are.
    bool hasHeaderLine = true;
    std::string headerLine;
    std::string caption;
    std::string homeUrl;
    std::string baseUrl;

    Outline outline;
    EntryTable entries;
    // False when the outline stopped part-way: its nodes are shown as far as
    // they go and the entry table of the previous site stays.
    bool entriesBuilt = true;
    // With entriesBuilt false: what stopped the outline, raised once the
    // header has been applied. With entriesBuilt true: what was left out of an
    // outline that is otherwise whole (a book's links that lead outside it),
    // a notice the window shows in passing, never a failure.
    std::exception_ptr outlineFailure;

    // What the book says its entries are (an EntryKind per node id; empty
    // or short: Unknown), for search to weigh them.
    std::vector<std::uint8_t> nodeKinds;
    // What the book calls itself, for its short search key: the Devhelp
    // name or language, the docset's platform family. Empty for a site list.
    std::string searchKeyHint;
};

// Lists the sites of the catalog and reads them. Both operations may run on a
// worker thread, several at once, so an implementation keeps no state that
// they change.
class SiteProvider {
public:
    virtual ~SiteProvider() = default;

    // Every site in catalog order, and the files that could not be listed.
    virtual CatalogScan Scan() const = 0;

    // Reads one site. A failure to read it at all (EFOpenError,
    // EStringListError, EOutOfResources) is thrown; a failure of its outline
    // comes back inside the content.
    virtual std::unique_ptr<SiteContent> Load(const CatalogItem& item) const = 0;

    // The files a site is read from, whose identity, size and modification
    // time tell whether what was cached of it still holds; by default the
    // item's own file. A docset is read from its index inside its folder.
    virtual std::vector<std::string> SourceFiles(const CatalogItem& item) const { return {item.path}; }

    // The address of every page of a site, also of those its outline does
    // not name (every page of a book's folder or file), for the full-text
    // index; nothing when the site has no pages beyond its outline's. Never
    // a page outside the site's book. May throw, as Load.
    virtual std::optional<std::vector<std::string>> AllPages(const CatalogItem&) const { return std::nullopt; }
};

}  // namespace morvex
