#pragma once

#include <string>

namespace morvex {

// Confines the CHM helper process before it reads a book, and says how, one
// fact a line ("network: namespace", "seccomp: on", "address space: 1024 MiB").
// The process may use at most `addressSpaceBytes` of memory (not under
// AddressSanitizer, whose shadow needs far more), writes no files and no core
// dumps, cannot be traced, cannot start programs and cannot reach a network:
// a network namespace of its own when the system allows one (as root, or with
// user namespaces), and in any case a seccomp filter that refuses every socket
// call. Must run while the process has a single thread.
std::string ConfineChmHelper(unsigned long long addressSpaceBytes);

// Whether the process can open a network socket now: "socket: refused (…)"
// or "socket: allowed".
std::string ChmNetworkProbe();

}  // namespace morvex
