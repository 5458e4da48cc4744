#include "BookPaths.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <set>
#include <vector>

#include "CommandLine.h"

namespace morvex {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c; }


// A scheme is letters first, then letters, digits, "+", "-" or ".", then ":".
bool hasScheme(std::string_view link) {
    if (link.empty() || !((link[0] | 0x20) >= 'a' && (link[0] | 0x20) <= 'z')) return false;
    for (std::size_t i = 1; i < link.size(); ++i) {
        const char c = link[i];
        if (c == ':') return true;
        const bool letter = (c | 0x20) >= 'a' && (c | 0x20) <= 'z';
        if (!letter && !(c >= '0' && c <= '9') && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

// A path step as a browser sees it: "%2e" is a ".", in either case.
std::string decodedDots(std::string_view step) {
    std::string out;
    for (std::size_t i = 0; i < step.size(); ++i) {
        if (step[i] == '%' && i + 2 < step.size() && step[i + 1] == '2' && (step[i + 2] | 0x20) == 'e') {
            out += '.';
            i += 2;
        } else {
            out += step[i];
        }
    }
    return out;
}

// Appends the steps of `path` to `steps`; false when ".." climbs above them.
bool addSteps(std::string_view path, std::vector<std::string_view>& steps, bool mayClimb) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view step = path.substr(start, end - start);
        const std::string plain = step.find('%') == std::string_view::npos ? std::string() : decodedDots(step);
        const std::string_view seen = plain.empty() ? step : std::string_view(plain);
        if (seen == "..") {
            if (steps.empty()) {
                if (!mayClimb) return false;
            } else {
                steps.pop_back();
            }
        } else if (!seen.empty() && seen != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    return true;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// A "%" that starts no escape ("100%.html") is written "%25": the window
// reads the base and the path as one address, and one stray "%" would make
// it take every "%" of the address, the base's included, as a plain "%".
void escapeStrayPercents(std::string& path) {
    for (std::size_t i = path.find('%'); i != std::string::npos; i = path.find('%', i + 1)) {
        if (i + 2 < path.size() && isHex(path[i + 1]) && isHex(path[i + 2])) continue;
        path.insert(i + 1, "25");
    }
}

// Most links of a book are plain relative paths ("en/cpp/vector.html#x"):
// printable ASCII, no scheme, no leading "/", no "\\", no empty, "." or ".."
// step, no "%", no space. Those are already what ResolveBookPath would make
// of them.
bool isPlainRelative(std::string_view link) {
    if (link.empty() || link[0] == '/' || link[0] == '?' || link[0] == '#') return false;
    std::size_t stepStart = 0;
    for (std::size_t i = 0; i <= link.size(); ++i) {
        const char c = i < link.size() ? link[i] : '/';
        if (c == '?' || c == '#') {
            // A "%" after it may need escaping; the rest is kept as it is.
            const std::string_view step = link.substr(stepStart, i - stepStart);
            return step != "." && step != ".." && link.find('%', i) == std::string_view::npos;
        }
        const auto b = static_cast<unsigned char>(c);
        if (c == '\\' || c == '%' || c == ':' || b <= 0x20 || b >= 0x7F) return false;
        if (c == '/') {
            const std::string_view step = link.substr(stepStart, i - stepStart);
            if (step.empty() ? i < link.size() : (step == "." || step == "..")) return false;
            stepStart = i + 1;
        }
    }
    return true;
}

// Where the path of a link ends: at its "?query" or "#fragment", else at its
// end. A loop of its own: find_first_of calls memchr for every byte.
std::size_t pathEnd(std::string_view link) {
    std::size_t i = 0;
    while (i < link.size() && link[i] != '?' && link[i] != '#') ++i;
    return i;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    return (c | 0x20) - 'a' + 10;
}

// Every "%XX" decoded, once; a "%" that starts no escape stays as it is.
std::string decodeOnce(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && isHex(text[i + 1]) && isHex(text[i + 2])) {
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// After one decoding, an escape that a second one would make a dot, a
// separator, a NUL, a "%" or the lead of an overlong form: the mark of a link
// made to slip past a check that decodes once ("%252e%252e%252f").
bool hidesAnEscape(std::string_view decoded) {
    for (std::size_t i = decoded.find('%'); i != std::string_view::npos; i = decoded.find('%', i + 1)) {
        if (i + 2 >= decoded.size() || !isHex(decoded[i + 1]) || !isHex(decoded[i + 2])) continue;
        switch (hexValue(decoded[i + 1]) * 16 + hexValue(decoded[i + 2])) {
            case 0x00: case 0x25: case 0x2E: case 0x2F: case 0x5C: case 0xC0: case 0xC1:
                return true;
            default:
                break;
        }
    }
    return false;
}

// The steps of a decoded path, "." and empty steps left out and ".." taking
// the step before it; false when ".." climbs above the top and `mayClimb`
// is off (with it on the top stays, as in a browser).
bool splitSteps(std::string_view path, std::vector<std::string_view>& steps, bool mayClimb) {
    std::size_t start = 0;
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view step = path.substr(start, end - start);
        if (step == "..") {
            if (!steps.empty()) steps.pop_back();
            else if (!mayClimb) return false;
        } else if (!step.empty() && step != ".") {
            steps.push_back(step);
        }
        start = end + 1;
    }
    return true;
}

// A decoded step as it follows a base address: one decoding gives it back.
void appendStep(std::string& out, std::string_view step, bool first) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (const char c : step) {
        const auto b = static_cast<unsigned char>(c);
        if (c == '%' || c == '?' || c == '#' || b <= 0x20 || b == 0x7F || (first && c == ':')) {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        } else {
            out += c;
        }
    }
}

bool startsWithIgnoringCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EndsWithIgnoringCase(text.substr(0, prefix.size()), prefix);
}

std::string realPath(const std::string& path) {
    char* real = ::realpath(path.c_str(), nullptr);
    if (real == nullptr) return {};
    std::string out(real);
    std::free(real);
    return out;
}

}  // namespace

bool EndsWithIgnoringCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        if (upper(tail[i]) != upper(suffix[i])) return false;
    }
    return true;
}

