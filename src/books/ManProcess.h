#pragma once

// Runs a helper program (mandoc, manpath) the safe way: its arguments as a
// list, no shell between, its input from memory, its output into memory up
// to a limit, and a time limit after which it is killed. Callable from any
// thread; the window's thread never waits on it.

#include <string>
#include <vector>

namespace morvex {

struct ProcessLimits {
    int milliseconds = 10000;
    std::size_t maxOutput = 64u << 20;
    std::size_t maxErrors = 64u << 10;
};

struct ProcessResult {
    bool started = false;   // false: the program could not be run (`failure` says why)
    bool timedOut = false;  // killed at the time limit
    bool tooLarge = false;  // killed when its output passed the limit
    int exitCode = -1;      // when it exited by itself; -1 when killed by a signal
    std::string output;
    std::string errors;
    std::string failure;
};

// `program` is a path or a name looked up in $PATH (as execvp would, without
// a shell); `folder`, when not empty, is its working folder.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& input, const ProcessLimits& limits, const std::string& folder = {});

// The full path of `program` in $PATH, empty when it is not there.
std::string FindProgram(const std::string& program);

}  // namespace morvex
