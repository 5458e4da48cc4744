#include "stdFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <memory>
#include <string_view>

#include "Errors.h"

namespace morvex {
namespace {

// Site list files of 4 GiB or more are refused, here as when a site is read.
constexpr std::uint64_t kMaxTextFileBytes = std::numeric_limits<std::uint32_t>::max();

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

namespace morvex {

std::string ReadFirstLine(const std::string& path) {
    // O_NONBLOCK: a FIFO opens at once instead of waiting for a writer; it is
    // then refused by fstat before anything is read. A socket cannot be opened
    // at all (ENXIO), which is reported as access denied like other non-files.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw EInOutError(errno == ENXIO ? EACCES : errno);
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat info {};
    if (::fstat(fd, &info) != 0) throw EInOutError(errno);
    if (!S_ISREG(info.st_mode)) throw EInOutError(S_ISDIR(info.st_mode) ? EISDIR : EACCES);
    if (static_cast<std::uint64_t>(info.st_size) >= kMaxTextFileBytes) throw EInOutError(EFBIG);

    std::string line;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EInOutError(errno);
        }
        if (n == 0) return line;
        for (ssize_t i = 0; i < n; ++i) {
            // Ctrl-Z marks the end of a text file, as it always has for this
            // reader; a NUL ends the caption.
            const char c = chunk[i];
            if (c == '\n' || c == '\x1a' || c == '\0') return line;
            if (c == '\r') continue;
            line.push_back(c);
            if (c == '|') return line;
        }
    }
}

}  // namespace morvex