std::optional<BookLink> ResolveBookPath(std::string_view link, std::string_view root) {
    if (isPlainRelative(link)) return BookLink{std::string(link), std::string(link.substr(0, pathEnd(link)))};
    std::string_view rest = link;
    std::string_view suffix;  // "?query#fragment", kept as it is
    if (const std::size_t mark = rest.find_first_of("?#"); mark != std::string_view::npos) {
        suffix = rest.substr(mark);
        rest = rest.substr(0, mark);
    }
    // Only in the path, as in a browser: a query or fragment keeps its "\\".
    std::string raw(rest);
    for (char& c : raw) {
        if (c == '\\') c = '/';
    }
    std::string_view path = raw;
    if (hasScheme(path)) {
        // A local file address is a path like any other; every other scheme
        // leaves the book.
        if (!startsWithIgnoringCase(path, "file://")) return std::nullopt;
        path.remove_prefix(7);
        if (path.empty() || path[0] != '/') return std::nullopt;
    }
    std::string decoded = decodeOnce(path);
    if (decoded.find('\0') != std::string::npos || !IsValidUtf8(decoded) || hidesAnEscape(decoded))
        return std::nullopt;
    for (char& c : decoded) {
        if (c == '\\') c = '/';
    }
    std::vector<std::string_view> steps;
    if (!decoded.empty() && decoded[0] == '/' && root != "/") {
        // An absolute path counts only when it lies under the root.
        std::vector<std::string_view> rootSteps;
        std::vector<std::string_view> linkSteps;
        splitSteps(root, rootSteps, true);
        splitSteps(decoded, linkSteps, true);
        if (linkSteps.size() < rootSteps.size()) return std::nullopt;
        for (std::size_t i = 0; i < rootSteps.size(); ++i) {
            if (linkSteps[i] != rootSteps[i]) return std::nullopt;
        }
        steps.assign(linkSteps.begin() + std::ptrdiff_t(rootSteps.size()), linkSteps.end());
    } else if (!splitSteps(decoded, steps, false)) {
        return std::nullopt;
    }
    BookLink out;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        if (i > 0) {
            out.path += '/';
            out.file += '/';
        }
        appendStep(out.path, steps[i], i == 0);
        out.file.append(steps[i]);
    }
    // "dir/" stays a folder address.
    if (!steps.empty() && !decoded.empty() && decoded.back() == '/') {
        out.path += '/';
        out.file += '/';
    }
    std::string tail(suffix);
    escapeStrayPercents(tail);
    out.path += tail;
    return out;
}

std::optional<std::string> ResolveBookLink(std::string_view link, std::string_view root) {
    std::optional<BookLink> resolved = ResolveBookPath(link, root);
    if (!resolved) return std::nullopt;
    return std::move(resolved->path);
}

