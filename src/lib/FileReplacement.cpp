#include "FileReplacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <new>
#include <random>
#include <system_error>
#include <utility>

#include "Errors.h"
#include "FileDescriptor.h"

namespace morvex {
namespace {

// Thrown inside a replacement; ReplaceFile adds the path.
struct Refusal {
    std::string reason;
};

std::string reasonFor(int error) {
    switch (error) {
        case EACCES:
        case EPERM:
            return "書き込みが許可されていません";
        case EROFS:
            return "読み取り専用のファイルシステムです";
        case ENOSPC:
        case EDQUOT:
            return "ディスクに空きがありません";
        case EFBIG:
            return "ファイルの大きさの上限を超えます";
        case ENOENT:
            return "フォルダーがありません";
        case ENOTDIR:
            return "パスの途中にフォルダーでないものがあります";
        case ELOOP:
            return "シンボリックリンクが循環しているか、多すぎます";
        case ENAMETOOLONG:
            return "パスが長すぎます";
        case EISDIR:
            return "フォルダーです";
        case EIO:
            return "入出力エラーが起きました";
        case EBUSY:
        case ETXTBSY:
            return "使用中です";
        default:
            return "システムエラー " + std::to_string(error) + " (" + std::generic_category().message(error) + ")";
    }
}

[[noreturn]] void refuse(std::string reason) { throw Refusal{std::move(reason)}; }
[[noreturn]] void refuseWithErrno() { refuse(reasonFor(errno)); }

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a save replaces: symbolic links are followed one by one, so that
// a link to a file not made yet leads to where that file will be. The kernel
// gives up after 40 links in a path; so does this.
std::string resolveTarget(const std::string& path) {
    std::string target = path;
    for (int links = 0;; ++links) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            if (errno == ENOENT) return target;
            refuseWithErrno();
        }
        if (!S_ISLNK(info.st_mode)) return target;
        if (links == 40) refuse(reasonFor(ELOOP));
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        if (n < 0) refuseWithErrno();
        if (static_cast<std::size_t>(n) >= link.size()) refuse(reasonFor(ENAMETOOLONG));
        link.resize(static_cast<std::size_t>(n));
        target = !link.empty() && link[0] == '/' ? link : folderOf(target) + link;
    }
}

// Looks at the file being replaced; false when there is none yet.
bool checkReplaceable(const std::string& target, struct stat& old) {
    if (::stat(target.c_str(), &old) != 0) {
        if (errno == ENOENT) return false;
        refuseWithErrno();
    }
    // Only a regular file is replaced; a folder, FIFO or device stays.
    if (!S_ISREG(old.st_mode)) refuse("通常のファイルではありません");
    // A new file would leave the other names with the old text.
    if (old.st_nlink > 1) {
        refuse("このファイルにはほかの名前 (ハードリンク) が " + std::to_string(old.st_nlink - 1) +
               " 個あり、置き換えるとそちらは古い内容のまま残ります");
    }
    // A file the user has made read-only keeps its text, as it would if it
    // were rewritten in place.
    FileDescriptor probe(::open(target.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (probe.get() < 0) refuseWithErrno();
    return true;
}

// The temporary file of a save: removed again unless it was renamed into
// place. It is locked while it is written, which tells other saves that it
// is in use; the lock goes with the process, however it ends.
class TemporaryFile {
public:
    TemporaryFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    ~TemporaryFile() {
        if (fd_.get() >= 0) fd_.close();
        if (!kept_) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::string& path() const { return path_; }
    FileDescriptor& fd() { return fd_; }
    void keep() { kept_ = true; }

private:
    std::string path_;
    FileDescriptor fd_;
    bool kept_ = false;
};

// The temporary files of `target` are named "." + name + ".tmp-PID-NUMBER";
// a short piece of the name keeps them within the file system's limit even
// when the file's own name is near it.
std::string temporaryPrefix(const std::string& target) {
    const std::string folder = folderOf(target);
    return "." + target.substr(folder.size()).substr(0, 64) + ".tmp-";
}

// The process id in a temporary file's name after the prefix, or -1 when the
// rest is not "PID-NUMBER".
pid_t ownerOfTemporary(const std::string& rest) {
    const std::size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string::npos || dash > 9 || dash + 1 == rest.size()) return -1;
    for (std::size_t i = 0; i < rest.size(); ++i) {
        if (i != dash && (rest[i] < '0' || rest[i] > '9')) return -1;
    }
    return static_cast<pid_t>(std::stol(rest.substr(0, dash)));
}

bool isRunning(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM); }

// Whether the temporary file was left by a save that was killed: its process
// is gone (a process of the same id cannot be told from the one that made it,
// so the file waits for a later save), and nobody holds its lock.
bool isLeftOver(const std::string& path, pid_t owner) {
    if (owner != ::getpid() && isRunning(owner)) return false;
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0) return errno == EACCES;  // another user's, and its save is over
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return false;
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

// Removes what killed saves of `target` left; a failure here is no failure
// of the save.
void removeLeftOvers(const std::string& target) {
    const std::string folder = folderOf(target);
    const std::string prefix = temporaryPrefix(target);
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(folder.empty() ? "." : folder.c_str()), ::closedir);
    if (!dir) return;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        const pid_t owner = ownerOfTemporary(name.substr(prefix.size()));
        if (owner < 0) continue;
        const std::string path = folder + name;
        if (isLeftOver(path, owner)) ::unlink(path.c_str());
    }
}

