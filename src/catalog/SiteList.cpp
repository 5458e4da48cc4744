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
#include "SiteListScan.h"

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

// Ends the text at `size`, giving back what a large buffer held after it
// rather than keeping it for as long as the site is shown.
void endText(BigText& bytes, std::size_t size) {
    bytes.resize(size);
    if (bytes.capacity() > 2 * bytes.size() + (std::size_t(1) << 20)) bytes.shrink_to_fit();
}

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
        // Looked for while the chunk is still in the caches.
        const void* nul = std::memchr(bytes.data() + filled, '\0', static_cast<std::size_t>(n));
        ended = nul != nullptr;
        filled = ended ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data())
                       : filled + static_cast<std::size_t>(n);
    }
    endText(bytes, filled);
    // A file that grew while it was read goes on in a small buffer: growing
    // the big one just to find its end would copy it whole.
    while (!ended) {
        char more[65536];
        const ssize_t n = ::read(file.fd, more, sizeof more);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw EFOpenError(path);
        if (n == 0) break;
        const void* nul = std::memchr(more, '\0', static_cast<std::size_t>(n));
        ended = nul != nullptr;
        const std::size_t text = ended ? static_cast<std::size_t>(static_cast<const char*>(nul) - more)
                                       : static_cast<std::size_t>(n);
        if (bytes.size() + text >= kMaxSiteListBytes) throw EFOpenError(path);
        bytes.append(std::string_view(more, text));
    }
    return bytes;
}

// Finds the header of a text that ends at its first NUL.
SiteListText splitText(BigText bytes) try {
    if (bytes.empty()) throw EStringListError(0);
    SiteListText site;
    const char* const begin = bytes.data();
    const char* const end = begin + bytes.size();
    const char* const headerEnd = site_scan::LineEnd(begin, end);
    site.headerLine = {0, static_cast<std::uint32_t>(headerEnd - begin)};
    site.bodyOffset = static_cast<std::uint32_t>(site_scan::NextLine(headerEnd, end) - begin);
    site.text = std::make_shared<const BigText>(std::move(bytes));
    return site;
} catch (const std::bad_alloc&) {
    throw EOutOfResources();
}

}  // namespace

SiteListText SplitSiteList(std::string bytes) {
    // (An empty text may have no buffer at all, which memchr may not be given.)
    const void* nul = bytes.empty() ? nullptr : std::memchr(bytes.data(), '\0', bytes.size());
    const std::size_t size = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - bytes.data())
                                 : bytes.size();
    return splitText(BigText(bytes.data(), size));
}

SiteListText ReadSiteList(const std::string& path) {
    BigText bytes;
    try {
        bytes = readRegularFile(path);
    } catch (const std::bad_alloc&) {
        throw EOutOfResources();
    }
    return splitText(std::move(bytes));
}

std::vector<std::string_view> SiteListText::Lines() const {
    std::vector<std::string_view> lines;
    const char* const begin = text->data();
    const char* const end = begin + text->size();
    for (const char* p = begin; p < end;) {
        const char* const lineEnd = site_scan::LineEnd(p, end);
        lines.emplace_back(p, static_cast<std::size_t>(lineEnd - p));
        p = site_scan::NextLine(lineEnd, end);
    }
    return lines;
}

}  // namespace morvex
