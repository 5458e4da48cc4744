#include "SiteList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include "Errors.h"
#include "Outline.h"

namespace morvex {
namespace {

struct FileDescriptor {
    int fd = -1;
    ~FileDescriptor() {
        if (fd >= 0) ::close(fd);
    }
};

constexpr std::uint64_t kMaxSiteListBytes = std::numeric_limits<std::uint32_t>::max();

// Reads a regular file whole. Anything else (a folder, a FIFO, a device) is
// refused before a single byte is read, so that a FIFO named *.lst never blocks.
std::string readRegularFile(const std::string& path) {
    FileDescriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) throw EFOpenError(path);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) throw EFOpenError(path);
    if (static_cast<std::uint64_t>(info.st_size) >= kMaxSiteListBytes) throw EFOpenError(path);

    std::string bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size()) {
            // Usually the end of the file. Growing the buffer just to find that
            // out would copy the whole file, so look with a small buffer first.
            char more[65536];
            const ssize_t n = ::read(file.fd, more, sizeof more);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) throw EFOpenError(path);
            if (n == 0) break;
            if (bytes.size() + static_cast<std::size_t>(n) >= kMaxSiteListBytes) throw EFOpenError(path);
            bytes.append(more, static_cast<std::size_t>(n));
            filled = bytes.size();
            continue;
        }
        const ssize_t n = ::read(file.fd, bytes.data() + filled, bytes.size() - filled);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw EFOpenError(path);
        }
        if (n == 0) break;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    return bytes;
}

}  // namespace

SiteListText SplitSiteList(std::string bytes) try {
    // The text ends at its first NUL.
    if (const void* nul = std::memchr(bytes.data(), '\0', bytes.size())) {
        bytes.resize(static_cast<const char*>(nul) - bytes.data());
    }
    SiteListText site;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* p = begin;
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        site.lines.push_back(
            {static_cast<std::uint32_t>(p - begin), static_cast<std::uint32_t>(q - p)});
        if (q < end && *q == '\r') ++q;
        if (q < end && *q == '\n') ++q;
        p = q;
    }
    if (site.lines.empty()) throw EStringListError(0);
    site.text = std::make_shared<const std::string>(std::move(bytes));
    return site;
} catch (const std::bad_alloc&) {
    // A file of many short lines needs several times its size for them.
    throw EOutOfResources();
}

SiteListText ReadSiteList(const std::string& path) { return SplitSiteList(readRegularFile(path)); }

}  // namespace morvex