// Creates a new empty file beside `target` that no one else has open. The
// mode 0666 lets the umask decide, as for any newly created file.
std::unique_ptr<TemporaryFile> createTemporaryBeside(const std::string& target) {
    const std::string start = folderOf(target) + temporaryPrefix(target) + std::to_string(::getpid()) + "-";
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        const std::string path = start + std::to_string(random() % 1000000000);
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOCTTY | O_CLOEXEC, 0666);
        if (fd >= 0) {
            auto file = std::make_unique<TemporaryFile>(path, fd);
            ::flock(fd, LOCK_EX | LOCK_NB);
            return file;
        }
        if (errno != EEXIST) refuseWithErrno();
    }
    refuse(reasonFor(EEXIST));
}

// The new file becomes the old one's: owner and group first (which may clear
// set-id bits), then the permission bits.
void takeOverIdentity(int fd, const struct stat& old) {
    struct stat mine {};
    if (::fstat(fd, &mine) != 0) refuseWithErrno();
    const uid_t owner = mine.st_uid != old.st_uid ? old.st_uid : static_cast<uid_t>(-1);
    const gid_t group = mine.st_gid != old.st_gid ? old.st_gid : static_cast<gid_t>(-1);
    if ((owner != static_cast<uid_t>(-1) || group != static_cast<gid_t>(-1)) && ::fchown(fd, owner, group) != 0) {
        refuse("新しいファイルを元のファイルと同じ所有者とグループにできません (" + reasonFor(errno) + ")");
    }
    // Failing to copy the bits (a file system without them) does not stop
    // the save.
    ::fchmod(fd, old.st_mode & 07777);
}

void writeAll(const WriteFunction& write, int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) refuseWithErrno();
        // A write that takes nothing would loop for ever; the disk is full.
        if (n == 0) refuse(reasonFor(ENOSPC));
        done += static_cast<std::size_t>(n);
    }
}

void syncFolderOf(const std::string& path) {
    const std::string folder = folderOf(path);
    FileDescriptor fd(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // Makes the rename itself durable. Not every file system can do this, and
    // the new file is in place either way, so a failure here is no failure of
    // the save.
    if (fd.get() >= 0) ::fsync(fd.get());
}

void replace(const std::string& path, const std::string& text, const WriteFunction& write) {
    if (path.empty()) refuse(reasonFor(ENOENT));
    const std::string target = resolveTarget(path);
    struct stat old {};
    const bool exists = checkReplaceable(target, old);

    removeLeftOvers(target);
    const std::unique_ptr<TemporaryFile> temporary = createTemporaryBeside(target);
    const int fd = temporary->fd().get();
    if (exists) takeOverIdentity(fd, old);
    writeAll(write, fd, text);
    if (::fsync(fd) != 0) refuseWithErrno();
    if (!temporary->fd().close()) refuseWithErrno();
    if (::rename(temporary->path().c_str(), target.c_str()) != 0) refuseWithErrno();
    temporary->keep();
    syncFolderOf(target);
}

}  // namespace

void ReplaceFile(const std::string& path, const std::string& text, const WriteFunction& write) {
    try {
        replace(path, text, write);
    } catch (const Refusal& refusal) {
        throw EFileWriteError(path, refusal.reason);
    } catch (const std::bad_alloc&) {
        throw EFileWriteError(path, "メモリが足りません");
    } catch (const std::exception& failure) {
        throw EFileWriteError(path, failure.what());
    } catch (...) {
        throw EFileWriteError(path, "書き込みに失敗しました");
    }
}

}  // namespace morvex
