#include "BookProvider.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <unordered_set>

#include "BookErrors.h"
#include "BookFormats.h"
#include "BookPaths.h"
#include "ChmReader.h"
#include "DevhelpReader.h"
#include "DocsetReader.h"
#include "Errors.h"
#include "QtHelpReader.h"
#include "SiteListProvider.h"
#include "XdgDirs.h"
#include "stdFiles.h"

namespace morvex {
namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

bool endsWithIgnoringCase(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && upper(text.substr(text.size() - suffix.size())) == upper(suffix);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool exists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

struct DirectoryEntry {
    std::string name;
    bool folder;   // a real folder, not a link to one
    bool maybeFile;
};

// A folder's entries, "." and ".." left out, sorted by upper-cased name as
// every other listing of the catalog is.
std::vector<DirectoryEntry> listFolder(const std::string& folder, int& budget) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        if (--budget < 0) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat((folder + name).c_str(), &info) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        entries.push_back({name, type == DT_DIR, type == DT_REG || type == DT_LNK});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        const std::string ua = upper(a.name);
        const std::string ub = upper(b.name);
        return ua != ub ? ua < ub : a.name < b.name;
    });
    return entries;
}

void addUnique(std::vector<std::string>& list, const std::string& item) {
    if (std::find(list.begin(), list.end(), item) == list.end()) list.push_back(item);
}

}  // namespace

BookRoots BookRoots::ForProgram(const std::string& programDir) {
    BookRoots roots;
    roots.siteListFolders = {programDir};
    roots.userFolders = {MorvexFolder(XdgDataHome())};
    std::vector<std::string> dataDirs = {XdgDataHome()};
    for (const std::string& dir : XdgDataDirs()) addUnique(dataDirs, dir);
    for (const std::string& dir : dataDirs) {
        roots.shelves.push_back(dir + "devhelp/books/");
        roots.shelves.push_back(dir + "gtk-doc/html/");
    }
    roots.qtHelpTrees = {"/usr/share/qt6/doc/", "/usr/share/qt5/doc/", "/usr/share/doc/",
                         "/usr/share/cppreference/doc/qch/"};
    roots.docsetFolders = {XdgDataHome() + "Zeal/Zeal/docsets/"};
    return roots;
}

struct BookProvider::ScanState {
    CatalogScan scan;
    std::unordered_set<std::string> stems;  // upper-cased
};

BookProvider::BookProvider(BookRoots roots, std::shared_ptr<BookArchives> archives)
    : roots_(std::move(roots)), archives_(std::move(archives)) {}

CatalogScan BookProvider::Scan() const {
    ScanState state;
    for (const std::string& folder : roots_.siteListFolders) SiteListProvider::ScanFolder(folder, state.scan);
    for (const std::string& folder : roots_.userFolders) scanUserFolder(state, folder);
    for (const std::string& shelf : roots_.shelves) scanShelf(state, shelf);
    for (const std::string& tree : roots_.qtHelpTrees) scanQtHelpTree(state, tree);
    for (const std::string& folder : roots_.docsetFolders) scanDocsets(state, folder);
    return std::move(state.scan);
}

void BookProvider::addBook(ScanState& state, const std::string& folder, const std::string& name) const {
    const std::optional<BookFileName> book = ClassifyBookFile(name);
    if (!book) return;
    const std::string key = upper(book->stem);
    if (state.stems.count(key) != 0) return;
    try {
        state.scan.items.push_back(BookItem(folder, name));
        state.stems.insert(key);
    } catch (const EBookError& failure) {
        state.scan.problems.push_back({failure.path(), failure.reason()});
    } catch (const EMorvexError& failure) {
        state.scan.problems.push_back({folder + name, failure.what()});
    }
}

void BookProvider::scanUserFolder(ScanState& state, const std::string& folder) const {
    std::vector<std::string> names;
    FindFilesToList(folder + "*", faAnyFile, names);
    for (const std::string& name : names) {
        if (endsWithIgnoringCase(name, ".lst")) {
            try {
                state.scan.items.push_back(SiteListProvider::SiteListItem(folder, name));
            } catch (const EMorvexError& failure) {
                state.scan.problems.push_back({folder + name, failure.what()});
            }
        } else {
            addBook(state, folder, name);
        }
    }
}

