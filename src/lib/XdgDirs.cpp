/*
 * Finds the user's base folders from the environment, with fallbacks under the home folder, and
 * creates folders on demand. Paths pass through withSlash or are literals that already end in a
 * slash, so callers can append a name directly.
 */
#include "XdgDirs.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace morvex {
namespace {

// Reduces trailing slashes to one: "/a//" becomes "/a/", while "/" stays as it is.
std::string withSlash(std::string folder) {
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    if (folder != "/") folder += '/';
    return folder;
}

// The rules ignore relative paths in these variables.
std::string absoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || value[0] != '/') return {};
    return withSlash(value);
}

// HomeFolder already ends in a slash, so underHome must not start with one.
std::string homeOr(const char* name, const char* underHome) {
    std::string folder = absoluteFromEnvironment(name);
    if (!folder.empty()) return folder;
    return withSlash(HomeFolder() + underHome);
}

}  // namespace

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return withSlash(home);
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return withSlash(entry->pw_dir);
    return "/";
}

std::string XdgConfigHome() { return homeOr("XDG_CONFIG_HOME", ".config"); }
std::string XdgStateHome() { return homeOr("XDG_STATE_HOME", ".local/state"); }
std::string XdgCacheHome() { return homeOr("XDG_CACHE_HOME", ".cache"); }
std::string XdgDataHome() { return homeOr("XDG_DATA_HOME", ".local/share"); }

std::vector<std::string> XdgDataDirs() {
    std::vector<std::string> folders;
    const char* value = std::getenv("XDG_DATA_DIRS");
    std::string list = value != nullptr ? value : "";
    std::size_t start = 0;
    // An item without a following colon ends at the end of the list. "/a:b:/c/" yields "/a/" and
    // "/c/"; the relative "b" is dropped.
    while (start <= list.size()) {
        const std::size_t end = std::min(list.find(':', start), list.size());
        const std::string item = list.substr(start, end - start);
        if (!item.empty() && item[0] == '/') folders.push_back(withSlash(item));
        start = end + 1;
    }
    if (folders.empty()) folders = {"/usr/local/share/", "/usr/share/"};
    return folders;
}

std::string MorvexFolder(const std::string& base) { return base + "morvexviewer/"; }

// Works upwards by recursion until a folder exists, then creates downwards. With only "/a/"
// present, "/a/b/c/" first makes "/a/b/" and then itself.
bool MakeFolders(const std::string& folder) {
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return S_ISDIR(info.st_mode);
    std::string parent = folder;
    while (!parent.empty() && parent.back() == '/') parent.pop_back();
    const std::size_t slash = parent.rfind('/');
    if (slash != std::string::npos && slash > 0 && !MakeFolders(parent.substr(0, slash + 1))) return false;
    // EEXIST can mean that another process made the folder since the first stat, so it is no
    // failure yet; the second stat tells a folder from a file of that name.
    if (::mkdir(folder.c_str(), 0700) == 0 || errno == EEXIST) {
        return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
    }
    return false;
}

}  // namespace morvex
