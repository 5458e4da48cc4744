#pragma once

// What the fuzz targets share: the check of an invariant, and a folder for
// the files that a target has to put on disk.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A broken invariant aborts, which libFuzzer reports as a crash, saving the
// input that caused it.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)

namespace fuzz {

// A fresh folder with one file in it, removed when the run ends normally.
// Every input rewrites the file, and a settings save flushes it to disk, so
// it lies on a memory file system when there is one (/dev/shm);
// MORVEX_FUZZ_SCRATCH names another place.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& name) {
        const char* chosen = std::getenv("MORVEX_FUZZ_SCRATCH");
        const std::string base =
            chosen && *chosen ? chosen : (::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp");
        std::string pattern = base + "/morvex-fuzz-XXXXXX";
        FUZZ_CHECK(::mkdtemp(pattern.data()) != nullptr);
        folder = pattern + "/";
        path = folder + name;
    }
    ~ScratchFile() {
        ::unlink(path.c_str());
        ::rmdir(folder.c_str());
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    std::string folder;  // with a trailing "/"
    std::string path;
};

}  // namespace fuzz
