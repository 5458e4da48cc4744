/*
 * Renders a manual page to HTML by running mandoc, keeping the compressed result on disk.
 * RenderManPage derives the entry's name from the page's identity, tries that entry, and otherwise
 * runs mandoc, checks how the process ended, adds cross-reference links and stores the HTML.
 * Trouble with the cache is no error: a failed read leads to a new rendering and a failed write
 * leaves the page uncached, while trouble with mandoc is thrown as EBookError. The write counter
 * is shared by the threads of the process and decides when the folder is pruned, oldest file time
 * first.
 */
#include "ManPageRenderer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>
#include <optional>

#include "BookErrors.h"
#include "BookInput.h"
#include "ManPageText.h"
#include "ManProcess.h"
#include "XdgDirs.h"

namespace morvex {
namespace {

// Changed whenever the rendering changes, so that old cache entries are not
// taken for new ones.
constexpr char kCacheMagic[8] = {'M', 'V', 'M', 'A', 'N', '0', '2', '\n'};

std::uint64_t fnv1a(std::string_view text, std::uint64_t hash = 1469598103934665603ull) {
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// The name is a hash of the path, the file's identity and the mandoc path, so an edited page gets
// a new entry and its old one stays until pruning. The NULs keep neighbouring fields from running
// together. `folder` must end in a slash, since the name is simply appended.
std::string cacheFileOf(const ManPageFile& page, const std::string& mandoc, const std::string& folder) {
    const ManFileIdentity& id = page.identity;
    const std::string key = page.path + '\0' + std::to_string(id.device) + ':' + std::to_string(id.inode) + ':' +
                            std::to_string(id.size) + ':' + std::to_string(id.modified) + '\0' + mandoc;
    char name[40];
    std::snprintf(name, sizeof name, "%016llx.html.z", static_cast<unsigned long long>(fnv1a(key)));
    return folder + name;
}

std::optional<std::string> readCached(const std::string& file) {
    // A page read is a page used: its time keeps it in the cache.
    ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
    std::string stored;
    try {
        stored = ReadBookFile(file, 64u << 20);
    } catch (const EMorvexError&) {
        return std::nullopt;
    }
    // An entry with another magic counts as a miss but is not deleted; the new rendering has the
    // same name and replaces it.
    if (stored.size() < sizeof kCacheMagic || stored.compare(0, sizeof kCacheMagic, kCacheMagic, sizeof kCacheMagic) != 0)
        return std::nullopt;
    try {
        return InflateBounded(file, std::string_view(stored).substr(sizeof kCacheMagic), 64u << 20);
    } catch (const EMorvexError&) {
        ::unlink(file.c_str());  // damaged: made anew
        return std::nullopt;
    }
}

// The cache keeps the pages read lately: the full-text index renders every
// page once, and a cache of all of them would be a hundred megabytes.
constexpr std::size_t kMaxCachedPages = 4000;
std::atomic<unsigned> writes{0};

void prune(const std::string& folder) {
    std::vector<std::pair<std::int64_t, std::string>> files;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.size() < 7 || name.compare(name.size() - 7, 7, ".html.z") != 0) continue;
        struct stat info {};
        if (::stat((folder + name).c_str(), &info) == 0)
            files.push_back({static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec, name});
    }
    ::closedir(dir);
    if (files.size() <= kMaxCachedPages) return;
    std::sort(files.begin(), files.end());
    // Cuts down to three quarters of the limit so that the next writes don't prune again at once:
    // 4001 files lose 1001 and 3000 remain.
    const std::size_t remove = files.size() - kMaxCachedPages * 3 / 4;
    for (std::size_t i = 0; i < remove; ++i) ::unlink((folder + files[i].second).c_str());
}

void writeCached(const std::string& folder, const std::string& file, const std::string& html) {
    if (!MakeFolders(folder)) return;
    uLongf size = ::compressBound(static_cast<uLong>(html.size()));
    std::string packed(sizeof kCacheMagic + size, '\0');
    std::copy(kCacheMagic, kCacheMagic + sizeof kCacheMagic, packed.begin());
    if (::compress2(reinterpret_cast<Bytef*>(packed.data() + sizeof kCacheMagic), &size,
                    reinterpret_cast<const Bytef*>(html.data()), static_cast<uLong>(html.size()), 1) != Z_OK)
        return;
    packed.resize(sizeof kCacheMagic + size);
    // The process id plus the address of a live local differ between writers running at the same
    // time, so two threads storing one page do not share a temporary file.
    const std::string temporary = file + "." + std::to_string(::getpid()) + "." +
                                  std::to_string(reinterpret_cast<std::uintptr_t>(&packed)) + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < packed.size()) {
        const ssize_t n = ::write(fd, packed.data() + done, packed.size() - done);
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // The rename puts a complete file in place in one step, so a reader does not meet a
    // half-written entry; a short write or failed rename removes the temporary.
    if (done != packed.size() || ::rename(temporary.c_str(), file.c_str()) != 0) ::unlink(temporary.c_str());
    // Pruning costs a stat per entry, so it is done on one write in 256; a failed rename counts
    // too, but not the early returns above.
    if (++writes % 256 == 0) prune(folder);
}

std::string firstLine(const std::string& text) {
    std::string line = text.substr(0, text.find('\n'));
    if (line.size() > 300) line.resize(300);
    return line;
}

}  // namespace