BookFolderCache::Links BookFolderCache::Find(const std::string& folder, const struct stat& now) const {
    const std::lock_guard lock(mutex_);
    const auto found = listings_.find(folder);
    if (found == listings_.end()) return nullptr;
    const Listing& listing = found->second;
    const bool same = listing.inode == now.st_ino &&
                      listing.modified == std::int64_t(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec &&
                      listing.changed == std::int64_t(now.st_ctim.tv_sec) * 1000000000 + now.st_ctim.tv_nsec;
    if (!same) return nullptr;
    return listing.links;
}

void BookFolderCache::Store(const std::string& folder, const struct stat& now, Links links) {
    // A folder changed within the last seconds may change again within the
    // same tick of the file system's clock, its times staying the same: it
    // is listed again next time rather than trusted.
    const std::time_t changed = std::max(now.st_mtim.tv_sec, now.st_ctim.tv_sec);
    if (clock_() - changed < 2) return;
    const std::lock_guard lock(mutex_);
    listings_[folder] = Listing{now.st_ino, std::int64_t(now.st_mtim.tv_sec) * 1000000000 + now.st_mtim.tv_nsec,
                                std::int64_t(now.st_ctim.tv_sec) * 1000000000 + now.st_ctim.tv_nsec,
                                std::move(links)};
}

BookFolder::BookFolder(std::string root, BookFolderCache* cache) : root_(std::move(root)), cache_(cache) {
    if (root_.empty() || root_.back() != '/') root_ += '/';
    realRoot_ = realPath(root_);
    if (!realRoot_.empty() && realRoot_.back() != '/') realRoot_ += '/';
}

bool BookFolder::under(const std::string& real) const {
    if (realRoot_.empty()) return false;
    return real.compare(0, realRoot_.size(), realRoot_) == 0 ||
           real == std::string_view(realRoot_).substr(0, realRoot_.size() - 1);
}

void BookFolder::list(Folder& folder) const {
    struct stat now {};
    if (::stat(folder.real.c_str(), &now) != 0 || !S_ISDIR(now.st_mode)) return;  // not there (yet): holds nothing
    if (cache_ != nullptr) {
        if (BookFolderCache::Links known = cache_->Find(folder.real, now)) {
            folder.listed = true;
            folder.links = std::move(known);
            return;
        }
    }
    DIR* dir = ::opendir(folder.real.c_str());
    if (dir == nullptr) return;
    folder.listed = true;
    auto links = std::make_shared<BookNames>();
    while (const dirent* entry = ::readdir(dir)) {
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::lstat((folder.real + entry->d_name).c_str(), &info) == 0 && S_ISLNK(info.st_mode)) type = DT_LNK;
        }
        if (type == DT_LNK) links->insert(entry->d_name);
    }
    ::closedir(dir);
    folder.links = std::move(links);
    if (cache_ != nullptr) cache_->Store(folder.real, now, folder.links);
}

const BookFolder::Folder& BookFolder::folder(std::string_view relative) {
    if (const auto known = folders_.find(relative); known != folders_.end()) return known->second;
    Folder found;
    if (relative.empty()) {
        // A root that is not there holds nothing, and so nothing outside.
        found.inside = true;
        found.real = realRoot_;
        if (!realRoot_.empty()) list(found);
    } else {
        // Known from the folder above, which was listed: a step that is no
        // link is where it says, so only links cost a look at the disk.
        const std::size_t cut = relative.rfind('/', relative.size() - 2);
        const std::string_view parent = cut == std::string_view::npos ? std::string_view() : relative.substr(0, cut + 1);
        const std::string_view name = relative.substr(parent.size(), relative.size() - parent.size() - 1);
        const Folder& above = folder(parent);
        if (!above.inside) {
            found.inside = false;
        } else if (!above.listed) {
            found.inside = true;  // below a folder that is not there
        } else if (above.isLink(name)) {
            const std::string real = realPath(above.real + std::string(name));
            found.inside = !real.empty() && under(real + "/");
            found.real = real + "/";
            if (found.inside) list(found);
        } else {
            found.inside = true;
            found.real = above.real + std::string(name) + "/";
            list(found);
        }
    }
    return folders_.emplace(std::string(relative), std::move(found)).first->second;
}

bool BookFolder::Contains(std::string_view file) {
    const std::size_t slash = file.rfind('/');
    const std::string_view relative = slash == std::string_view::npos ? std::string_view() : file.substr(0, slash + 1);
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    if (last_ == nullptr || relative != lastRelative_) {
        last_ = &folder(relative);  // (the map's elements stay where they are)
        lastRelative_.assign(relative);
    }
    const Folder& where = *last_;
    if (!where.inside) return false;
    if (name.empty() || !where.isLink(name)) return true;
    // A link is followed to its end; one that leads nowhere is refused.
    const std::string real = realPath(where.real + std::string(name));
    return !real.empty() && under(real);
}

