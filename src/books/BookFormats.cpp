#include "BookFormats.h"

#include <array>

#include "BookErrors.h"
#include "BookPaths.h"
#include "ChmReader.h"
#include "DevhelpReader.h"
#include "DocsetReader.h"
#include "ManPageBook.h"
#include "QtHelpReader.h"
#include "SiteListProvider.h"

namespace morvex {
namespace {

// Site lists: the program's own format, read by the catalog.

CatalogItem describeSiteList(const std::string& folder, const std::string& name, const std::string&, BookContext&) {
    return SiteListProvider::SiteListItem(folder, name);
}

std::unique_ptr<SiteContent> loadSiteList(const CatalogItem& item, BookContext&) {
    return SiteListProvider::LoadSiteList(item.path);
}

// Devhelp books: pages are plain files under the book's root.

CatalogItem describeDevhelp(const std::string& folder, const std::string& name, const std::string& stem,
                            BookContext&) {
    const DevhelpHead head = DevhelpReader::ReadHead(folder + name);
    return CatalogItem{name, folder + name, head.root, !head.title.empty() ? head.title : head.name, stem};
}

std::unique_ptr<SiteContent> loadDevhelp(const CatalogItem& item, BookContext& context) {
    return DevhelpReader::Load(item.path, context.folders);
}

// Qt help files: pages inside the file, under qthelp://NAMESPACE/.

CatalogItem describeQtHelp(const std::string& folder, const std::string& name, const std::string& stem,
                           BookContext& context) {
    const std::string path = folder + name;
    const std::string ns = QtHelpReader::ReadNamespace(path, context.stop);
    context.archives.Add(QtHelpReader::kScheme, ns, path);
    return CatalogItem{name, path, folder, ns, stem};
}

std::unique_ptr<SiteContent> loadQtHelp(const CatalogItem& item, BookContext& context) {
    std::string ns;
    std::unique_ptr<SiteContent> content = QtHelpReader::Load(item.path, &ns, context.stop);
    context.archives.Add(QtHelpReader::kScheme, ns, item.path);
    return content;
}

// Docsets: a folder; pages are plain files under its Documents folder.

CatalogItem describeDocset(const std::string& folder, const std::string& name, const std::string& stem,
                           BookContext&) {
    const DocsetHead head = DocsetReader::ReadHead(folder + name);
    return CatalogItem{name, folder + name, head.documents, head.caption, stem};
}

std::unique_ptr<SiteContent> loadDocset(const CatalogItem& item, BookContext& context) {
    return DocsetReader::Load(item.path, context.stop, context.folders);
}

// CHM files: pages inside the file, under morvex-chm://KEY/.

CatalogItem describeChm(const std::string& folder, const std::string& name, const std::string& stem,
                        BookContext& context) {
    const std::string path = folder + name;
    const std::string caption = ChmReader::ReadTitle(path, context.stop);
    context.archives.Add(ChmReader::kScheme, BookArchives::FileHost(path), path);
    return CatalogItem{name, path, folder, caption, stem};
}

std::unique_ptr<SiteContent> loadChm(const CatalogItem& item, BookContext& context) {
    const std::string host = BookArchives::FileHost(item.path);
    context.archives.Add(ChmReader::kScheme, host, item.path);
    return ChmReader::Load(item.path, std::string(ChmReader::kScheme) + "://" + host + "/", context.stop);
}

// Pages of books of plain files: every page under the folder their
// addresses start from (a Devhelp book's base, a docset's Documents).
std::vector<std::string> folderPages(const CatalogItem& item, BookContext&) {
    return BookFolderPages(item.folder);
}

std::vector<std::string> qtHelpPages(const CatalogItem& item, BookContext& context) {
    return QtHelpReader::ListPages(item.path, context.stop);
}

// A docset is read from its index and its property list, not from its
// folder, whose time does not change when a file inside it is rewritten.
std::vector<std::string> docsetSources(const CatalogItem& item) {
    const std::string root = NormalFolder(item.path);
    return {root + "Contents/Resources/docSet.dsidx", root + "Contents/Info.plist"};
}

constexpr std::string_view kSiteListSuffixes[] = {".lst"};
// In the order a shelf prefers them.
constexpr std::string_view kDevhelpSuffixes[] = {".devhelp2", ".devhelp2.gz", ".devhelp", ".devhelp.gz"};
constexpr std::string_view kQtHelpSuffixes[] = {".qch"};
constexpr std::string_view kDocsetSuffixes[] = {".docset"};
constexpr std::string_view kChmSuffixes[] = {".chm"};

const BookScheme kQtHelpScheme{QtHelpReader::kScheme, BookScheme::Form::Host, &QtHelpReader::ReadPage,
                               &BookFileOfHost, true};
const BookScheme kChmScheme{ChmReader::kScheme, BookScheme::Form::Host, &ChmReader::ReadPage, &BookFileOfHost,
                            true};
const BookScheme kManScheme{ManPageBook::kScheme, BookScheme::Form::Path, &ManPageBook::ReadPage,
                            &ManPageBook::PageFile, false};

const BookFormatRow kFormats[] = {
    // name      suffixes          places                         book   own discovery             read          scheme
    //   sources         pages
    {"site list", kSiteListSuffixes, kProgramFolder | kUserFolder, false, nullptr, nullptr, nullptr,
     &describeSiteList, &loadSiteList, nullptr, nullptr, nullptr},
    {"Devhelp", kDevhelpSuffixes, kUserFolder | kShelf, true, nullptr, nullptr, nullptr,
     &describeDevhelp, &loadDevhelp, nullptr, nullptr, &folderPages},
    {"Qt help", kQtHelpSuffixes, kUserFolder | kHelpTree, true, nullptr, nullptr, nullptr,
     &describeQtHelp, &loadQtHelp, &kQtHelpScheme, nullptr, &qtHelpPages},
    {"docset", kDocsetSuffixes, kUserFolder | kDocsetFolder, true, nullptr, nullptr, nullptr,
     &describeDocset, &loadDocset, nullptr, &docsetSources, &folderPages},
    {"CHM", kChmSuffixes, kUserFolder, true, nullptr, nullptr, nullptr,
     &describeChm, &loadChm, &kChmScheme, nullptr, nullptr},
    // The system's manual pages: one book, found in the man trees rather than
    // by file names, pages rendered by mandoc at man:NAME(SECTION).
    {"man pages", {}, 0, true, &ManPageBook::OwnRoots, &ManPageBook::Discover, &ManPageBook::Owns,
     &ManPageBook::Describe, &ManPageBook::Load, &kManScheme, nullptr, nullptr},
};

}  // namespace

std::span<const BookFormatRow> BookFormatTable() {
    return kFormats;
}

std::optional<BookFileName> ClassifyBookFile(std::string_view name, unsigned places) {
    const BookFormatRow* found = nullptr;
    std::size_t length = 0;
    for (const BookFormatRow& row : kFormats) {
        if ((row.places & places) == 0) continue;
        for (const std::string_view suffix : row.suffixes) {
            const bool fits = row.book ? name.size() > suffix.size() : name.size() >= suffix.size();
            if (fits && suffix.size() > length && EndsWithIgnoringCase(name, suffix)) {
                found = &row;
                length = suffix.size();
            }
        }
    }
    if (found == nullptr) return std::nullopt;
    return BookFileName{found, std::string(name.substr(0, name.size() - length))};
}

const BookFormatRow* BookFormatOf(const CatalogItem& item) {
    for (const BookFormatRow& row : kFormats) {
        if (row.owns != nullptr && row.owns(item)) return &row;
    }
    const std::optional<BookFileName> file = ClassifyBookFile(item.name);
    return file ? file->format : nullptr;
}

const BookFormatRow* BookFormatOfScheme(std::string_view scheme) {
    for (const BookFormatRow& row : kFormats) {
        if (row.scheme == nullptr) continue;
        const std::string_view name = row.scheme->name;
        if (name.size() != scheme.size()) continue;
        if (EndsWithIgnoringCase(scheme, name)) return &row;
    }
    return nullptr;
}

std::optional<std::string> BookFileOfHost(const QUrl& address, const BookArchives& archives) {
    const QString host = address.host();
    if (host.isEmpty()) return std::nullopt;
    return archives.File(address.scheme().toStdString(), host.toStdString());
}

}  // namespace morvex
