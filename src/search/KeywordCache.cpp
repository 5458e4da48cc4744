#include "KeywordCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <cstring>
#include <vector>

#include "XdgDirs.h"

namespace morvex {
namespace {

constexpr char kMagic[8] = {'M', 'V', 'X', 'K', 'W', 'C', '0', '1'};
constexpr char kSuffix[] = ".idx";
constexpr std::uint32_t kMaxPath = 1 << 16;

struct FileHeader {
    char magic[8];
    std::uint64_t size;
    std::int64_t mtimeNs;
    std::uint32_t pathLength;
    std::uint32_t reserved;
};
static_assert(sizeof(FileHeader) == 32);

std::uint64_t PaddedPath(std::uint64_t length) {
    return (length + 7) & ~std::uint64_t(7);
}

// Closes the descriptor however the reading ends.
struct Descriptor {
    int fd;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

bool ReadFully(int fd, void* into, std::size_t size, off_t at) {
    auto* p = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, p, size, at);
        if (n <= 0) return false;
        p += n;
        at += n;
        size -= std::size_t(n);
    }
    return true;
}

bool WriteFully(int fd, const void* from, std::size_t size) {
    const auto* p = static_cast<const char*>(from);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n <= 0) return false;
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

// The header and the site path of a cache file; false when it is not one.
bool ReadHeader(int fd, FileHeader& header, std::string& path) {
    if (!ReadFully(fd, &header, sizeof header, 0)) return false;
    if (std::memcmp(header.magic, kMagic, sizeof kMagic) != 0 || header.pathLength > kMaxPath)
        return false;
    path.resize(header.pathLength);
    return ReadFully(fd, path.data(), path.size(), sizeof header);
}

}  // namespace

std::optional<SiteStamp> SiteStamp::Of(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return SiteStamp{path, std::uint64_t(st.st_size),
                     std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
}

KeywordCache::KeywordCache(std::string folder) : folder_(std::move(folder)) {
    if (!folder_.empty() && folder_.back() != '/') folder_ += '/';
}

std::string KeywordCache::DefaultFolder() {
    return MorvexFolder(XdgCacheHome()) + "keywords/";
}

std::string KeywordCache::FileFor(const std::string& sitePath) const {
    // FNV-1a: stable across runs and builds, which std::hash need not be.
    std::uint64_t hash = 14695981039346656037ull;
    for (const char c : sitePath) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return folder_ + name + kSuffix;
}

std::shared_ptr<const SiteKeywords> KeywordCache::Read(const SiteStamp& stamp) const {
    const std::string file = FileFor(stamp.path);
    Descriptor d(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    if (d.fd < 0) return nullptr;
    struct stat st {};
    FileHeader header{};
    std::string path;
    if (::fstat(d.fd, &st) != 0 || !S_ISREG(st.st_mode) || !ReadHeader(d.fd, header, path)) {
        ::unlink(file.c_str());
        return nullptr;
    }
    // Another site with the same hash, or an older version of this one: not
    // broken, just not this one's.
    if (path != stamp.path || header.size != stamp.size || header.mtimeNs != stamp.mtimeNs)
        return nullptr;
    const std::uint64_t at = sizeof header + PaddedPath(header.pathLength);
    const std::uint64_t bytes = std::uint64_t(st.st_size) > at ? std::uint64_t(st.st_size) - at : 0;
    std::shared_ptr<const SiteKeywords> keywords;
    if (bytes % 8 == 0 && bytes > 0) {
        std::unique_ptr<std::uint64_t[]> block(new (std::nothrow) std::uint64_t[bytes / 8]);
        if (block && ReadFully(d.fd, block.get(), bytes, off_t(at)))
            keywords = SiteKeywords::FromBlock(std::move(block), bytes);
    }
    if (!keywords) ::unlink(file.c_str());
    return keywords;
}

bool KeywordCache::Write(const SiteStamp& stamp, const SiteKeywords& keywords) const {
    if (stamp.path.size() > kMaxPath || !MakeFolders(folder_)) return false;
    const std::string file = FileFor(stamp.path);
    std::string temporary = file + ".XXXXXX";
    Descriptor d(::mkstemp(temporary.data()));
    if (d.fd < 0) return false;
    FileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.size = stamp.size;
    header.mtimeNs = stamp.mtimeNs;
    header.pathLength = std::uint32_t(stamp.path.size());
    std::string path = stamp.path;
    path.resize(PaddedPath(path.size()), '\0');
    const std::string_view block = keywords.Bytes();
    const bool written = WriteFully(d.fd, &header, sizeof header) &&
                         WriteFully(d.fd, path.data(), path.size()) &&
                         WriteFully(d.fd, block.data(), block.size());
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

void KeywordCache::Prune() const {
    DIR* dir = ::opendir(folder_.c_str());
    if (!dir) return;
    std::vector<std::string> gone;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(std::string(kSuffix) + ".") != std::string::npos) {
            // Half of a file that a program ended while writing.
            struct stat st {};
            if (::stat((folder_ + name).c_str(), &st) == 0 && st.st_mtime + 3600 < ::time(nullptr))
                gone.push_back(folder_ + name);
            continue;
        }
        if (name.size() <= sizeof kSuffix || !name.ends_with(kSuffix)) continue;
        const std::string file = folder_ + name;
        Descriptor d(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        FileHeader header{};
        std::string path;
        if (d.fd >= 0 && ReadHeader(d.fd, header, path) && SiteStamp::Of(path)) continue;
        gone.push_back(file);
    }
    ::closedir(dir);
    for (const std::string& file : gone) ::unlink(file.c_str());
}

}  // namespace morvex
