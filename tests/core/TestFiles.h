#pragma once

// A temporary folder for the files a test needs, removed with everything in it
// when the test ends. Paths are byte strings, as the core takes them.

#include <linux/capability.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>

namespace morvex::test {

class TempFolder {
public:
    TempFolder() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "morvex-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        path_ = pattern + "/";
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        // A test may have taken the permissions away; give them back so that
        // everything can be removed.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(
                 path_, std::filesystem::directory_options::skip_permission_denied, ignored)) {
            if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
            }
        }
        std::filesystem::remove_all(path_, ignored);
    }

    // The folder with exactly one trailing "/", as ProgramDir is.
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + name; }

    // Writes `bytes` exactly as given (NUL, CR and all).
    std::string write(const std::string& name, const std::string& bytes) const {
        const std::string full = path_ + name;
        std::ofstream out(full, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        if (!out) throw std::runtime_error("cannot write " + full);
        return full;
    }

    std::string makeFolder(const std::string& name) const {
        const std::string full = path_ + name;
        std::filesystem::create_directory(full);
        return full;
    }

    std::string makeFifo(const std::string& name) const {
        const std::string full = path_ + name;
        if (::mkfifo(full.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
        return full;
    }

    std::string makeSocket(const std::string& name) const {
        const std::string full = path_ + name;
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (full.size() >= sizeof address.sun_path)
            throw std::runtime_error("socket path too long");
        full.copy(address.sun_path, full.size());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        if (fd < 0) throw std::runtime_error("socket failed");
        const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::close(fd);
        if (bound != 0) throw std::runtime_error("bind failed");
        return full;
    }

    std::string makeSymlink(const std::string& name, const std::string& target) const {
        const std::string full = path_ + name;
        std::filesystem::create_symlink(target, full);
        return full;
    }

    void remove(const std::string& name) const { std::filesystem::remove(path_ + name); }

private:
    std::string path_;
};

// Writes `bytes` to `path` exactly as given, replacing what was there.
inline void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The whole content of `path`; empty when it cannot be read.
inline std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// While it lives, the calling thread is stopped by permission bits even when it
// runs as root (as CI does): the capabilities that override them are taken out
// of its effective set and given back at the end. Capabilities belong to a
// thread, so it must live on the thread that touches the files. `active()` is
// false when the bits cannot be made to apply; the test then skips.
class ObeyPermissionBits {
public:
    ObeyPermissionBits() {
        if (::geteuid() != 0) {
            active_ = true;
            return;
        }
        if (::syscall(SYS_capget, &header_, saved_) != 0) return;
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        if (::syscall(SYS_capset, &header_, reduced) != 0) return;
        dropped_ = true;
        active_ = true;
    }
    ObeyPermissionBits(const ObeyPermissionBits&) = delete;
    ObeyPermissionBits& operator=(const ObeyPermissionBits&) = delete;
    ~ObeyPermissionBits() {
        if (dropped_) ::syscall(SYS_capset, &header_, saved_);
    }
    bool active() const { return active_; }

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool dropped_ = false;
    bool active_ = false;
};

}  // namespace morvex::test
