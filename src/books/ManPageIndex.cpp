#include "ManPageIndex.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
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

constexpr char kCacheHeader[] = "morvex-man-names\t1";
constexpr int kManpathMilliseconds = 2000;

std::int64_t nanoseconds(const struct stat& info) {
    return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

struct Listed {
    std::string name;
    ino_t inode;
    unsigned char type;
};

std::vector<Listed> listFolder(const std::string& folder) {
    std::vector<Listed> entries;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return entries;
    while (const dirent* entry = ::readdir(dir)) {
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

std::vector<std::string_view> fields(std::string_view line) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = line.find('\t', start);
        parts.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return parts;
}

struct CachedFile {
    std::uint64_t inode = 0;
    std::int64_t size = 0;
    std::int64_t modified = 0;
    std::string description;
    bool failed = false;
};

struct CachedFolder {
    std::int64_t modified = 0;
    std::unordered_map<std::string, CachedFile> files;
};

using Cache = std::unordered_map<std::string, CachedFolder>;

long long number(std::string_view text) {
    long long value = 0;
    bool negative = !text.empty() && text[0] == '-';
    for (const char c : text.substr(negative ? 1 : 0)) {
        if (c < '0' || c > '9') return 0;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

Cache readCache(const std::string& path) {
    Cache cache;
    if (path.empty()) return cache;
    std::string text;
    try {
        text = ReadManFile(path, 256u << 20);
    } catch (const EMorvexError&) {
        return cache;
    }
    std::string_view rest(text);
    std::size_t end = rest.find('\n');
    if (end == std::string_view::npos || rest.substr(0, end) != kCacheHeader) return cache;
    rest.remove_prefix(end + 1);
    CachedFolder* folder = nullptr;
    while (!rest.empty()) {
        end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const std::vector<std::string_view> parts = fields(line);
        if (parts[0] == "D" && parts.size() == 3) {
            folder = &cache[unescape(parts[1])];
            folder->modified = number(parts[2]);
        } else if (parts[0] == "F" && parts.size() == 7 && folder != nullptr) {
            CachedFile& file = folder->files[unescape(parts[1])];
            file.inode = static_cast<std::uint64_t>(number(parts[2]));
            file.size = number(parts[3]);
            file.modified = number(parts[4]);
            file.failed = parts[5] == "1";
            file.description = unescape(parts[6]);
        }
    }
    return cache;
}

void writeCache(const std::string& path, const Cache& cache) {
    if (path.empty()) return;
    const std::string folder = path.substr(0, path.rfind('/') + 1);
    if (!MakeFolders(folder)) return;
    std::string text = std::string(kCacheHeader) + "\n";
    std::map<std::string, const CachedFolder*> sorted;
    for (const auto& [name, entry] : cache) sorted[name] = &entry;
    for (const auto& [name, entry] : sorted) {
        text += "D\t" + escape(name) + "\t" + std::to_string(entry->modified) + "\n";
        for (const auto& [file, cached] : entry->files) {
            text += "F\t" + escape(file) + "\t" + std::to_string(cached.inode) + "\t" + std::to_string(cached.size) +
                    "\t" + std::to_string(cached.modified) + "\t" + (cached.failed ? "1" : "0") + "\t" +
                    escape(cached.description) + "\n";
        }
    }
    // Another start may write it at the same time: each writes its own file
    // and the last rename wins, whole.
    const std::string temporary = path + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(reinterpret_cast<std::uintptr_t>(&text)) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done != text.size() || ::rename(temporary.c_str(), path.c_str()) != 0) ::unlink(temporary.c_str());
}

struct Key {
    std::string name;
    std::string section;
    bool operator<(const Key& other) const {
        if (section[0] != other.section[0]) return section[0] < other.section[0];
        const int byName = ::strcasecmp(name.c_str(), other.name.c_str());
        if (byName != 0) return byName < 0;
        if (name != other.name) return name < other.name;
        return section < other.section;
    }
};

// The trees of one root: the root itself, then its folders of the language.
std::vector<std::pair<std::string, bool>> treesOf(const std::string& root, const std::string& language) {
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
        if (entry.name.size() < 4 || entry.name.compare(0, 3, "man") != 0) continue;
        if (entry.type != DT_DIR && !(entry.type == DT_UNKNOWN || entry.type == DT_LNK)) continue;
        if (entry.type != DT_DIR && !isDirectory(tree + entry.name)) continue;
        names.push_back(entry.name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::vector<std::string> ManPageRootsFrom(const std::string& list) {
    std::vector<std::string> roots;
    auto add = [&roots](std::string folder) {
        if (folder.empty()) return;
        if (folder.back() != '/') folder += '/';
        if (!isDirectory(folder)) return;
        if (std::find(roots.begin(), roots.end(), folder) == roots.end()) roots.push_back(folder);
    };
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(':', start);
        if (end == std::string::npos) end = list.size();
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
    for (const Listed& entry : listFolder(root)) {
        if (entry.name.size() < 2 || entry.name.compare(0, 3, "man") == 0) continue;
        for (const Listed& inner : listFolder(root + entry.name + "/")) {
            if (inner.name.size() >= 4 && inner.name.compare(0, 3, "man") == 0) return true;
        }
    }
    return false;
}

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

bool IsLanguageFolder(const std::string& folder, const std::string& language) {
    if (language.empty() || folder.compare(0, language.size(), language) != 0) return false;
    return folder.size() == language.size() || folder[language.size()] == '_' || folder[language.size()] == '.' ||
           folder[language.size()] == '@';
}

std::string ManNameCacheFile() {
    return MorvexFolder(XdgCacheHome()) + "man-names.cache";
}

ManPageList FindManPages(const std::vector<std::string>& roots, const std::string& language,
                         const std::string& cacheFile, const std::atomic<bool>* stop) {
    const Cache old = readCache(cacheFile);
    Cache fresh;
    bool changed = false;
    ManPageList list;
    std::map<Key, ManPageEntry> pages;
    // Each page's description in both languages: (text, whether it is the
    // reason the page cannot be read).
    struct Descriptions {
        std::pair<std::string, bool> original;
        std::pair<std::string, bool> translated;
    };
    std::map<Key, Descriptions> descriptions;
    // Links to one page (fprintf.3.gz → printf.3.gz) are read once a walk.
    std::unordered_map<std::string, std::pair<std::string, bool>> readByTarget;
    const bool japanese = language == "ja";

    for (const std::string& root : roots) {
        for (const auto& [tree, translation] : treesOf(root, language)) {
            const std::string treeReal = ManRealPath(tree);
            for (const std::string& sectionFolder : sectionFolders(tree)) {
                if (stop != nullptr && *stop) return list;
                const std::string folder = tree + sectionFolder + "/";
                struct stat folderInfo {};
                if (::stat(folder.c_str(), &folderInfo) != 0) continue;
                const auto cachedFolder = old.find(folder);
                const bool folderSame =
                    cachedFolder != old.end() && cachedFolder->second.modified == nanoseconds(folderInfo);
                CachedFolder& record = fresh[folder];
                record.modified = nanoseconds(folderInfo);
                const char sectionChar = sectionFolder[3];
                for (const Listed& entry : listFolder(folder)) {
                    std::optional<ManFileName> parsed = ParseManFileName(entry.name, sectionChar);
                    if (!parsed) continue;
                    const CachedFile* cached = nullptr;
                    if (cachedFolder != old.end()) {
                        const auto found = cachedFolder->second.files.find(entry.name);
                        if (found != cachedFolder->second.files.end() && found->second.inode == entry.inode)
                            cached = &found->second;
                    }
                    const std::string path = folder + entry.name;
                    CachedFile now;
                    if (cached != nullptr && folderSame) {
                        now = *cached;
                    } else {
                        struct stat info {};
                        const bool known = ::stat(path.c_str(), &info) == 0;
                        if (cached != nullptr && known && cached->size == info.st_size &&
                            cached->modified == nanoseconds(info)) {
                            now = *cached;
                        } else {
                            changed = true;
                            now.inode = entry.inode;
                            now.size = known ? info.st_size : 0;
                            now.modified = known ? nanoseconds(info) : 0;
                            const std::string real = ManRealPath(path);
                            const auto done = real.empty() ? readByTarget.end() : readByTarget.find(real);
                            if (done != readByTarget.end()) {
                                std::tie(now.description, now.failed) = done->second;
                            } else {
                                ++list.readPages;
                                try {
                                    const ManPageFile page =
                                        ResolveManPageReal(path, real, treeReal, kManHeadBytes, true);
                                    if (LooksBinary(page.text)) {
                                        now.description = man_reason::Binary();
                                        now.failed = true;
                                    } else {
                                        now.description = ManDescription(ManTextToUtf8(page.text, japanese));
                                    }
                                } catch (const EBookError& failure) {
                                    now.description = failure.reason();
                                    now.failed = true;
                                }
                                if (!real.empty()) readByTarget[real] = {now.description, now.failed};
                            }
                        }
                    }
                    const Key key{parsed->name, parsed->section};
                    ManPageEntry& page = pages[key];
                    if (page.name.empty()) {
                        page.name = std::move(parsed->name);
                        page.section = std::move(parsed->section);
                    }
                    Descriptions& texts = descriptions[key];
                    if (!translation && page.file.empty()) {
                        page.file = path;
                        page.tree = tree;
                        texts.original = {now.description, now.failed};
                    } else if (translation && page.translated.empty()) {
                        page.translated = path;
                        page.translatedTree = tree;
                        texts.translated = {now.description, now.failed};
                    }
                    record.files.emplace(entry.name, std::move(now));
                }
            }
        }
    }
    if (changed || old.size() != fresh.size()) writeCache(cacheFile, fresh);
    list.pages.reserve(pages.size());
    for (auto& [key, page] : pages) {
        // The translation's description, unless it has none or cannot be read
        // and the original can.
        const Descriptions& texts = descriptions[key];
        const bool useTranslation = !page.translated.empty() &&
                                    (page.file.empty() || (!texts.translated.first.empty() && !texts.translated.second) ||
                                     texts.original.second);
        const auto& chosen = useTranslation ? texts.translated : texts.original;
        page.description = chosen.first;
        if (chosen.second) ++list.failedPages;
        list.pages.push_back(std::move(page));
    }
    return list;
}

std::optional<ManPageLocation> LocateManPage(const std::vector<std::string>& roots, const std::string& language,
                                             const std::string& name, const std::string& section, bool translated) {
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
            if (section.size() > 1) folders.push_back(tree + "man" + section.substr(0, 1) + "/");
            for (const std::string& folder : folders) {
                for (const char* suffix : {".gz", "", ".bz2", ".xz"}) {
                    const std::string file = folder + name + "." + section + suffix;
                    struct stat info {};
                    if (::lstat(file.c_str(), &info) == 0) return ManPageLocation{file, tree};
                }
            }
        }
    }
    return std::nullopt;
}

}  // namespace morvex
