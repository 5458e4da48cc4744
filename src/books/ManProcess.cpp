/*
 * Runs a child program to its end with no shell between, feeding its standard input from a string
 * and collecting its standard output and error in strings. RunProcess finds the file with
 * FindProgram, spawns it on three pipes and serves all three from one poll loop, so neither side
 * can stall the other on a full pipe. One deadline covers both that loop and the wait for the exit
 * after it. Once the child has started, every way out of the loop leads through the waitpid loop,
 * which reaps it.
 */
#include "ManProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace morvex {
namespace {

// Owns both ends of a pipe; -1 marks an end that is closed or was never opened. The destructor
// lets RunProcess return early at any point without leaking descriptors.
struct Pipe {
    int fd[2] = {-1, -1};
    ~Pipe() { closeAll(); }
    void closeAll() {
        for (int& f : fd) closeOne(f);
    }
    static void closeOne(int& f) {
        if (f >= 0) ::close(f);
        // Forgetting the number makes a second close harmless, as the system may already have
        // given it to another file. The poll loop also skips an end that is -1.
        f = -1;
    }
};

bool executable(const std::string& path) {
    struct stat info {};
    // A folder can pass the X_OK test as well, so the regular file test is what keeps it out. stat
    // follows symbolic links, so a link to a program counts.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// on this thread instead of ending the program; a SIGPIPE raised meanwhile
// is taken off the thread before it is unblocked.
class PipeSignalBlock {
public:
    PipeSignalBlock() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        ::pthread_sigmask(SIG_BLOCK, &pipe_, &old_);
    }
    ~PipeSignalBlock() {
        // With a zero timeout sigtimedwait returns at once: the signal's number while one is
        // pending, -1 when none is left.
        const timespec zero{0, 0};
        while (::sigtimedwait(&pipe_, nullptr, &zero) > 0) {
        }
        ::pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }

private:
    sigset_t pipe_;
    sigset_t old_;
};

}  // namespace

std::string FindProgram(const std::string& program) {
    if (program.find('/') != std::string::npos) return executable(program) ? program : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon count as one last empty entry: for "/bin:" start reaches 5, the
    // size, and the empty folder found there becomes ".".
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        std::string folder = folders.substr(start, end - start);
        if (folder.empty()) folder = ".";
        const std::string candidate = folder + "/" + program;
        if (executable(candidate)) return candidate;
        start = end + 1;
    }
    return {};
}

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const ProcessLimits& limits, const std::string& folder) {
    ProcessResult result;
    const std::string path = FindProgram(program);
    if (path.empty()) {
        result.failure = program + " が見つかりません";
        return result;
    }
    Pipe in, out, err;
    // dup2 clears the close-on-exec flag on the copies, so the child keeps just 0, 1 and 2. If it
    // inherited the write end of its own input, it would never see end of file there.
    if (::pipe2(in.fd, O_CLOEXEC) != 0 || ::pipe2(out.fd, O_CLOEXEC) != 0 || ::pipe2(err.fd, O_CLOEXEC) != 0) {
        result.failure = std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    ::posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    ::posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    if (!folder.empty()) ::posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawnattr_t attributes;
    ::posix_spawnattr_init(&attributes);
    // Its own process group, so that what it starts is killed with it, and
    // the default signal handling whatever this thread blocks.
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    ::posix_spawnattr_setsigdefault(&attributes, &defaults);
    ::posix_spawnattr_setpgroup(&attributes, 0);
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);

    std::vector<std::string> argv0 = {program};
    argv0.insert(argv0.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of argv0, so argv0 must stay unchanged until the spawn is done.
    for (std::string& argument : argv0) argv.push_back(argument.data());
    argv.push_back(nullptr);

    PipeSignalBlock pipeSignal;
    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, path.c_str(), &actions, &attributes, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // The child's ends must be closed here: while this process held a write end of out or err,
    // reading would never report end of file.
    Pipe::closeOne(in.fd[0]);
    Pipe::closeOne(out.fd[1]);
    Pipe::closeOne(err.fd[1]);
    // posix_spawn returns the error number itself, so the message comes from spawned and not from
    // errno.
    if (spawned != 0) {
        result.failure = program + ": " + std::strerror(spawned);
        return result;
    }
    result.started = true;
    ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limits.milliseconds);
    std::size_t written = 0;
    if (input.empty()) Pipe::closeOne(in.fd[1]);
    char buffer[65536];
    bool killed = false;
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.timedOut = true;
            killed = true;
            break;
        }
        pollfd fds[3];
        nfds_t count = 0;
        // Closed ends get no slot, so positions in fds shift; owners leads from a slot back to the
        // descriptor variable, which can then be closed in place.
        int* owners[3];
        auto watch = [&](int& fd, short events) {
            if (fd < 0) return;
            fds[count] = {fd, events, 0};
            owners[count++] = &fd;
        };
        watch(in.fd[1], POLLOUT);
        watch(out.fd[0], POLLIN);
        watch(err.fd[0], POLLIN);
        const int ready = ::poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) break;
        for (nfds_t i = 0; i < count && ready > 0; ++i) {
            // poll reports a hang-up or an error unasked, so any event leads to the read or write,
            // whose result tells what happened.
            if (fds[i].revents == 0) continue;
            int& fd = *owners[i];
            if (&fd == &in.fd[1]) {
                // The write end is non-blocking and takes what fits. Of 100000 bytes the first
                // call offers 65536; if all are taken, the next offers 34464.
                const ssize_t n = ::write(fd, input.data() + written, std::min<std::size_t>(input.size() - written, 65536));
                if (n > 0) written += static_cast<std::size_t>(n);
                if (n < 0 && errno != EAGAIN && errno != EINTR) Pipe::closeOne(fd);  // it stopped reading
                else if (written == input.size()) Pipe::closeOne(fd);
                continue;
            }
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0) {
                if (n == 0 || (errno != EAGAIN && errno != EINTR)) Pipe::closeOne(fd);
                continue;
            }
            std::string& sink = &fd == &out.fd[0] ? result.output : result.errors;
            const std::size_t cap = &fd == &out.fd[0] ? limits.maxOutput : limits.maxErrors;
            // Too much output ends the child, while too many errors are just cut off. With a cap
            // of 65536 and 60000 bytes held, a read of 10000 adds 5536 and closes the pipe.
            if (sink.size() + static_cast<std::size_t>(n) > cap) {
                if (&fd == &out.fd[0]) {
                    result.tooLarge = true;
                    killed = true;
                }
                sink.append(buffer, cap - std::min(cap, sink.size()));
                Pipe::closeOne(fd);
                continue;
            }
            sink.append(buffer, static_cast<std::size_t>(n));
        }
        if (killed) break;
    }
    in.closeAll();
    out.closeAll();
    err.closeAll();
    // The negative number addresses the whole process group, whose id is the child's own. The
    // child has not been reaped yet, so the number cannot belong to another process.
    if (killed) ::kill(-child, SIGKILL);
    int status = 0;
    // Output closed but the program still running: it gets what is left of
    // the time, then is killed.
    while (true) {
        // After a kill the wait may block, since the end is certain to come; otherwise it looks
        // about once a millisecond, so that the deadline is still noticed.
        const pid_t done = ::waitpid(child, &status, killed ? 0 : WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) break;
        if (done == 0) {
            if (std::chrono::steady_clock::now() >= deadline) {
                result.timedOut = true;
                killed = true;
                ::kill(-child, SIGKILL);
                continue;
            }
            ::usleep(1000);
        }
    }
    if (WIFEXITED(status) && !killed) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace morvex
