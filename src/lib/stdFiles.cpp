#include "stdFiles.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace morvex {
namespace {

std::string upperAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

bool endsWithIgnoringCase(std::string_view name, std::string_view suffix) {
    return name.size() >= suffix.size() &&
           upperAscii(name.substr(name.size() - suffix.size())) == upperAscii(suffix);
}

struct DirCloser {
    void operator()(DIR* d) const { ::closedir(d); }
};

bool excluded(const std::string& folder, const dirent& entry, int attributes) {
    if (!(attributes & faHidden) && entry.d_name[0] == '.') return true;
    if (attributes & faDirectory) return false;
    bool isFolder = entry.d_type == DT_DIR;
    if (entry.d_type == DT_UNKNOWN) {
        struct stat info {};
        isFolder = ::stat((folder + entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return isFolder;
}

}  // namespace

bool FindFilesToList(const std::string& pattern, int attributes, std::vector<std::string>& list) {
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? "./" : pattern.substr(0, slash + 1);
    std::string_view namePattern(pattern);
    namePattern.remove_prefix(slash == std::string::npos ? 0 : slash + 1);
    if (!namePattern.empty() && namePattern.front() == '*') namePattern.remove_prefix(1);

    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return false;
    // Pairs of (sort key, name): Linux hands entries out in no useful order, so
    // they are sorted by the upper-cased name, as users of the catalog expect.
    std::vector<std::pair<std::string, std::string>> found;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name(entry->d_name);
        if (name == "." || name == "..") continue;
        if (!endsWithIgnoringCase(name, namePattern)) continue;
        if (excluded(folder, *entry, attributes)) continue;
        found.emplace_back(upperAscii(name), std::string(name));
    }
    std::sort(found.begin(), found.end());
    for (auto& item : found) list.push_back(std::move(item.second));
    return !found.empty();
}

std::string ProgramFilePath() {
    std::string path(4096, '\0');
    for (;;) {
        const ssize_t n = ::readlink("/proc/self/exe", path.data(), path.size());
        if (n < 0) return {};
        if (static_cast<std::size_t>(n) < path.size()) {
            path.resize(static_cast<std::size_t>(n));
            return path;
        }
        path.resize(path.size() * 2);
    }
}

}  // namespace morvex
