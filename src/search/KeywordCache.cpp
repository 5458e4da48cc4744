#include "KeywordCache.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <cstring>
#include <vector>

#include "XdgDirs.h"

namespace morvex {
namespace {

// Version 02: stamps with the identity of the files a site was read from.
constexpr char kMagic[8] = {'M', 'V', 'X', 'K', 'W', 'C', '0', '2'};
constexpr char kSuffix[] = ".idx";
constexpr std::uint32_t kMaxPath = 1 << 16;
// The keyword block's own header, which its checksum leaves out; and how
// much of a block is read at a time (a multiple of 32, within the
// processor's second-level cache).
constexpr std::uint64_t kBlockHeader = 64;
constexpr std::uint64_t kReadPart = 256 << 10;

struct FileHeader {
    char magic[8];
    std::uint64_t size;
    std::int64_t mtimeNs;
    std::uint64_t identity;
    std::uint32_t pathLength;
    std::uint32_t reserved;
};
static_assert(sizeof(FileHeader) == 40);

void Mix(std::uint64_t& hash, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        hash ^= (value >> (8 * i)) & 0xff;
        hash *= 1099511628211ull;
    }
}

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

bool Matches(const FileHeader& header, const std::string& path, const SiteStamp& stamp) {
    return path == stamp.path && header.size == stamp.size && header.mtimeNs == stamp.mtimeNs &&
           header.identity == stamp.identity;
}

// Writes header, path and body to a temporary file beside `file`, then renames it.
bool WriteWhole(const std::string& file, const SiteStamp& stamp, std::string_view body) {
    std::string temporary = file + ".XXXXXX";
    Descriptor d(::mkstemp(temporary.data()));
    if (d.fd < 0) return false;
    FileHeader header{};
    std::memcpy(header.magic, kMagic, sizeof kMagic);
    header.size = stamp.size;
    header.mtimeNs = stamp.mtimeNs;
    header.identity = stamp.identity;
    header.pathLength = std::uint32_t(stamp.path.size());
    std::string path = stamp.path;
    path.resize(PaddedPath(path.size()), '\0');
    const bool written = WriteFully(d.fd, &header, sizeof header) &&
                         WriteFully(d.fd, path.data(), path.size()) &&
                         WriteFully(d.fd, body.data(), body.size());
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

std::optional<SiteStamp> SiteStamp::Of(const std::string& path) {
    return Of(path, {path});
}

std::optional<SiteStamp> SiteStamp::Of(const std::string& path, const std::vector<std::string>& sources) {
    SiteStamp stamp{path, 0, 0, 14695981039346656037ull};
    for (const std::string& source : sources) {
        struct stat st {};
        if (::stat(source.c_str(), &st) != 0) return std::nullopt;
        const std::int64_t mtime = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        stamp.size += std::uint64_t(st.st_size);
        stamp.mtimeNs = std::max(stamp.mtimeNs, mtime);
        // The change time too, which no one sets by hand: a file made anew
        // may get the inode of the one it replaced, and its size and time.
        const std::int64_t ctime = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
        for (const std::uint64_t value : {std::uint64_t(st.st_dev), std::uint64_t(st.st_ino),
                                          std::uint64_t(st.st_size), std::uint64_t(mtime), std::uint64_t(ctime)})
            Mix(stamp.identity, value);
    }
    return stamp;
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
    if (!Matches(header, path, stamp)) return nullptr;
    const std::uint64_t at = sizeof header + PaddedPath(header.pathLength);
    const std::uint64_t bytes = std::uint64_t(st.st_size) > at ? std::uint64_t(st.st_size) - at : 0;
    std::shared_ptr<const SiteKeywords> keywords;
    if (bytes % 8 == 0 && bytes > kBlockHeader) {
        KeywordBlock block = NewKeywordBlock(bytes);
        // Read a part at a time and checksummed while it is in the cache:
        // read whole, the block was gone from it before the checksum came to
        // it, and going through memory twice cost more than the reading.
        char* into = reinterpret_cast<char*>(block.get());
        KeywordChecksum checksum;
        bool read = block != nullptr;
        for (std::uint64_t done = 0; read && done < bytes;) {
            const std::uint64_t part = std::min<std::uint64_t>(kReadPart, bytes - done);
            read = ReadFully(d.fd, into + done, part, off_t(at + done));
            const std::uint64_t from = std::max<std::uint64_t>(done, kBlockHeader);
            if (read) checksum.Add(into + from, done + part - from);
            done += part;
        }
        const std::uint32_t sum = checksum.Value();
        if (read) keywords = SiteKeywords::FromBlock(std::move(block), bytes, &sum);
    }
    if (!keywords) ::unlink(file.c_str());
    return keywords;
}

bool KeywordCache::Write(const SiteStamp& stamp, const SiteKeywords& keywords) const {
    if (stamp.path.size() > kMaxPath || !MakeFolders(folder_)) return false;
    return WriteWhole(FileFor(stamp.path), stamp, keywords.Bytes());
}

void KeywordCache::Prune(const std::vector<std::string>& listed) const {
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
        if (d.fd >= 0 && ReadHeader(d.fd, header, path) &&
            (SiteStamp::Of(path) || std::find(listed.begin(), listed.end(), path) != listed.end()))
            continue;
        gone.push_back(file);
    }
    ::closedir(dir);
    for (const std::string& file : gone) ::unlink(file.c_str());
}

}  // namespace morvex
