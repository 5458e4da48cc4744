#pragma once

// The table of book formats: everything the program knows of a format, in
// one row. The provider finds and reads books by looping over it, the page
// reader serves the pages of formats with a scheme of their own, and the
// window's full-text source and the engine's set-up take their schemes from
// it. A new format is one row here and its reader beside the others.

#include <QUrl>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "BookArchives.h"
#include "BookPage.h"
#include "BookPaths.h"
#include "SiteProvider.h"

namespace morvex {

// The kinds of place in which the provider looks for books, each with a walk
// of its own (BookRoots holds the folders of each kind). A row lists the
// kinds it is found in.
enum BookPlace : unsigned {
    kProgramFolder = 1u << 0,  // the program's folder: its files, by name
    kUserFolder = 1u << 1,     // the user's folder: its files and folders, by name
    kShelf = 1u << 2,          // every subfolder X holding X + suffix (Devhelp's shelves)
    kHelpTree = 1u << 3,       // files a few levels down (the system's documentation)
    kDocsetFolder = 1u << 4,   // its files and folders, by name (Zeal's docsets)
};

// What the functions of a row are given besides their item: where pages of
// schemes are registered, a flag that, once set, makes every database query
// of a book fail at once so that a scan or a load can be stopped, and what is
// known of the books' folders on disk from earlier readings.
struct BookContext {
    BookArchives& archives;
    const std::atomic<bool>* stop = nullptr;
    BookFolderCache* folders = nullptr;
};

// How the pages of a format that are not plain files are addressed and read.
struct BookScheme {
    // The form of its addresses: "qthelp://HOST/path", whose host names the
    // book and gives it an origin of its own; or "man:printf(3)", with no host
    // at all, whose path names the page.
    enum class Form { Host, Path };

    const char* name;  // "qthelp"
    Form form;
    // The page `address` names, of at most `limit` bytes; nothing when it
    // names none. Throws EBookError, naming the book, when the book cannot
    // give it (damaged, too large, refused). Called on any thread.
    std::optional<BookPage> (*read)(const QUrl& address, const BookArchives& archives, std::uint64_t limit);
    // The file the page comes from, whose identity stamps the page in the
    // full-text index; nothing when the address names no known book.
    std::optional<std::string> (*file)(const QUrl& address, const BookArchives& archives);
    // Whether its pages go into the full-text index. The system's manual
    // pages do not: tens of thousands of them, each rendered by a process
    // of its own, would keep the index from being ready for many minutes.
    bool fullText;
};

struct BookFormatRow {
    const char* name;  // "Devhelp": for messages and tests
    // The endings of its files' (or folders') names, matched without regard
    // to letter case; on a shelf, the first that exists is taken.
    std::span<const std::string_view> suffixes;
    unsigned places;  // BookPlace bits
    // A book takes part in "first found wins" by its stem and is named by it
    // on the command line; a site list is not (and may have an empty stem).
    bool book;

    // A format found in places of its own rather than by its file names
    // (null for the others): the folders it looks in on a normal start, and
    // the walk over them, which reports items and problems.
    std::vector<std::string> (*ownRoots)();
    CatalogScan (*discover)(const std::vector<std::string>& roots, BookContext& context);
    // Whether an item is one of this format's, for a format found in places
    // of its own; the others own the items whose names end in a suffix.
    bool (*owns)(const CatalogItem& item);

    // The catalog item of a file or folder that was found: what the chooser
    // shows, read no further than that. Throws EBookError.
    CatalogItem (*describe)(const std::string& folder, const std::string& name, const std::string& stem,
                            BookContext& context);
    // Reads the whole site. Throws EBookError (or the site list's errors).
    std::unique_ptr<SiteContent> (*load)(const CatalogItem& item, BookContext& context);

    // For formats whose pages live inside the book file: their scheme.
    const BookScheme* scheme;

    // The files an item is read from, whose identity, size and time stamp
    // what is cached of it; null: the item's own file (`path`).
    std::vector<std::string> (*sources)(const CatalogItem& item);
    // The address of every page of the book, also of those its index does
    // not name, for the full-text index; null: only the pages it names.
    // Nothing outside the book is listed. Throws EBookError.
    std::vector<std::string> (*pages)(const CatalogItem& item, BookContext& context);
};

// Every format, site lists first.
std::span<const BookFormatRow> BookFormatTable();

struct BookFileName {
    const BookFormatRow* format;
    std::string stem;  // the name without the format's suffix
};

// "python3.11.devhelp.gz" → Devhelp, "python3.11"; "Foo.docset" → Docset,
// "Foo". The longest suffix of the formats found in `places` wins; a book
// needs something before its suffix.
std::optional<BookFileName> ClassifyBookFile(std::string_view name, unsigned places = ~0u);

// The row of the format an item was listed as; nothing for an item of none.
const BookFormatRow* BookFormatOf(const CatalogItem& item);

// The row whose scheme is `scheme` (letter case ignored); nothing otherwise.
const BookFormatRow* BookFormatOfScheme(std::string_view scheme);

// The file behind an address of a scheme of the Host form: the archives'
// entry for its scheme and host.
std::optional<std::string> BookFileOfHost(const QUrl& address, const BookArchives& archives);

}  // namespace morvex
