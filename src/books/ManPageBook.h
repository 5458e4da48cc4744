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
    static std::optional<BookPage> ReadPage(const QUrl& address, const BookArchives& archives, std::uint64_t limit);
    static std::optional<std::string> PageFile(const QUrl& address, const BookArchives& archives);

    // The chapter of a section: "3 ライブラリ関数" for 3, 3p and 3ssl.
    static std::string ChapterName(const std::string& section);
    // The entry's path after "man:": the name and section with every byte
    // that could end or change an address percent-encoded.
    static std::string PagePath(const std::string& name, const std::string& section);
    // "printf(3)" → printf, 3; nothing when it is not of that form.
    static std::optional<std::pair<std::string, std::string>> ParsePageName(const std::string& text);
};

}  // namespace morvex
