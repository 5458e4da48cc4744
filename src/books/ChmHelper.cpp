/*
 * Carries requests about CHM files to child processes and brings their answers back. Describe,
 * Read and Probe each build a payload and a callback that parses the answer; exchange borrows a
 * helper through acquire, sends the frame and runs the callback before release makes the helper
 * idle again. mutex_ guards idle_, running_ and refused_, and freed_ wakes callers waiting for a
 * slot. running_ counts idle, busy and starting helpers alike, so every slot taken must be given
 * back through release, with null when its helper is gone.
 */
#include "ChmHelper.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "BookErrors.h"
#include "ChmHelperWire.h"
#include "stdFiles.h"

extern char** environ;

namespace morvex {
namespace {

// Device, inode, size and modification time together, so a file edited or replaced at the same
// path normally gets a different string. When stat fails the result is empty, and two failures
// compare equal.
std::string identityOf(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return {};
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino) + ":" + std::to_string(info.st_size) +
           ":" + std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec);
}

const char* const kBadAnswer = "CHM の補助プロセスの答えが正しくありません";

std::string cannotStart(const std::string& program, int error) {
    return "CHM ファイルを読む補助プログラム " + program + " を起動できません (" + std::strerror(error) + ")";
}

}  // namespace

// One helper process and the program's end of its socket pair.
class ChmHelperPool::Process {
public:
    // Died also covers socket errors and an answer whose length is over the frame limit, not just
    // a helper that has exited.
    enum class Outcome { Answered, Died, TimedOut, Stopped };

