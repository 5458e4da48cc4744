/*
 * Finds manual pages on disk and lists them with their descriptions, keeping a cache file so that
 * unchanged pages need not be read again. FindManPages first compares the section folders and
 * their times with the cache and, if they agree, returns the stored list. Otherwise it walks the
 * folders, takes what it can from the cache, reads the remaining pages, merges originals and
 * translations into one entry per name and section, and writes the cache anew. LocateManPage uses
 * no cache: it builds the possible file names for one page and tests them. Roots and trees are
 * joined to names directly, so their paths must end in a slash.
 */
#include "ManPageIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <climits>
#include <cstdint>
#include <deque>
#include <map>
#include <strings.h>
#include <tuple>
#include <unordered_map>

#include "BookErrors.h"
#include "ManPageInput.h"
#include "ManPageText.h"
#include "ManProcess.h"
#include "XdgDirs.h"

namespace morvex {
namespace {

// The first line of the cache must equal this exactly; otherwise the file is ignored and
// everything is read again. Change it whenever the form of the lines changes, or old files would
// be misread.
constexpr char kCacheHeader[] = "morvex-man-names\t1";
constexpr int kManpathMilliseconds = 2000;

// Keeps the fraction of the second, so that two changes within one second differ: 2 s and 5 ns
// give 2000000005. The cast comes before the multiplication so that it is done in 64 bits.
std::int64_t nanoseconds(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

// stat follows links, so a link to a folder counts as one. A missing path or a broken link is
// simply false.
bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Listed {
    std::string name;
    // The number of the directory entry itself: for a symbolic link that is the link, not its
    // target. The cache stores this same number, so the two can be compared without a stat.
    ino_t inode;
    // May be DT_UNKNOWN, since not every file system fills it in; sectionFolders then asks stat.
    unsigned char type;
};

// Returns the names in the order the system gives them, unsorted, which CacheView::find relies on
// for its quick path. A folder that cannot be opened looks like an empty one.
std::vector<Listed> listFolder(const std::string& folder) {
    std::vector<Listed> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = ::readdir(dir)) {
        // Skips only "." and "..": other names that begin with a dot are kept.
        if (entry->d_name[0] == '.' && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
            continue;
        entries.push_back({entry->d_name, entry->d_ino, entry->d_type});
    }
    ::closedir(dir);
    return entries;
}

// Cache file lines: fields split at tabs; a tab, a line feed and a backslash
// inside a field are escaped.
std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\t') out += "\\t";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// Reverses escape: a backslash with t or n becomes a tab or a line feed, and before any other
// character it just drops out, which turns a doubled one into one. A lone backslash at the end
// stays.
std::string unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char e = text[++i];
        out += e == 't' ? '\t' : e == 'n' ? '\n' : e;
    }
    return out;
}

// The cache file read back: every field a view into its bytes.
struct CacheView {
    struct File {
        std::string_view name;
        std::uint64_t inode = 0;
        std::int64_t size = 0;
        std::int64_t modified = 0;
        // When set, the description holds the reason the page could not be read.
        bool failed = false;
        std::string_view description;  // escaped
    };
    struct Folder {
        std::int64_t modified = 0;
        std::string_view block;  // its "F" lines, read only when a walk needs them
        // Mutable because find works on a const Folder and parses it at the first question.
        // Folders that are never asked about cost no parsing.
        mutable bool parsed = false;
        mutable std::vector<File> files;  // in the order the folder was listed when written
        mutable std::vector<std::uint32_t> byName;  // made when the order differs
        mutable std::size_t next = 0;               // where the next name is expected
    };
    // The views in this struct point into these bytes, so they must not change after readCache,
    // and the object must outlive every view taken from it.
    std::string bytes;
    std::unordered_map<std::string_view, Folder> folders;
    // The folders in the order written, with their times, and the list of
    // pages made from them ("P" lines), when it was written.
    std::vector<std::pair<std::string_view, std::int64_t>> order;
    std::vector<std::string_view> pages;

