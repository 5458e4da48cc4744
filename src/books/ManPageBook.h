#pragma once

// The system's manual pages as one book, "マニュアルページ" (argument 1 and
// search key "man"): its chapters are the sections, its entries
// "NAME(SECTION) — description", its pages man:NAME(SECTION), rendered by
// mandoc. What the table of formats calls for this row.

#include <QUrl>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "BookArchives.h"
#include "BookFormats.h"
#include "BookPage.h"
#include "SiteProvider.h"

namespace morvex {

class ManPageBook {
public:
    static constexpr char kScheme[] = "man";
    static constexpr char kStem[] = "man";
    static constexpr char kCaption[] = "マニュアルページ";

    // The row's functions (see BookFormatRow). The roots of a normal start
    // are an empty list, which Discover takes for the system's man trees
    // (ManPageRoots), so that manpath runs on the worker that discovers.
    static std::vector<std::string> OwnRoots();
    static CatalogScan Discover(const std::vector<std::string>& roots, BookContext& context);
    static bool Owns(const CatalogItem& item);
    static CatalogItem Describe(const std::string& folder, const std::string& name, const std::string& stem,
                                BookContext& context);
    static std::unique_ptr<SiteContent> Load(const CatalogItem& item, BookContext& context);
    // What the book is read from, for the caches made of it: each man tree
    // and its folders two levels down (man1/, ja/man3/), whose times change
    // when a page is added or taken away.
    static std::vector<std::string> SourceFolders(const CatalogItem& item, BookContext& context);
    static std::optional<BookPage> ReadPage(const QUrl& address, const BookArchives& archives, std::uint64_t limit);
    static std::optional<std::string> PageFile(const QUrl& address, const BookArchives& archives);
    // The page for the full-text index, read from its roff source without
    // mandoc: an HTML page whose title is "NAME(SECTION) — description" and
    // whose body is the page's running text, its section names as headings.
    // Nothing when there is no such page, and for a page whose text is
    // another page's (a ".so" request or a link to it), which is searched
    // as that one; throws EBookError as ReadPage.
    static std::optional<BookPage> ReadText(const QUrl& address, const BookArchives& archives, std::uint64_t limit);

    // The chapter of a section: "3 ライブラリ関数" for 3, 3p and 3ssl.
    static std::string ChapterName(const std::string& section);
    // The entry's path after "man:": the name and section with every byte
    // that could end or change an address percent-encoded.
    static std::string PagePath(const std::string& name, const std::string& section);
    // "printf(3)" → printf, 3; nothing when it is not of that form.
    static std::optional<std::pair<std::string, std::string>> ParsePageName(const std::string& text);
};

}  // namespace morvex