    // Failures come back as null with `failure` filled in, which lets acquire give up its slot
    // before it throws.
    static std::unique_ptr<Process> Start(const std::string& program, std::string& failure) {
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) {
            failure = cannotStart(program, errno);
            return nullptr;
        }
        // Room for a whole page in the socket, so that the helper writes its
        // answer in one go instead of waiting to be scheduled again for each
        // part (the system caps it, at 416 KiB by default).
        const int room = 4 << 20;
        ::setsockopt(pair[1], SOL_SOCKET, SO_SNDBUF, &room, sizeof room);
        ::setsockopt(pair[0], SOL_SOCKET, SO_RCVBUF, &room, sizeof room);
        // The helper gets its socket end as descriptor 0, and its standard output goes to
        // /dev/null. dup2 clears close-on-exec on the copy, while the original pair closes at
        // exec, so helpers do not hold each other's sockets open.
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, pair[1], 0);
        ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        // What glibc says of a heap it finds broken is the helper's; the
        // program reports the book instead.
        const char* debug = std::getenv("MORVEX_DEBUG");
        if (debug == nullptr || std::strcmp(debug, "1") != 0)
            ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawnattr_t attributes;
        ::posix_spawnattr_init(&attributes);
        // Blocked and ignored signals are inherited through exec, so the mask is emptied and these
        // signals get their default action back. End depends on this for SIGXCPU, which could not
        // end a helper that ignored it.
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int signal : {SIGPIPE, SIGXCPU, SIGTERM, SIGHUP, SIGINT}) sigaddset(&defaults, signal);
        ::posix_spawnattr_setsigmask(&attributes, &none);
        ::posix_spawnattr_setsigdefault(&attributes, &defaults);
        ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        char* argv[] = {const_cast<char*>("morvex-chm-reader"), const_cast<char*>("--serve"), nullptr};
        pid_t pid = -1;
        // posix_spawn returns its error number instead of setting errno. The program's copy of
        // pair[1] is closed afterwards in either case; while it stayed open, recv would not see
        // the end of the stream when the helper dies.
        const int error = ::posix_spawn(&pid, program.c_str(), &actions, &attributes, argv, environ);
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
        ::close(pair[1]);
        if (error != 0) {
            ::close(pair[0]);
            failure = cannotStart(program, error);
            return nullptr;
        }
        auto process = std::make_unique<Process>();
        process->pid_ = pid;
        process->fd_ = pair[0];
        return process;
    }

    // Kills and reaps the child, so no zombie is left. Alive and End set pid_ to -1 once they have
    // reaped it, since the system may give that number to another process.
    ~Process() {
        if (fd_ >= 0) ::close(fd_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
            }
        }
    }

    // Whether it is still there: an idle helper may have been ended from
    // outside, and is then replaced without a word.
    bool Alive() {
        int status = 0;
        // With WNOHANG, 0 means that the child exists and has not ended. Otherwise it has been
        // reaped here, and the destructor must not signal its pid.
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        return false;
    }

    // The answer stays in a buffer of the process's own, kept from one
    // exchange to the next: a page is not allocated anew every time.
    std::string_view Answer() const { return answer_; }

    // One request and one answer. The deadline starts once the request is sent and covers header
    // and body together. After an outcome other than Answered the stream may stand in the middle
    // of a frame, so the helper must not be used again.
    Outcome Exchange(const std::string& request, std::chrono::milliseconds timeout, const std::atomic<bool>* stop) {
        const std::uint64_t length = request.size();
        // The length goes out lowest byte first: a request of 300 bytes starts with 2C 01 00 00.
        std::string frame = {static_cast<char>(length & 0xff), static_cast<char>((length >> 8) & 0xff),
                             static_cast<char>((length >> 16) & 0xff), static_cast<char>((length >> 24) & 0xff)};
        frame += request;
        for (std::size_t done = 0; done < frame.size();) {
            // MSG_NOSIGNAL turns a write to a closed socket into an error; without it SIGPIPE
            // could end the whole program. A partial send is continued from `done`.
            const ssize_t put = ::send(fd_, frame.data() + done, frame.size() - done, MSG_NOSIGNAL);
            if (put < 0 && errno == EINTR) continue;
            if (put <= 0) return Outcome::Died;
            done += static_cast<std::size_t>(put);
        }
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        char head[4];
        Outcome outcome = receive(head, sizeof head, deadline, stop);
        if (outcome != Outcome::Answered) return outcome;
        // The casts keep bytes from 0x80 up from being sign-extended where char is signed.
        const std::uint64_t size = static_cast<unsigned char>(head[0]) | (static_cast<unsigned char>(head[1]) << 8) |
                                   (static_cast<unsigned char>(head[2]) << 16) |
                                   (std::uint64_t(static_cast<unsigned char>(head[3])) << 24);
        // Checked before the resize, so a wrong length from the helper cannot cause a huge
        // allocation.
        if (size > chm_wire::kMaxFrameBytes) return Outcome::Died;
        answer_.resize(static_cast<std::size_t>(size));
        return receive(answer_.data(), answer_.size(), deadline, stop);
    }

    // Why it ended, once it has: killed first when it is still running.
    std::string End() {
        if (pid_ <= 0) return "補助プロセスが終了しました";
        int status = 0;
        // A status that is already there tells how the helper ended by itself. One still running
        // is killed, and the status then normally shows SIGKILL, which is why exchange puts its
        // own reason in place after a timeout.
        if (::waitpid(pid_, &status, WNOHANG) == 0) {
            ::kill(pid_, SIGKILL);
            while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
            }
        }
        pid_ = -1;
        if (WIFSIGNALED(status)) {
            const int signal = WTERMSIG(status);
            if (signal == SIGXCPU) return "CHM ファイルを読む補助プロセスが処理時間の上限を超えました";
            return "CHM ファイルを読む補助プロセスが異常終了しました (シグナル " + std::to_string(signal) + ": " +
                   ::strsignal(signal) + ")";
        }
        return "CHM ファイルを読む補助プロセスが異常終了しました (終了コード " +
               std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    }

