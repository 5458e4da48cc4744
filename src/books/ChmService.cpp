/*
 * Answers requests about CHM books inside the helper process. ChmHelperMain confines the process,
 * then ServeChmRequests reads length-prefixed frames from one descriptor, hands each payload to
 * ChmService::Handle and writes the answer back on the same descriptor. Handle decodes the
 * request, gets the book through open, which keeps a short list of opened archives, and encodes
 * the result. Requests are handled one at a time, so answers leave in the order of the requests.
 */
#include "ChmService.h"

#include <malloc.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include "BookErrors.h"
#include "ChmHelperWire.h"
#include "ChmSandbox.h"

namespace morvex {
namespace {

constexpr std::size_t kOpenBooks = 4;

// A file replaced by renaming gets another inode, and one rewritten in place another size or time;
// the string then differs and open drops the old archive. This runs on every request for a book
// and throws when the file is gone.
std::string identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) throw EBookError(path, book_reason::Unreadable(errno));
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) + ":" +
           std::to_string(info.st_ctim.tv_sec) + "." + std::to_string(info.st_ctim.tv_nsec);
}

std::string describe(const ChmArchive& archive) {
    const ChmArchive::System system = archive.ReadSystem();
    // The order of the fields is part of the protocol: four texts, the locale, the number of
    // files, then that many names. The other side must read them in the same order.
    chm_wire::Writer answer(chm_wire::kDone);
    answer.Text(system.contentsFile).Text(system.indexFile).Text(system.defaultTopic).Text(system.title);
    answer.Number(system.locale);
    const std::vector<std::string> files = archive.TopFiles();
    answer.Number(files.size());
    for (const std::string& file : files) answer.Text(file);
    return answer.Payload();
}

// False means that the other side closed or an error came before size bytes were there; a call
// broken off by a signal is repeated. A size of 0 succeeds without a read.
bool readAll(int fd, char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, data + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t put = ::write(fd, data + done, size - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// Processor time so far, in whole seconds, rounded up.
rlim_t cpuSecondsUsed() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    // The microseconds are dropped and one second is added: 2.7 s of user and 1.1 s of system time
    // give 2 + 1 + 1 = 4.
    return static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
}

}  // namespace

ChmArchive& ChmService::open(const std::string& path) {
    // Taken before the archive is opened: if the file changes in between, the stored identity is
    // the old one and the next request opens the book again.
    const std::string identity = identityOf(path);
    for (auto it = books_.begin(); it != books_.end(); ++it) {
        if (it->path != path) continue;
        if (it->identity == identity) {
            books_.splice(books_.begin(), books_, it);
            return *books_.front().archive;
        }
        // Erasing invalidates the iterator, so the loop must end here; a path has at most one
        // entry, so nothing is missed.
        books_.erase(it);
        break;
    }
    auto archive = std::make_unique<ChmArchive>(path, checks_);
    books_.push_front(OpenBook{path, identity, std::move(archive)});
    // A fifth book pushes out the least recently used one. The returned reference holds only until
    // a later request evicts or replaces its book.
    if (books_.size() > kOpenBooks) books_.pop_back();
    return *books_.front().archive;
}

std::string ChmService::Handle(std::string_view request) {
    chm_wire::Reader in(request);
    const char kind = in.Kind();
    std::string path;
    try {
        if (kind == chm_wire::kProbe)
            return chm_wire::Writer(chm_wire::kDone).Text(confinement_ + ChmNetworkProbe()).Payload();
        path = in.Text();
        if (kind == chm_wire::kDescribe && in.ok()) {
            return describe(open(path));
        }
        if (kind == chm_wire::kRead) {
            const std::string object = in.Text();
            const std::uint64_t limit = in.Number();
            if (in.ok()) {
                const std::optional<std::string> bytes = open(path).Read(object, limit);
                if (!bytes) return chm_wire::Writer(chm_wire::kNothing).Payload();
                return chm_wire::Writer(chm_wire::kDone).Text(*bytes).Payload();
            }
        }
        // Reached by an unknown kind and by known ones whose fields did not decode.
        return chm_wire::Writer(chm_wire::kRefused).Text("CHM の補助プロセスへの要求が正しくありません").Payload();
    } catch (const EBookError& failure) {
        return chm_wire::Writer(chm_wire::kRefused).Text(failure.reason()).Payload();
    } catch (const std::bad_alloc&) {
        // Dropping the open books gives their memory back, so that later requests have room; each
        // book is then opened anew when asked for.
        books_.clear();
        return chm_wire::Writer(chm_wire::kRefused).Text("CHM ファイルを読むためのメモリーが足りません").Payload();
    }
}

int ServeChmRequests(int fd, ChmService& service, unsigned cpuSeconds) {
    struct rlimit cpu {};
    ::getrlimit(RLIMIT_CPU, &cpu);
    for (;;) {
        unsigned char head[4];
        if (!readAll(fd, reinterpret_cast<char*>(head), sizeof head)) return 0;  // the program has gone
        // Little-endian: 00 01 00 00 is 256. The top byte is widened first, because shifting it by
        // 24 as an int could reach the sign bit.
        const std::uint64_t size = head[0] | (head[1] << 8) | (head[2] << 16) | (std::uint64_t(head[3]) << 24);
        if (size > chm_wire::kMaxFrameBytes) return 1;
        std::string request(static_cast<std::size_t>(size), '\0');
        if (!readAll(fd, request.data(), request.size())) return 0;
        // A request that keeps the processor longer than any real book needs
        // (a decoder caught in a loop) ends the process: SIGXCPU.
        struct rlimit bound = cpu;
        // The limit counts the time of the whole process, so it is moved before each request: with
        // 4 seconds used and 30 allowed, the soft limit becomes 34. The hard limit stays as it
        // was, which leaves room to raise the soft one again.
        bound.rlim_cur = cpuSecondsUsed() + cpuSeconds;
        // setrlimit refuses a soft limit above the hard one.
        if (cpu.rlim_max != RLIM_INFINITY && bound.rlim_cur > cpu.rlim_max) bound.rlim_cur = cpu.rlim_max;
        ::setrlimit(RLIMIT_CPU, &bound);
        const std::string answer = service.Handle(request);
        const std::uint64_t length = answer.size();
        const char frame[4] = {static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
                               static_cast<char>((length >> 16) & 0xff), static_cast<char>((length >> 24) & 0xff)};
        if (!writeAll(fd, frame, sizeof frame) || !writeAll(fd, answer.data(), answer.size())) return 0;
    }
}

int ChmHelperMain(int argc, char** argv, ChmArchive::Checks checks) {
    if (argc != 2 || std::strcmp(argv[1], "--serve") != 0) {
        std::fputs("morvex-chm-reader: MorvexViewer が CHM ファイルを読むために起動する補助プログラムです\n", stderr);
        return 2;
    }
    // Nothing of the program's but the socket: no window, no database.
    ::syscall(SYS_close_range, 3u, ~0u, 0u);
    // Pages are read into fresh buffers of their size: kept by malloc rather
    // than mapped and unmapped for each, which cost milliseconds a page.
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 128 << 20);
    ChmService service(checks);
    // A page is at most 256 MiB and is copied once into its answer.
    service.SetConfinement(ConfineChmHelper(1ull << 30));
    return ServeChmRequests(0, service, 30);
}

}  // namespace morvex
