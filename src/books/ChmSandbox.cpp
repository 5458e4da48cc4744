/*
 * Takes rights away from the calling process and reports the outcome as lines of text.
 * ConfineChmHelper lowers the resource limits, then tries for a network namespace of its own, then
 * installs a seccomp filter; a namespace or filter the system does not allow is noted in the
 * report rather than raised as an error. ChmNetworkProbe tries to open a socket, so its line shows
 * what the process can do at that moment.
 */
#include "ChmSandbox.h"

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define MORVEX_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MORVEX_ASAN 1
#endif
#endif

namespace morvex {
namespace {

#if defined(__x86_64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kAuditArch = AUDIT_ARCH_AARCH64;
#else
// No audit value is set for other processors, so installSeccomp gives up and the report says
// "seccomp: off".
constexpr unsigned kAuditArch = 0;
#endif

// A filter that lets every call through but these, which fail with EPERM:
// sockets of any kind, starting programs, tracing and the memory of others.
bool installSeccomp() {
    if (kAuditArch == 0) return false;
    const std::vector<long> refused = {
#ifdef __NR_socket
        __NR_socket,
#endif
#ifdef __NR_socketpair
        __NR_socketpair,
#endif
#ifdef __NR_connect
        __NR_connect,
#endif
#ifdef __NR_bind
        __NR_bind,
#endif
#ifdef __NR_listen
        __NR_listen,
#endif
#ifdef __NR_accept
        __NR_accept,
#endif
#ifdef __NR_accept4
        __NR_accept4,
#endif
#ifdef __NR_execve
        __NR_execve,
#endif
#ifdef __NR_execveat
        __NR_execveat,
#endif
#ifdef __NR_ptrace
        __NR_ptrace,
#endif
#ifdef __NR_process_vm_readv
        __NR_process_vm_readv,
#endif
#ifdef __NR_process_vm_writev
        __NR_process_vm_writev,
#endif
    };
    // Call numbers mean something only for one architecture, so arch is compared first: a match
    // jumps over the kill, anything else ends the process.
    std::vector<sock_filter> program = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kAuditArch, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_KILL_PROCESS),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    };
    for (const long call : refused) {
        // A match falls through to the EPERM return; a mismatch skips it and goes on to the next
        // pair. With all 12 calls defined the program is 4 + 24 + 1 = 29 instructions long.
        program.push_back(BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<unsigned>(call), 0, 1));
        program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)));
    }
    program.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    sock_fprog filter{static_cast<unsigned short>(program.size()), program.data()};
    return ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter, 0, 0) == 0;
}

// Soft and hard limit are set alike, so without privileges the process cannot raise them again.
void limit(int resource, rlim_t value) {
    struct rlimit bound {value, value};
    ::setrlimit(resource, &bound);
}

}  // namespace

std::string ConfineChmHelper(unsigned long long addressSpaceBytes) {
    std::string facts;
#ifdef MORVEX_ASAN
    facts += "address space: unlimited (AddressSanitizer)\n";
    (void)addressSpaceBytes;
#else
    limit(RLIMIT_AS, addressSpaceBytes);
    facts += "address space: " + std::to_string(addressSpaceBytes >> 20) + " MiB\n";
#endif
    limit(RLIMIT_CORE, 0);
    // This limit applies to files and not to sockets, so the helper can still write its answers.
    limit(RLIMIT_FSIZE, 0);
    limit(RLIMIT_NOFILE, 64);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
    // A network namespace of its own holds no interface but a loopback that
    // is down. Root may make one; others only inside a user namespace.
    if (::unshare(CLONE_NEWNET) == 0) {
        facts += "network: namespace\n";
    } else if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) == 0) {
        facts += "network: namespace (user namespace)\n";
    } else {
        facts += "network: no namespace (" + std::string(std::strerror(errno)) + ")\n";
    }
    // Without privileges the kernel accepts a filter only once no_new_privs is set, so this comes
    // first and installSeccomp is not tried if it fails.
    const bool noNewPrivileges = ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
    facts += noNewPrivileges && installSeccomp() ? "seccomp: on\n" : "seccomp: off\n";
    return facts;
}

std::string ChmNetworkProbe() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return "socket: refused (" + std::string(std::strerror(errno)) + ")\n";
    ::close(fd);
    return "socket: allowed\n";
}

}  // namespace morvex