private:
    // Fills all `size` bytes or tells why not, looking at `stop` and the deadline again before
    // each wait. With 250 ms left, poll waits 100 ms at most and the loop comes round again.
    Outcome receive(char* data, std::size_t size, std::chrono::steady_clock::time_point deadline,
                    const std::atomic<bool>* stop) {
        std::size_t done = 0;
        while (done < size) {
            if (stop != nullptr && stop->load()) return Outcome::Stopped;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return Outcome::TimedOut;
            pollfd wait{fd_, POLLIN, 0};
            // Short waits, so that a stop is seen within a tenth of a second.
            const int ready = ::poll(&wait, 1, static_cast<int>(std::min<long long>(left.count(), 100)));
            if (ready < 0 && errno != EINTR) return Outcome::Died;
            if (ready <= 0) continue;
            const ssize_t got = ::recv(fd_, data + done, size - done, 0);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            // recv gives 0 when the helper has closed its end, which in the middle of an answer
            // counts as its death.
            if (got <= 0) return Outcome::Died;
            done += static_cast<std::size_t>(got);
        }
        return Outcome::Answered;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
    std::string answer_;
};

ChmHelperPool::ChmHelperPool(Options options) : options_(std::move(options)) {
    // With a limit of 0, acquire would wait forever, as running_ could never be below it.
    if (options_.processes == 0) options_.processes = 1;
}

ChmHelperPool::~ChmHelperPool() = default;

std::string ChmHelperPool::DefaultProgram() {
    if (const char* named = std::getenv("MORVEX_CHM_READER"); named != nullptr && *named != '\0') return named;
    const std::string self = ProgramFilePath();
    const std::size_t slash = self.rfind('/');
    // "/opt/x/prog" gives "/opt/x/morvex-chm-reader". Without a slash the bare name is left, which
    // posix_spawn takes relative to the current directory and does not look up in PATH.
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "morvex-chm-reader";
}

ChmHelperPool& ChmHelperPool::Shared() {
    // Built at the first call, which C++ makes thread-safe for a local static.
    static ChmHelperPool pool(Options{DefaultProgram()});
    return pool;
}

std::unique_ptr<ChmHelperPool::Process> ChmHelperPool::acquire(const std::string& path) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // Looked up again after every wait, because another caller may have had the same book
        // refused in the meantime. A changed identity drops the entry, and the book gets a new
        // try.
        if (const auto found = refused_.find(path); found != refused_.end()) {
            if (found->second.first == identityOf(path)) throw EBookError(path, found->second.second);
            refused_.erase(found);
        }
        while (!idle_.empty()) {
            std::unique_ptr<Process> process = std::move(idle_.back());
            idle_.pop_back();
            if (process->Alive()) return process;
            // A helper that ended while idle gives up its slot, so the loop can move to the next
            // idle one or start a replacement.
            --running_;
        }
        if (running_ < options_.processes) break;
        freed_.wait(lock);
    }
    // The slot is claimed before the lock is let go, so two callers cannot both take the last one,
    // and the slow spawn does not hold up the others.
    ++running_;
    lock.unlock();
    std::string failure;
    std::unique_ptr<Process> process = Process::Start(options_.program, failure);
    if (!process) {
        // Gives the claimed slot back; otherwise each failed start would shrink the pool for good.
        release(nullptr);
        throw EBookError(path, failure);
    }
    return process;
}

void ChmHelperPool::release(std::unique_ptr<Process> process) {
    {
        const std::lock_guard lock(mutex_);
        if (process) {
            // An idle helper still counts in running_, so only the other branch lowers it.
            idle_.push_back(std::move(process));
        } else {
            --running_;
        }
    }
    freed_.notify_one();
}

void ChmHelperPool::refuseFromNowOn(const std::string& path, const std::string& reason) {
    const std::lock_guard lock(mutex_);
    // Replaces an older entry for the path, so acquire compares against the file as it is now.
    refused_[path] = {identityOf(path), reason};
}

