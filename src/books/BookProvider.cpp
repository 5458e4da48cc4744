/*
 * Builds the catalog of documentation found in a set of folders and serves the item chosen from
 * it. A scan goes through the groups of folders in BookRoots in a fixed order; a candidate's name
 * is classified, its row of the format table describes it, and the result goes into one ScanState.
 * The first book to take a stem keeps it, so the order of the groups is also their precedence. A
 * program error over one file is recorded as a problem and the scan goes on. Loading, source files
 * and page lists look the item's format up again and leave the work to that row.
 */
#include "BookProvider.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "BookErrors.h"
#include "BookFormats.h"
#include "Errors.h"
#include "XdgDirs.h"

namespace morvex {
namespace {

// Changes ASCII letters alone, whatever the locale, so the bytes of a UTF-8 name outside ASCII
// stay as they are and compare exactly.
std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
    }
    return text;
}

// stat follows symbolic links, so a link to a folder counts as a folder here, unlike in
// DirectoryEntry::folder.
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
    // A regular file or a symbolic link; what the link leads to has not been looked at.
    bool maybeFile;
    std::string key;  // the name upper-cased, made once: the sort of a
                      // thousand folders' entries made it at each comparison
};

// A folder's entries, "." and ".." left out, sorted by upper-cased name as
// every other listing of the catalog is.
std::vector<DirectoryEntry> listFolder(const std::string& folder, int& budget) {
    std::vector<DirectoryEntry> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        // The budget is the caller's and is shared between calls. "." and ".." use it up too, and
        // when it runs out the entries kept are the first in the order of the disk, since sorting
        // comes later.
        if (--budget < 0) break;
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        unsigned char type = entry->d_type;
        // Some file systems do not report the type. lstat, not stat, keeps a link a link, which
        // scanTree relies on to stay out of linked folders.
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat((folder + name).c_str(), &info) == 0)
                type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISLNK(info.st_mode) ? DT_LNK : DT_REG;
        }
        entries.push_back({name, type == DT_DIR, type == DT_REG || type == DT_LNK, upper(name)});
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const DirectoryEntry& a, const DirectoryEntry& b) {
        // Names that differ only in case, such as "Guide" and "guide", have the same key;
        // comparing the names then makes the order independent of readdir, and with it which book
        // takes the stem.
        return a.key != b.key ? a.key < b.key : a.name < b.name;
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
    // The user's data folder stays first even when $XDG_DATA_DIRS names it again, and its shelves
    // are not listed twice.
    for (const std::string& dir : XdgDataDirs()) addUnique(dataDirs, dir);
    for (const std::string& dir : dataDirs) {
        roots.shelves.push_back(dir + "devhelp/books/");
        roots.shelves.push_back(dir + "gtk-doc/html/");
    }
    // The system's documentation, wherever $XDG_DATA_DIRS puts it, so that a
    // packager or a user can move or hide it.
    for (const std::string& dir : XdgDataDirs()) {
        for (const char* tree : {"qt6/doc/", "qt5/doc/", "doc/", "cppreference/doc/qch/"})
            addUnique(roots.qtHelpTrees, dir + tree);
    }
    roots.docsetFolders = {XdgDataHome() + "Zeal/Zeal/docsets/"};
    for (const BookFormatRow& format : BookFormatTable()) {
        // Formats without roots of their own get no entry, and scanOwnRoots takes a missing entry
        // as nothing to do.
        if (format.ownRoots != nullptr) roots.own[format.name] = format.ownRoots();
    }
    return roots;
}

// Lives for one call of Scan, so the stems taken in one scan do not hide books in the next.
struct BookProvider::ScanState {
    CatalogScan scan;
    std::unordered_set<std::string> stems;  // upper-cased
    BookContext context;
};

BookProvider::BookProvider(BookRoots roots, std::shared_ptr<BookArchives> archives)
    : roots_(std::move(roots)), archives_(std::move(archives)) {}

// After a stop the result holds what was found until then. The formats get the address of
// stopped_, not its value, so that they can notice a stop during their own work.
CatalogScan BookProvider::Scan() const {
    ScanState state{{}, {}, BookContext{*archives_, &stopped_, folders_.get()}};
    for (const std::string& folder : roots_.siteListFolders) scanFolder(state, folder, kProgramFolder);
    for (const std::string& folder : roots_.userFolders) scanFolder(state, folder, kUserFolder);
    for (const std::string& shelf : roots_.shelves) scanShelf(state, shelf);
    for (const std::string& tree : roots_.qtHelpTrees) scanTree(state, tree);
    for (const std::string& folder : roots_.docsetFolders) scanFolder(state, folder, kDocsetFolder);
    for (const BookFormatRow& format : BookFormatTable()) {
        if (format.discover != nullptr) scanOwnRoots(state, format);
    }
    // A member of a local is not moved by a plain return; without std::move the whole catalog
    // would be copied.
    return std::move(state.scan);
}

void BookProvider::addItem(ScanState& state, const BookFormatRow& format, CatalogItem item) const {
    if (format.book) {
        // Needed although addFound checks the stem as well: items from scanOwnRoots come here
        // directly. Formats that are not books skip this and neither take a stem nor lose to one.
        if (!state.stems.insert(upper(item.stem)).second) return;
        if (item.caption.empty()) item.caption = item.stem;
    }
    state.scan.items.push_back(std::move(item));
}