void BookProvider::scanShelf(ScanState& state, const std::string& shelf) const {
    static const char* const kSuffixes[] = {".devhelp2", ".devhelp2.gz", ".devhelp", ".devhelp.gz"};
    int budget = kQtHelpEntryBudget;
    for (const DirectoryEntry& entry : listFolder(shelf, budget)) {
        if (!entry.folder && !isDirectory(shelf + entry.name)) continue;
        const std::string folder = shelf + entry.name + "/";
        for (const char* suffix : kSuffixes) {
            if (exists(folder + entry.name + suffix)) {
                addBook(state, folder, entry.name + suffix);
                break;
            }
        }
    }
}

void BookProvider::scanQtHelpTree(ScanState& state, const std::string& root) const {
    int budget = kQtHelpEntryBudget;
    // Depth first, in name order; links to folders are not followed, so a
    // loop of links cannot keep the scan going.
    std::vector<std::pair<std::string, int>> pending = {{root, 0}};
    while (!pending.empty() && budget > 0) {
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        std::vector<std::string> below;
        for (const DirectoryEntry& entry : listFolder(folder, budget)) {
            if (entry.folder) {
                if (depth + 1 < kQtHelpDepth) below.push_back(folder + entry.name + "/");
            } else if (entry.maybeFile && endsWithIgnoringCase(entry.name, ".qch")) {
                addBook(state, folder, entry.name);
            }
        }
        for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back({*it, depth + 1});
    }
}

void BookProvider::scanDocsets(ScanState& state, const std::string& folder) const {
    int budget = kQtHelpEntryBudget;
    for (const DirectoryEntry& entry : listFolder(folder, budget)) {
        if (endsWithIgnoringCase(entry.name, ".docset")) addBook(state, folder, entry.name);
    }
}

CatalogItem BookProvider::BookItem(const std::string& folder, const std::string& name) const {
    const std::optional<BookFileName> book = ClassifyBookFile(name);
    if (!book) throw EBookError(folder + name, book_reason::NotDevhelp());
    const std::string path = folder + name;
    CatalogItem item{name, path, folder, {}, book->stem};
    switch (book->format) {
        case BookFormat::Devhelp: {
            const DevhelpHead head = DevhelpReader::ReadHead(path);
            item.caption = !head.title.empty() ? head.title : head.name;
            item.folder = head.root;
            break;
        }
        case BookFormat::QtHelp: {
            const std::string ns = QtHelpReader::ReadNamespace(path);
            archives_->AddQtHelp(ns, path);
            item.caption = ns;
            break;
        }
        case BookFormat::Docset: {
            const DocsetHead head = DocsetReader::ReadHead(path);
            item.caption = head.caption;
            item.folder = head.documents;
            break;
        }
        case BookFormat::Chm:
            item.caption = ChmReader::ReadTitle(path);
            archives_->AddChm(BookArchives::ChmKey(path), path);
            break;
    }
    if (item.caption.empty()) item.caption = book->stem;
    return item;
}

std::unique_ptr<SiteContent> BookProvider::Load(const CatalogItem& item) const {
    const std::optional<BookFileName> book = item.stem.empty() ? std::nullopt : ClassifyBookFile(item.name);
    if (!book) return SiteListProvider::LoadSiteList(item.path);
    std::unique_ptr<SiteContent> content;
    switch (book->format) {
        case BookFormat::Devhelp:
            content = DevhelpReader::Load(item.path);
            break;
        case BookFormat::QtHelp: {
            std::string ns;
            content = QtHelpReader::Load(item.path, &ns);
            archives_->AddQtHelp(ns, item.path);
            break;
        }
        case BookFormat::Docset:
            content = DocsetReader::Load(item.path);
            break;
        case BookFormat::Chm: {
            const std::string key = BookArchives::ChmKey(item.path);
            archives_->AddChm(key, item.path);
            content = ChmReader::Load(item.path, std::string(ChmReader::kScheme) + "://" + key + "/");
            break;
        }
    }
    if (content->caption.empty()) content->caption = item.caption;
    return content;
}

}  // namespace morvex