    // Reads the "F" lines of a folder: name, inode, size, time, failed,
    // description.
    static void parse(const Folder& folder);

    // A folder that has not changed lists its names in the same order as
    // when the cache was written, so the expected place is tried first.
    const File* find(const Folder& folder, std::string_view name) const {
        if (!folder.parsed) parse(folder);
        // With the files a, b, c, asking for a and b leaves `next` at 2, and c is found with one
        // comparison. A name that is not there leaves `next` alone, so a new file in between does
        // not spoil the quick path for those after it.
        if (folder.next < folder.files.size() && folder.files[folder.next].name == name)
            return &folder.files[folder.next++];
        // The sizes differ only until the index has been made. Positions are sorted rather than
        // the files, whose written order the quick path needs.
        if (folder.byName.size() != folder.files.size()) {
            folder.byName.resize(folder.files.size());
            for (std::uint32_t i = 0; i < folder.byName.size(); ++i) folder.byName[i] = i;
            std::sort(folder.byName.begin(), folder.byName.end(), [&folder](std::uint32_t a, std::uint32_t b) {
                return folder.files[a].name < folder.files[b].name;
            });
        }
        const auto at = std::lower_bound(folder.byName.begin(), folder.byName.end(), name,
                                         [&folder](std::uint32_t i, std::string_view key) {
                                             return folder.files[i].name < key;
                                         });
        if (at == folder.byName.end() || folder.files[*at].name != name) return nullptr;
        // Continues behind the file just found, so that one name out of place costs one search and
        // the following names match directly again.
        folder.next = *at + 1;
        return &folder.files[*at];
    }
};

// A whole file in one read of its size.
bool readWhole(const std::string& path, std::string& bytes) {
    // O_NONBLOCK keeps open from waiting should the path be a FIFO; fstat then lets only regular
    // files through.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat info {};
    // 256 << 20 is 268435456 bytes; a file of that size or larger is not read.
    bool ok = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size < (256 << 20);
    if (ok) {
        bytes.resize(static_cast<std::size_t>(info.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        // Cuts off what was not filled, in case the file became shorter after its size was taken.
        bytes.resize(done);
    }
    ::close(fd);
    return ok;
}

// An empty field or one with a character that is not a digit gives 0. The sign is read because
// file times before 1970 are negative.
long long number(std::string_view text) {
    long long value = 0;
    const bool negative = !text.empty() && text[0] == '-';
    for (const char c : text.substr(negative ? 1 : 0)) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// Splits off the next tab-separated field of `line`.
std::string_view nextField(std::string_view& line) {
    // Without another tab the whole rest is the field and `line` becomes empty. Further calls then
    // return empty fields, so a line that is too short needs no check of its own.
    const std::size_t end = line.find('\t');
    const std::string_view field = line.substr(0, end);
    line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1);
    return field;
}

// Fills `cache` from the file, or leaves it without folders and pages when the file is missing or
// has another header, which callers treat as nothing known.
void readCache(const std::string& path, CacheView& cache) {
    if (path.empty()) return;
    if (!readWhole(path, cache.bytes)) return;
    std::string_view rest(cache.bytes);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos || rest.substr(0, end) != kCacheHeader) return;
    rest.remove_prefix(end + 1);
    CacheView::Folder* folder = nullptr;
    while (!rest.empty()) {
        end = rest.find('\n');
        const std::string_view whole = rest.substr(0, end);
        // nextField eats into `line`, while `whole` keeps the full extent, which the "F" case
        // needs to find where the line ends.
        std::string_view line = whole;
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::string_view kind = nextField(line);
        if (kind == "D") {
            // Folder paths are written unescaped: they hold no tab or line feed
            // (a folder with one is not cached).
            const std::string_view name = nextField(line);
            // Elements of an unordered_map keep their address when others are added, so the
            // pointer stays valid for the "F" lines that follow.
            folder = &cache.folders[name];
            folder->modified = number(nextField(line));
            // An empty view placed just behind the "D" line. Each "F" line then moves its end to
            // the end of that line, so the block grows over the folder's lines without copying or
            // parsing them.
            folder->block = std::string_view(rest.data(), 0);
            cache.order.push_back({name, folder->modified});
        } else if (kind == "F" && folder != nullptr) {
            folder->block = std::string_view(folder->block.data(), whole.data() + whole.size() - folder->block.data());
        } else if (kind == "P") {
            // The page lines come after the folders; clearing the pointer keeps an "F" line behind
            // them from being added to the last folder.
            folder = nullptr;
            cache.pages.push_back(line);
        }
    }
}

void CacheView::parse(const Folder& folder) {
    folder.parsed = true;
    std::string_view rest = folder.block;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        // The block is one stretch of the file and can span lines of other kinds, which are passed
        // over here.
        if (nextField(line) != "F") continue;
        File file;
        file.name = nextField(line);
        file.inode = static_cast<std::uint64_t>(number(nextField(line)));
        file.size = number(nextField(line));
        file.modified = number(nextField(line));
        file.failed = nextField(line) == "1";
        // The description is the last field and takes the rest of the line. It stays escaped until
        // an entry is made of it.
        file.description = line;
        folder.files.push_back(file);
    }
}

// Gives up silently on failure: the cache only saves time, and without it the next walk reads the
// pages again.
void writeCache(const std::string& path, const std::string& text) {
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!MakeFolders(folder)) return;
    // Another start may write it at the same time: each writes its own file
    // and the last rename wins, whole.
    const std::string temporary = path + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(reinterpret_cast<std::uintptr_t>(&text)) + ".tmp";
    // O_EXCL refuses a file that already exists instead of writing into it, and 0600 leaves the
    // file to its owner.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // Only a completely written file replaces the cache. After a short write or a failed rename
    // the temporary file is removed and the old cache stays as it was.
    if (done != text.size() || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

// The trees of one root: the root itself, then its folders of the language.
std::vector<std::pair<std::string, bool>> treesOf(const std::string& root, const std::string& language) {
    // For "ja" this may give the root itself, then root/ja/ and root/ja_JP.UTF-8/, the latter two
    // marked as translations. The names are sorted because the first tree with a page wins, and
    // that should not depend on directory order.
    std::vector<std::pair<std::string, bool>> trees = {{root, false}};
    std::vector<std::string> names;
    for (const Listed& entry : listFolder(root)) {
        if (IsLanguageFolder(entry.name, language) && isDirectory(root + entry.name)) names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) trees.push_back({root + name + "/", true});
    return trees;
}

std::vector<std::string> sectionFolders(const std::string& tree) {
    std::vector<std::string> names;
    for (const Listed& entry : listFolder(tree)) {
        // Asks for at least one character after "man", so FindManPages may take the fourth one as
        // the section.
        if (entry.name.size() < 4 || entry.name.compare(0, 3, "man") != 0) continue;
        // Listing usually tells the type already. Only links and entries of unknown type need the
        // stat below; the others that are not folders are dropped without one.
        if (entry.type != DT_DIR && !(entry.type == DT_UNKNOWN || entry.type == DT_LNK)) continue;
        if (entry.type != DT_DIR && !isDirectory(tree + entry.name)) continue;
        names.push_back(entry.name);
    }
    // The order has to be the same in each run, since FindManPages compares the folders with the
    // cached ones position by position.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// Reads a colon-separated path list. An empty part stands for the two default folders: "/a::/b"
// gives /a/, the defaults and /b/, as far as they exist. Parts that are not absolute are ignored.
std::vector<std::string> ManPageRootsFrom(const std::string& list) {
    std::vector<std::string> roots;
    auto add = [&roots](std::string folder) {
        if (folder.empty()) return;
        // The slash is added before the search for duplicates, so "/a" and "/a/" count as one
        // root.
        if (folder.back() != '/') folder += '/';
        if (!isDirectory(folder)) return;
        if (std::find(roots.begin(), roots.end(), folder) == roots.end()) roots.push_back(folder);
    };
    std::size_t start = 0;
    // "<=" lets the empty part after a final colon count, and makes an empty list yield one empty
    // part, hence the defaults.
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
        // The output of manpath ends in a line feed, which would otherwise become part of the last
        // folder's name.
        std::string part = list.substr(start, end - start);
        while (!part.empty() && (part.back() == '\n' || part.back() == '\r' || part.back() == ' ')) part.pop_back();
        if (part.empty()) {
            add("/usr/local/share/man");
            add("/usr/share/man");
        } else if (part.front() == '/') {
            add(part);
        }
        start = end + 1;
    }
    return roots;
}

// Asks manpath first, then the MANPATH variable, then takes the defaults. It starts a process and
// waits for it, so call it where waiting is acceptable.
std::vector<std::string> ManPageRoots() {
    ProcessLimits limits;
    limits.milliseconds = kManpathMilliseconds;
    limits.maxOutput = 64 * 1024;
    const ProcessResult manpath = RunProcess("manpath", {"-q"}, {}, limits);
    if (manpath.exitCode == 0 && !manpath.output.empty()) return ManPageRootsFrom(manpath.output);
    const char* variable = std::getenv("MANPATH");
    if (variable != nullptr && *variable != 0) return ManPageRootsFrom(variable);
    return ManPageRootsFrom("");
}

bool HasManSections(const std::string& root) {
    for (const Listed& entry : listFolder(root)) {
        if (entry.name.size() >= 4 && entry.name.compare(0, 3, "man") == 0 && isDirectory(root + entry.name)) return true;
    }
    // A second look one level down, for a tree that holds only translations, such as ja/man1.
    // Folders starting with "man" were dealt with by the first loop.
    for (const Listed& entry : listFolder(root)) {
        if (entry.name.size() < 2 || entry.name.compare(0, 3, "man") == 0) continue;
        for (const Listed& inner : listFolder(root + entry.name + "/")) {
            if (inner.name.size() >= 4 && inner.name.compare(0, 3, "man") == 0) return true;
        }
    }
    return false;
}

// The first variable that is set and not empty decides: "de_DE.UTF-8" gives "de". For C and POSIX
// the search ends with the default "ja" instead of moving on, so LC_ALL=C with LANG=de_DE gives
// "ja".
std::string ManLanguage() {
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == 0) continue;
        std::string language(value);
        if (language == "C" || language == "POSIX" || language.rfind("C.", 0) == 0) break;
        const std::size_t end = language.find_first_of("_.@");
        if (end != std::string::npos) language.resize(end);
        return language;
    }
    return "ja";
}