std::string ManMandocMissing() {
    return "マニュアルページを表示するには mandoc が必要です。Debian パッケージ mandoc をインストールしてください "
           "(sudo apt install mandoc)";
}

std::string RenderManPage(const ManPageFile& page, const std::string& text, const std::string& tree,
                          const ManRenderOptions& options) {
    const std::string mandoc = FindProgram(options.mandoc);
    // This comes before the cache lookup, so even a page already cached needs mandoc installed;
    // its resolved path is part of the key.
    if (mandoc.empty()) throw EBookError(page.path, ManMandocMissing());
    const std::string folder =
        options.cacheFolder.empty() ? MorvexFolder(XdgCacheHome()) + "man/" : options.cacheFolder;
    const std::string cached = cacheFileOf(page, mandoc, folder);
    if (options.useCache) {
        if (std::optional<std::string> html = readCached(cached)) return std::move(*html);
    }
    ProcessLimits limits;
    limits.milliseconds = options.milliseconds;
    const ProcessResult run = RunProcess(mandoc, {"-T", "html", "-O", "fragment,man=man:%N(%S)", "-K", "utf-8"},
                                         text, limits, tree);
    if (!run.started) throw EBookError(page.path, "mandoc を実行できません: " + run.failure);
    if (run.timedOut)
        throw EBookError(page.path, "mandoc が " + std::to_string(options.milliseconds / 1000) +
                                        " 秒以内に終わらなかったため、中止しました");
    if (run.tooLarge) throw EBookError(page.path, "mandoc の出力が大きすぎます");
    // mandoc exits with 2 or 3 for warnings and errors in a page it still
    // renders; 4 and above, or nothing at all, is a page it could not.
    if (run.exitCode < 0 || run.exitCode >= 4 || run.output.find_first_not_of(" \n") == std::string::npos) {
        std::string reason = "mandoc が変換できませんでした";
        if (run.exitCode < 0) reason += " (異常終了)";
        const std::string detail = firstLine(run.errors);
        if (!detail.empty()) reason += ": " + detail;
        throw EBookError(page.path, reason);
    }
    // Links are added before storing, so a cached page comes back with them. A change in
    // LinkManReferences therefore needs a new kCacheMagic.
    std::string html = LinkManReferences(run.output);
    if (options.useCache) writeCached(folder, cached, html);
    return html;
}

}  // namespace morvex
