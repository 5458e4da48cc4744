#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "ChmArchive.h"

namespace morvex {

// What the CHM helper process does with one request (see ChmHelperWire.h):
// opens the book (checked by ValidateChm, then chmlib) and answers from it.
// The last few books stay open, so that the pages of a book shown one after
// another cost a lookup and a read; a book whose file changed is opened anew.
// The fuzzer drives the same function in its own process.
class ChmService {
public:
    explicit ChmService(ChmArchive::Checks checks = ChmArchive::Checks::Validate) : checks_(checks) {}

    // The answer's payload to a request's payload. Never throws for what a
    // book holds: a book that fails is an answer that says why.
    std::string Handle(std::string_view request);

    // What a probe answers: how the process is confined, one fact a line.
    // The helper's main sets it once it has confined itself.
    void SetConfinement(std::string text) { confinement_ = std::move(text); }

private:
    struct OpenBook {
        std::string path;
        std::string identity;  // device, inode, size and change time
        std::unique_ptr<ChmArchive> archive;
    };
    ChmArchive& open(const std::string& path);

    ChmArchive::Checks checks_;
    std::list<OpenBook> books_;  // most recently used first
    std::string confinement_;
};

// The helper process's loop: frames from `fd` answered on `fd` until the
// other side closes it. Each request may use `cpuSeconds` of processor time
// at most; past that the system ends the process.
int ServeChmRequests(int fd, ChmService& service, unsigned cpuSeconds);

// The helper program: `morvex-chm-reader --serve`, started by ChmHelperPool
// with its socket as standard input. Closes every other descriptor it was
// given, confines itself (ChmSandbox) and serves until the program goes.
int ChmHelperMain(int argc, char** argv, ChmArchive::Checks checks);

}  // namespace morvex