// After the language the name must end or go on with "_", "." or "@": for "ja" both "ja" and
// "ja_JP.UTF-8" match, "jam" does not.
bool IsLanguageFolder(const std::string& folder, const std::string& language) {
    if (language.empty() || folder.compare(0, language.size(), language) != 0) return false;
    return folder.size() == language.size() || folder[language.size()] == '_' || folder[language.size()] == '.' ||
           folder[language.size()] == '@';
}

std::string ManNameCacheFile() {
    return MorvexFolder(XdgCacheHome()) + "man-names.cache";
}

// The list of pages written with the cache, for folders that have not
// changed since: "P" lines of name, section, the original's folder index and
// file, the translation's, whether the description is a failure, and the
// description. False when a line is not what it should be.
template <typename PlaceOf>
bool listFromCache(const CacheView& cache, std::size_t places, ManPageList& list, PlaceOf placeOf) {
    list.pages.reserve(cache.pages.size());
    for (std::string_view line : cache.pages) {
        ManPageEntry entry;
        entry.name = nextField(line);
        entry.section = nextField(line);
        // The original comes first, then the translation, each as a folder number and a file. Both
        // fields are taken off before the test for "-", so that the ones behind them stay in step.
        for (const bool translation : {false, true}) {
            const std::string_view folder = nextField(line);
            const std::string_view file = nextField(line);
            if (folder == "-") continue;
            // A negative number becomes a huge one in the cast, so the single comparison below
            // refuses it as well.
            const auto index = static_cast<std::size_t>(number(folder));
            if (index >= places || file.empty()) {
                // Drops the entries made so far, so that the caller can start its walk with an
                // empty list.
                list = ManPageList{};
                return false;
            }
            const auto& place = placeOf(index);
            std::string path = place.folder;
            path += file;
            (translation ? entry.translated : entry.file) = std::move(path);
            (translation ? entry.translatedTree : entry.tree) = place.tree;
        }
        if (entry.name.empty() || entry.section.empty() || (entry.file.empty() && entry.translated.empty())) {
            list = ManPageList{};
            return false;
        }
        // Counted again here, so that the number is the same whether the list comes from the cache
        // or from a walk.
        if (nextField(line) == "1") ++list.failedPages;
        entry.description = line.find('\\') == std::string_view::npos ? std::string(line) : unescape(line);
        list.pages.push_back(std::move(entry));
    }
    return true;
}