BookLinkResolver::BookLinkResolver(std::string root, bool onDisk, BookFolderCache* cache) : root_(std::move(root)) {
    if (onDisk) folder_ = std::make_unique<BookFolder>(root_, cache);
}

std::optional<std::string> BookLinkResolver::operator()(std::string_view link) {
    std::optional<std::string> path = Uncounted(link);
    if (!path) ++outside_;
    return path;
}

std::optional<std::string> BookLinkResolver::Uncounted(std::string_view link) {
    // Most links need neither decoding nor a copy to be looked up.
    if (isPlainRelative(link)) {
        if (folder_ && !folder_->Contains(link.substr(0, pathEnd(link)))) return std::nullopt;
        return std::string(link);
    }
    std::optional<BookLink> resolved = ResolveBookPath(link, root_);
    if (!resolved || (folder_ && !folder_->Contains(resolved->file))) return std::nullopt;
    return std::move(resolved->path);
}

bool RealPathIsInside(const std::string& path, const std::string& folder) {
    const std::string real = realPath(path);
    std::string top = realPath(folder);
    if (real.empty() || top.empty()) return false;
    if (real == top) return true;
    if (top.back() != '/') top += '/';
    return real.compare(0, top.size(), top) == 0;
}

std::string PercentEncodeSegment(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        const bool plain = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') ||
                           std::string_view("-._~!$&'()*+,;=:@").find(c) != std::string_view::npos;
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[b >> 4];
            out += kHex[b & 15];
        }
    }
    return out;
}

std::string FileFolderUrl(std::string_view folder) {
    std::string url = "file://";
    std::vector<std::string_view> steps;
    addSteps(folder, steps, true);
    for (const std::string_view step : steps) {
        url += '/';
        url += PercentEncodeSegment(step);
    }
    url += '/';
    return url;
}

std::string FolderOf(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return "./";
    return std::string(path.substr(0, slash + 1));
}

std::string NormalFolder(std::string_view folder) {
    std::vector<std::string_view> steps;
    addSteps(folder, steps, true);
    std::string out = (!folder.empty() && folder[0] == '/') ? "/" : "";
    for (const std::string_view step : steps) {
        out.append(step);
        out += '/';
    }
    return out.empty() ? "./" : out;
}

namespace {

bool IsHtmlName(std::string_view name) {
    return EndsWithIgnoringCase(name, ".html") || EndsWithIgnoringCase(name, ".htm");
}

}  // namespace

std::vector<std::string> BookFolderPages(const std::string& root, std::size_t limit) {
    std::vector<std::string> pages;
    char* real = ::realpath(root.c_str(), nullptr);
    if (real == nullptr) return pages;
    const std::string realRoot = NormalFolder(real);
    std::free(real);
    const std::string base = FileFolderUrl(root);
    // (relative folder with "/", or "") to walk; folders already walked by
    // device and inode.
    std::vector<std::string> pending{std::string()};
    std::set<std::pair<dev_t, ino_t>> walked;
    std::size_t visited = 0;
    while (!pending.empty() && pages.size() < limit) {
        const std::string relative = std::move(pending.back());
        pending.pop_back();
        const std::string folder = NormalFolder(root) + relative;
        struct stat self {};
        if (::stat(folder.c_str(), &self) != 0 || !walked.insert({self.st_dev, self.st_ino}).second) continue;
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) continue;
        std::vector<std::string> names;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name == "." || name == "..") continue;
            names.emplace_back(name);
        }
        ::closedir(dir);
        std::sort(names.begin(), names.end());
        std::vector<std::string> folders;
        for (const std::string& name : names) {
            if (++visited > limit * 4 || pages.size() >= limit) break;
            const std::string path = folder + name;
            struct stat st {};
            if (::lstat(path.c_str(), &st) != 0) continue;
            if (S_ISLNK(st.st_mode)) {
                // Followed only into the book.
                if (!RealPathIsInside(path, realRoot) || ::stat(path.c_str(), &st) != 0) continue;
            }
            if (S_ISDIR(st.st_mode)) {
                folders.push_back(relative + name + "/");
            } else if (S_ISREG(st.st_mode) && IsHtmlName(name)) {
                std::string url = base;
                for (std::size_t start = 0; start < relative.size();) {
                    const std::size_t slash = relative.find('/', start);
                    url += PercentEncodeSegment(std::string_view(relative).substr(start, slash - start)) + "/";
                    start = slash + 1;
                }
                pages.push_back(url + PercentEncodeSegment(name));
            }
        }
        // Walked in name order: the last pushed is taken first.
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
    }
    return pages;
}

}  // namespace morvex
