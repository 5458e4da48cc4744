#include "SiteList.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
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

// Read this much at a time: a NUL ends the text, so the rest of a file that
// is a short text followed by zeros (a sparse file of a gigabyte, say) is
// never read, and the memory for it is never touched.
constexpr std::size_t kReadChunk = std::size_t(4) << 20;

// Reads a regular file up to its first NUL. Anything else (a folder, a FIFO, a
// device) is refused before a single byte is read, so that a FIFO named *.lst
// never blocks. The buffer is sized from the file once; only the pages that
// are read into are ever touched.
BigText readRegularFile(const std::string& path) {
    FileDescriptor file;
    file.fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (file.fd < 0) throw EFOpenError(path);
    struct stat info {};
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) throw EFOpenError(path);
    if (static_cast<std::uint64_t>(info.st_size) >= kMaxSiteListBytes) throw EFOpenError(path);

    BigText bytes;
    bytes.resize(static_cast<std::size_t>(info.st_size));  // not zeroed, see BigAllocator
    std::size_t filled = 0;
    bool ended = false;
    while (!ended && filled < bytes.size()) {
        const std::size_t want = std::min(kReadChunk, bytes.size() - filled);
        const ssize_t n = ::read(file.fd, bytes.data() + filled, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFOpenError(path);
        if (n == 0) break;
        ended = std::memchr(bytes.data() + filled, '\0', static_cast<std::size_t>(n)) != nullptr;
        filled += static_cast<std::size_t>(n);
    }
    bytes.resize(filled);
    // A file that grew while it was read goes on in a small buffer: growing
    // the big one just to find its end would copy it whole.
    while (!ended) {
        char more[65536];
        const ssize_t n = ::read(file.fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFOpenError(path);
        if (n == 0) break;
        if (bytes.size() + static_cast<std::size_t>(n) >= kMaxSiteListBytes) throw EFOpenError(path);
        bytes.append(std::string_view(more, static_cast<std::size_t>(n)));
        ended = std::memchr(more, '\0', static_cast<std::size_t>(n)) != nullptr;
    }
    return bytes;
}

SiteListText splitText(BigText bytes) try {
    // The text ends at its first NUL; what a large file held after it is
    // given back rather than kept for as long as the site is shown.
    // (An empty text may have no buffer at all, which memchr may not be given.)
    if (const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size())) {
        bytes.resize(static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data()));
        if (bytes.capacity() > 2 * bytes.size() + (std::size_t(1) << 20)) bytes.shrink_to_fit();
    }
    SiteListText site;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    std::size_t lineFeeds = 0;
    for (const char* p = begin;
         p != end && (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(end - p)))); ++p)
        ++lineFeeds;
    site.lines.reserve(lineFeeds + 1);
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
    site.text = std::make_shared<const BigText>(std::move(bytes));
    return site;
} catch (const std::bad_alloc&) {
    // A file of many short lines needs several times its size for them.
    throw EOutOfResources();
}

}  // namespace

SiteListText SplitSiteList(std::string bytes) {
    return splitText(BigText(bytes.data(), bytes.size()));
}

SiteListText ReadSiteList(const std::string& path) { return splitText(readRegularFile(path)); }

}  // namespace morvex