ManPageList FindManPages(const std::vector<std::string>& roots, const std::string& language,
                         const std::string& cacheFile, const std::atomic<bool>* stop) {
    // Must live until the end of the function: descriptions of cached pages are views into its
    // bytes.
    CacheView old;
    readCache(cacheFile, old);
    ManPageList list;
    const bool japanese = language == "ja";

    // Every page file found, in walk order.
    struct Folder {
        std::string path;
        std::string tree;
        std::int64_t modified;
        bool translation;
    };
    struct Found {
        std::string name;
        std::string section;
        std::string file;  // its name in the folder
        std::uint32_t folder;
        std::uint64_t inode;
        std::int64_t size;
        std::int64_t modified;
        bool failed;
        std::string_view description;  // escaped, in the cache's bytes or in `read`
        std::uint64_t key = 0;         // the chapter and the first name bytes, lowered: sorts most pairs
    };
    std::vector<Folder> folders;
    std::vector<Found> found;
    std::size_t expected = 1024;
    for (const auto& [name, folder] : old.folders) expected += folder.files.size();
    found.reserve(expected);
    // A deque, because adding at its end does not move the strings already there. In a vector,
    // growth would move them and could leave the views in `found` and `readByTarget` dangling.
    std::deque<std::string> read;  // descriptions read in this walk, escaped
    // Whether the cache must be written again: set by a new or altered folder, by a page that had
    // to be read, and by a folder that is gone.
    bool changed = false;
    std::string cacheText;  // what is written once the list is made
    // Links to one page (fprintf.3.gz → printf.3.gz) are read once a walk.
    std::unordered_map<std::string, std::pair<std::string_view, bool>> readByTarget;

    // The section folders first: when none has changed since the cache was
    // written (the same folders, each with the time it had), the list of
    // pages made then is the list now, and no folder is read.
    struct Place {
        std::string folder;
        std::string tree;
        std::string treeReal;
        bool translation;
        std::int64_t modified;
        char section;
    };
    std::vector<Place> places;
    for (const std::string& root : roots) {
        for (const auto& [tree, translation] : treesOf(root, language)) {
            const std::string treeReal = ManRealPath(tree);
            for (const std::string& sectionFolder : sectionFolders(tree)) {
                const std::string folder = tree + sectionFolder + "/";
                struct stat folderInfo {};
                if (::stat(folder.c_str(), &folderInfo) != 0) continue;
                if (folder.find_first_of("\t\n") != std::string::npos) continue;
                // The character after "man" is the section: '3' for man3 and for man3ssl.
                places.push_back({folder, tree, treeReal, translation, nanoseconds(folderInfo), sectionFolder[3]});
            }
        }
    }
    // Folders are compared in order, so a new, missing or moved one is noticed as well as a new
    // time. The order matters because page lines name folders by number. A cache without page
    // lines cannot take this way.
    bool unchanged = !old.pages.empty() && old.order.size() == places.size();
    for (std::size_t i = 0; unchanged && i < places.size(); ++i)
        unchanged = old.order[i].first == places[i].folder && old.order[i].second == places[i].modified;
    if (unchanged && listFromCache(old, places.size(), list, [&places](std::size_t i) -> const Place& {
            return places[i];
        }))
        return list;

    for (const Place& place : places) {
        {
            {
                // Looked at once per folder. The list returned has no pages yet and the cache is
                // left untouched, so the caller must check the flag itself.
                if (stop != nullptr && *stop) return list;
                const std::string& folder = place.folder;
                const std::string& tree = place.tree;
                const std::string& treeReal = place.treeReal;
                const bool translation = place.translation;
                const auto cachedFolder = old.folders.find(folder);
                const bool known = cachedFolder != old.folders.end();
                const bool folderSame = known && cachedFolder->second.modified == place.modified;
                changed |= !folderSame;
                const auto index = static_cast<std::uint32_t>(folders.size());
                folders.push_back({folder, tree, place.modified, translation});
                const char sectionChar = place.section;
                for (Listed& entry : listFolder(folder)) {
                    std::optional<ManFileName> parsed = ParseManFileName(entry.name, sectionChar);
                    if (!parsed) continue;
                    // Has to come before entry.name is moved into `page` below.
                    const CacheView::File* cached = known ? old.find(cachedFolder->second, entry.name) : nullptr;
                    // Another inode means that the file was replaced under the same name. In a
                    // folder whose time is unchanged, name and inode are enough; otherwise size
                    // and time are compared too.
                    if (cached != nullptr && cached->inode != entry.inode) cached = nullptr;
                    Found page{std::move(parsed->name), std::move(parsed->section), std::move(entry.name), index,
                               entry.inode, 0, 0, false, {}, 0};
                    if (cached != nullptr && !folderSame) {
                        // The folder changed: the file must be the one cached.
                        struct stat info {};
                        if (::stat((folder + page.file).c_str(), &info) != 0 || cached->size != info.st_size ||
                            cached->modified != nanoseconds(info))
                            cached = nullptr;
                    }
                    if (cached != nullptr) {
                        page.size = cached->size;
                        page.modified = cached->modified;
                        page.failed = cached->failed;
                        page.description = cached->description;
                        found.push_back(std::move(page));
                        continue;
                    }
                    changed = true;
                    const std::string path = folder + page.file;
                    struct stat info {};
                    // If stat fails, as for a broken link, size and time stay 0 and the page is
                    // still listed.
                    if (::stat(path.c_str(), &info) == 0) {
                        page.size = info.st_size;
                        page.modified = nanoseconds(info);
                    }
                    const std::string real = ManRealPath(path);
                    // Without a real path there is nothing to share by, and the page is read for
                    // itself.
                    const auto done = real.empty() ? readByTarget.end() : readByTarget.find(real);
                    if (done != readByTarget.end()) {
                        std::tie(page.description, page.failed) = done->second;
                    } else {
                        ++list.readPages;
                        std::string description;
                        // A page that cannot be read becomes an entry with the reason as its
                        // description, so one bad file does not end the walk. The failure is
                        // cached like a description and not tried again while the file stays the
                        // same.
                        try {
                            const ManPageFile text = ResolveManPageReal(path, real, treeReal, kManHeadBytes, true);
                            if (LooksBinary(text.text)) {
                                description = man_reason::Binary();
                                page.failed = true;
                            } else {
                                description = ManDescription(ManTextToUtf8(text.text, japanese && translation));
                            }
                        } catch (const EBookError& failure) {
                            description = failure.reason();
                            page.failed = true;
                        }
                        page.description = read.emplace_back(escape(description));
                        if (!real.empty()) readByTarget[real] = {page.description, page.failed};
                    }
                    found.push_back(std::move(page));
                }
            }
        }
    }
    // The walk visits only folders that exist now. If one of three cached folders is gone and the
    // other two are unchanged, only the count shows it.
    changed |= folders.size() != old.folders.size();

    if (changed && !cacheFile.empty()) {
        // Written in walk order: folder by folder, each in its listing's order
        // (`found` is in that order).
        std::string text = std::string(kCacheHeader) + "\n";
        // One cursor runs through `found` for all folders, which works because the pages of a
        // folder stand together and the folder numbers only rise.
        std::size_t next = 0;
        for (std::uint32_t folder = 0; folder < folders.size(); ++folder) {
            // Folders without pages get their line too, as the comparison at the next start counts
            // every folder.
            text += "D\t" + folders[folder].path + "\t" + std::to_string(folders[folder].modified) + "\n";
            for (; next < found.size() && found[next].folder == folder; ++next) {
                const Found& page = found[next];
                // Such a name would break the line, so the page is left out and read anew in each
                // walk.
                if (page.file.find_first_of("\t\n") != std::string::npos) continue;
                text += "F\t" + page.file + "\t" + std::to_string(page.inode) + "\t" + std::to_string(page.size) +
                        "\t" + std::to_string(page.modified) + "\t" + (page.failed ? "1" : "0") + "\t";
                text += page.description;
                text += '\n';
            }
        }
        cacheText = std::move(text);
    }

    // One entry per name and section: by section (its first character), then
    // name, letter case ignored, then the whole section; the first of the
    // trees in walk order wins, a translation beside the original.
    for (Found& page : found) {
        // Packs eight bytes into one number: ls in section 1 gives 0x316c730000000000. Short names
        // are filled up with zeros, which puts ls before lsattr.
        std::uint64_t key = static_cast<unsigned char>(page.section[0]);
        for (std::size_t i = 0; i < 7; ++i) {
            const auto c = i < page.name.size() ? static_cast<unsigned char>(page.name[i]) : 0;
            key = key << 8 | static_cast<unsigned char>(std::tolower(c));
        }
        page.key = key;
    }
    // Positions are sorted instead of the pages, which is cheaper than moving their strings and
    // keeps walk order available for ties.
    std::vector<std::uint32_t> order(found.size());
    for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&found](std::uint32_t a, std::uint32_t b) {
        const Found& x = found[a];
        const Found& y = found[b];
        if (x.key != y.key) return x.key < y.key;
        // Reached when the keys are equal, as for names that share their first seven letters. The
        // exact comparison after it separates names that differ only in case, so that equal names
        // end up side by side for the grouping below.
        const int byName = ::strcasecmp(x.name.c_str(), y.name.c_str());
        if (byName != 0) return byName < 0;
        if (x.name != y.name) return x.name < y.name;
        if (x.section != y.section) return x.section < y.section;
        // Equal name and section: the earlier page in walk order comes first, which is what lets
        // the first tree win.
        return a < b;
    });
    list.pages.reserve(order.size());
    std::string pageLines;
    bool linesFit = true;
    // Each round takes one run of equal name and section, from i up to j. Later originals and
    // translations in the run are passed over.
    for (std::size_t i = 0; i < order.size();) {
        const Found& first = found[order[i]];
        const Found* original = nullptr;
        const Found* translated = nullptr;
        std::size_t j = i;
        for (; j < order.size(); ++j) {
            const Found& page = found[order[j]];
            if (page.name != first.name || page.section != first.section) break;
            const bool isTranslation = folders[page.folder].translation;
            if (!isTranslation && original == nullptr) original = &page;
            if (isTranslation && translated == nullptr) translated = &page;
        }
        i = j;
        ManPageEntry entry;
        entry.name = first.name;
        entry.section = first.section;
        if (original != nullptr) {
            entry.file = folders[original->folder].path + original->file;
            entry.tree = folders[original->folder].tree;
        }
        if (translated != nullptr) {
            entry.translated = folders[translated->folder].path + translated->file;
            entry.translatedTree = folders[translated->folder].tree;
        }
        // The translation's description, unless it has none or cannot be read
        // and the original can.
        const bool useTranslation =
            translated != nullptr && (original == nullptr || original->failed ||
                                      (!translated->description.empty() && !translated->failed));
        // A run has at least one page, and without an original useTranslation is true, so the
        // pointer followed here is not null.
        const Found& chosen = useTranslation ? *translated : *original;
        entry.description = chosen.description.find('\\') == std::string_view::npos
                                ? std::string(chosen.description)
                                : unescape(chosen.description);
        if (chosen.failed) ++list.failedPages;
        if (changed) {
            // Names stand unescaped in the page lines. A single one with a tab, line feed or
            // backslash makes all page lines be left out; the next start then walks the folders
            // but still uses the "F" lines.
            linesFit = linesFit && entry.name.find_first_of("\t\n\\") == std::string::npos &&
                       (original == nullptr || original->file.find_first_of("\t\n\\") == std::string::npos) &&
                       (translated == nullptr || translated->file.find_first_of("\t\n\\") == std::string::npos);
            // A line looks like "P, printf, 3, 0, printf.3.gz, -, -, 0, description" with tabs for
            // the commas. A missing version is written as two dashes, so the number of fields
            // stays the same.
            pageLines += "P\t" + entry.name + "\t" + entry.section + "\t" +
                         (original ? std::to_string(original->folder) + "\t" + original->file : "-\t-") + "\t" +
                         (translated ? std::to_string(translated->folder) + "\t" + translated->file : "-\t-") +
                         "\t" + (chosen.failed ? "1" : "0") + "\t";
            pageLines += chosen.description;
            pageLines += '\n';
        }
        list.pages.push_back(std::move(entry));
    }
    // The page lines go behind the folder lines, where readCache expects them.
    if (changed && !cacheFile.empty()) writeCache(cacheFile, cacheText + (linesFit ? pageLines : std::string()));
    return list;
}