void BookProvider::addFound(ScanState& state, const std::string& folder, const std::string& name,
                            unsigned place) const {
    if (stopped_) return;
    const std::optional<BookFileName> found = ClassifyBookFile(name, place);
    if (!found) return;
    const BookFormatRow& format = *found->format;
    // A book whose name was taken is not even read.
    if (format.book && state.stems.count(upper(found->stem)) != 0) return;
    try {
        // The stem is taken only after describe succeeds, so a damaged book leaves its name free
        // for a good copy in a later folder.
        addItem(state, format, format.describe(folder, name, found->stem, state.context));
    } catch (const EBookError& failure) {
        state.scan.problems.push_back({failure.path(), failure.reason()});
    } catch (const EMorvexError& failure) {
        state.scan.problems.push_back({folder + name, failure.what()});
    }
}

void BookProvider::scanFolder(ScanState& state, const std::string& folder, unsigned place) const {
    // The program's and the user's folders are listed whole, as they always
    // were; the folders of other programs only so far.
    int budget = (place & (kProgramFolder | kUserFolder)) != 0 ? INT_MAX : kQtHelpEntryBudget;
    // Entries go on whatever their type, folders included; the name and the place decide whether a
    // format takes them.
    for (const DirectoryEntry& entry : listFolder(folder, budget)) addFound(state, folder, entry.name, place);
}

void BookProvider::scanShelf(ScanState& state, const std::string& shelf) const {
    int budget = kQtHelpEntryBudget;
    for (const DirectoryEntry& entry : listFolder(shelf, budget)) {
        // Linked folders are accepted here, which cannot loop because a shelf is searched just one
        // level down.
        if (!entry.folder && !isDirectory(shelf + entry.name)) continue;
        const std::string folder = shelf + entry.name + "/";
        // The first suffix of the first format that names a file there.
        bool found = false;
        for (const BookFormatRow& format : BookFormatTable()) {
            if ((format.places & kShelf) == 0) continue;
            for (const std::string_view suffix : format.suffixes) {
                // The file must bear its folder's name: for the entry "glib" and a suffix ".x"
                // this looks for "glib/glib.x".
                const std::string name = entry.name + std::string(suffix);
                if (!exists(folder + name)) continue;
                addFound(state, folder, name, kShelf);
                // Set even when addFound refused the file or recorded a problem, so a folder gives
                // at most one candidate. The flag is needed because the break leaves only the loop
                // over suffixes.
                found = true;
                break;
            }
            if (found) break;
        }
    }
}

void BookProvider::scanTree(ScanState& state, const std::string& root) const {
    int budget = kQtHelpEntryBudget;
    // Depth first, in name order; links to folders are not followed, so a
    // loop of links cannot keep the scan going.
    std::vector<std::pair<std::string, int>> pending = {{root, 0}};
    while (!pending.empty() && budget > 0 && !stopped_) {
        // Copied rather than referenced, since pop_back destroys the element.
        const auto [folder, depth] = pending.back();
        pending.pop_back();
        std::vector<std::string> below;
        for (const DirectoryEntry& entry : listFolder(folder, budget)) {
            if (entry.folder) {
                // The root has depth 0, so with a kQtHelpDepth of 3 the folders at depths 0, 1 and
                // 2 would be listed.
                if (depth + 1 < kQtHelpDepth) below.push_back(folder + entry.name + "/");
            } else if (entry.maybeFile) {
                addFound(state, folder, entry.name, kHelpTree);
            }
        }
        // The last one pushed is taken first, so "a" and "b" go in as "b", "a" and "a" is walked
        // first.
        for (auto it = below.rbegin(); it != below.rend(); ++it) pending.push_back({*it, depth + 1});
    }
}

void BookProvider::scanOwnRoots(ScanState& state, const BookFormatRow& format) const {
    const auto roots = roots_.own.find(format.name);
    if (roots == roots_.own.end() || stopped_) return;
    CatalogScan found;
    try {
        found = format.discover(roots->second, state.context);
    } catch (const EMorvexError& failure) {
        // With no root to name, the problem is listed under the format's name. Nothing of this
        // format is added after a throw.
        state.scan.problems.push_back({roots->second.empty() ? format.name : roots->second.front(), failure.what()});
        return;
    }
    for (CatalogItem& item : found.items) addItem(state, format, std::move(item));
    for (CatalogProblem& problem : found.problems) state.scan.problems.push_back(std::move(problem));
}

std::unique_ptr<SiteContent> BookProvider::Load(const CatalogItem& item) const {
    const BookFormatRow* format = BookFormatOf(item);
    // An item of no known format is read as what the catalog always had.
    if (format == nullptr || (item.stem.empty() && format->book)) format = &BookFormatTable().front();
    BookContext context{*archives_, &stopped_, folders_.get()};
    std::unique_ptr<SiteContent> content = format->load(item, context);
    if (format->book && content->caption.empty()) content->caption = item.caption;
    return content;
}

std::vector<std::string> BookProvider::SourceFiles(const CatalogItem& item) const {
    const BookFormatRow* format = BookFormatOf(item);
    if (format == nullptr || format->sources == nullptr || (item.stem.empty() && format->book))
        return {item.path};
    BookContext context{*archives_, &stopped_, folders_.get()};
    return format->sources(item, context);
}

std::optional<std::vector<std::string>> BookProvider::AllPages(const CatalogItem& item) const {
    const BookFormatRow* format = BookFormatOf(item);
    // No value means that the format cannot list its pages, which a caller can tell from a list
    // that is empty.
    if (format == nullptr || format->pages == nullptr || (item.stem.empty() && format->book))
        return std::nullopt;
    BookContext context{*archives_, &stopped_, folders_.get()};
    return format->pages(item, context);
}

}  // namespace morvex