void ChmHelperPool::exchange(const std::string& path, const std::string& request, const std::atomic<bool>* stop,
                             const std::function<void(std::string_view)>& use) {
    std::unique_ptr<Process> process = acquire(path);
    const Process::Outcome outcome = process->Exchange(request, options_.timeout, stop);
    if (outcome == Process::Outcome::Answered) {
        // Read before the helper goes back to the pool: the answer is its buffer.
        try {
            // `use` throws when the answer is a refusal or malformed. The whole frame has been
            // read by then, so the helper can be reused, and the book is not entered in refused_.
            use(process->Answer());
        } catch (...) {
            release(std::move(process));
            throw;
        }
        release(std::move(process));
        return;
    }
    // End must come before the reset: the destructor also reaps the child, and would discard the
    // status that explains its death.
    std::string reason = process->End();
    process.reset();
    release(nullptr);
    // A stop says nothing about the book, so it leaves without refusing the path.
    if (outcome == Process::Outcome::Stopped) throw EBookError(path, book_reason::Stopped());
    if (outcome == Process::Outcome::TimedOut)
        reason = "CHM ファイルの読み込みが時間の上限 (" + std::to_string(options_.timeout.count() / 1000) + " 秒) を超えました";
    // Probe passes an empty path. An entry for it would keep matching, as its identity is empty
    // each time, and would block every later probe.
    if (!path.empty()) refuseFromNowOn(path, reason);
    throw EBookError(path, reason);
}

ChmBookFacts ChmHelperPool::Describe(const std::string& path, const std::atomic<bool>* stop) {
    ChmBookFacts facts;
    exchange(path, chm_wire::Writer(chm_wire::kDescribe).Text(path).Payload(), stop, [&](std::string_view answer) {
        chm_wire::Reader in(answer);
        const char kind = in.Kind();
        if (kind == chm_wire::kRefused) throw EBookError(path, in.Text());
        facts.system.contentsFile = in.Text();
        facts.system.indexFile = in.Text();
        facts.system.defaultTopic = in.Text();
        facts.system.title = in.Text();
        facts.system.locale = static_cast<std::uint32_t>(in.Number());
        const std::uint64_t files = in.Number();
        // Testing ok() ends the loop at the first failed read, so a false count cannot keep it
        // running; the check below then rejects the whole answer.
        for (std::uint64_t i = 0; in.ok() && i < files; ++i) facts.topFiles.push_back(in.Text());
        if (kind != chm_wire::kDone || !in.ok()) throw EBookError(path, kBadAnswer);
    });
    return facts;
}

std::optional<std::string> ChmHelperPool::Read(const std::string& path, const std::string& object, std::uint64_t limit,
                                               const std::atomic<bool>* stop) {
    const std::string request = chm_wire::Writer(chm_wire::kRead).Text(path).Text(object).Number(limit).Payload();
    std::optional<std::string> bytes;
    exchange(path, request, stop, [&](std::string_view answer) {
        chm_wire::Reader in(answer);
        const char kind = in.Kind();
        // `bytes` stays unset, which is how the caller learns that there is no such object or that
        // it is over the limit.
        if (kind == chm_wire::kNothing) return;
        if (kind == chm_wire::kRefused) throw EBookError(path, in.Text());
        bytes = in.Text();
        // The size is compared with `limit` on this side too, so the caller's bound does not
        // depend on the helper keeping to it.
        if (kind != chm_wire::kDone || !in.ok() || bytes->size() > limit) throw EBookError(path, kBadAnswer);
    });
    return bytes;
}

std::string ChmHelperPool::Probe() {
    std::string facts;
    exchange(std::string(), chm_wire::Writer(chm_wire::kProbe).Payload(), nullptr, [&](std::string_view answer) {
        chm_wire::Reader in(answer);
        // Called only to step over the kind byte, so that Text starts at the length of its string.
        in.Kind();
        facts = in.Text();
    });
    return facts;
}

}  // namespace morvex