// Finds one page by testing file names, root by root, in either the original or the translated
// trees. The first file that exists wins, and nothing is returned when there is none.
std::optional<ManPageLocation> LocateManPage(const std::vector<std::string>& roots, const std::string& language,
                                             const std::string& name, const std::string& section, bool translated) {
    // Name and section are put into a path. A slash could lead to another folder, and a zero byte
    // would cut the path short when it is passed on as a C string.
    if (name.empty() || section.empty() || name.find('/') != std::string::npos || name == "." || name == ".." ||
        name.find('\0') != std::string::npos || section.find('/') != std::string::npos)
        return std::nullopt;
    for (const std::string& root : roots) {
        std::vector<std::string> trees;
        for (const auto& [tree, isTranslation] : treesOf(root, language)) {
            if (isTranslation == translated) trees.push_back(tree);
        }
        for (const std::string& tree : trees) {
            // man3/printf.3, and a page of section 3ssl in man3 or man3ssl.
            std::vector<std::string> folders = {tree + "man" + section + "/"};
            // A page of section 3ssl is sought in man3ssl/ first and then in man3/; its file name
            // carries the full section in both, as in NAME.3ssl.gz.
            if (section.size() > 1) folders.push_back(tree + "man" + section.substr(0, 1) + "/");
            for (const std::string& folder : folders) {
                for (const char* suffix : {".gz", "", ".bz2", ".xz"}) {
                    const std::string file = folder + name + "." + section + suffix;
                    struct stat info {};
                    // lstat does not follow links, so a link counts as the page itself and
                    // following it is left to whoever reads the file.
                    if (::lstat(file.c_str(), &info) == 0) return ManPageLocation{file, tree};
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace morvex
