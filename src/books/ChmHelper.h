#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ChmArchive.h"

namespace morvex {

// What the catalog needs of a CHM file: its #SYSTEM and the names of the
// files at its top (to find a contents or index file #SYSTEM does not name).
struct ChmBookFacts {
    ChmArchive::System system;
    std::vector<std::string> topFiles;
};

// chmlib runs in helper processes of the program's own (`morvex-chm-reader`,
// beside the program), never in the program: a book that gets past the
// checks and still makes chmlib overrun a buffer, loop or eat memory ends
// only its helper, which is confined (ChmSandbox: memory limit, no network,
// no files written, no programs started). The pool keeps up to two helpers
// alive and reuses them, so that a page costs one exchange over a socket
// pair; one that dies is replaced at the next request. The book it was
// reading is refused by name (EBookError) and stays refused until its file
// changes; every other book is read as before. Safe to call from any thread.
class ChmHelperPool {
public:
    struct Options {
        std::string program;  // the helper's path
        unsigned processes = 2;
        // An answer later than this ends the helper and refuses the book.
        std::chrono::milliseconds timeout{20000};
    };
    explicit ChmHelperPool(Options options);
    ~ChmHelperPool();
    ChmHelperPool(const ChmHelperPool&) = delete;
    ChmHelperPool& operator=(const ChmHelperPool&) = delete;

    // Throw EBookError naming `path`: the book is refused, its helper died or
    // did not answer in time, or `stop` was set while waiting.
    ChmBookFacts Describe(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // Nothing when the book has no such object or it is larger than `limit`.
    std::optional<std::string> Read(const std::string& path, const std::string& object, std::uint64_t limit,
                                     const std::atomic<bool>* stop = nullptr);
    // How a helper is confined, as it says itself (ChmSandbox).
    std::string Probe();

    // The pool the readers use: the helper named by MORVEX_CHM_READER, else
    // `morvex-chm-reader` in the program's folder.
    static ChmHelperPool& Shared();
    static std::string DefaultProgram();

private:
    class Process;
    // Sends `request` to a helper and hands its answer to `use` (which may
    // throw) while the helper is still the caller's.
    void exchange(const std::string& path, const std::string& request, const std::atomic<bool>* stop,
                  const std::function<void(std::string_view)>& use);
    std::unique_ptr<Process> acquire(const std::string& path);
    void release(std::unique_ptr<Process> process);
    void refuseFromNowOn(const std::string& path, const std::string& reason);

    Options options_;
    std::mutex mutex_;
    std::condition_variable freed_;
    std::vector<std::unique_ptr<Process>> idle_;
    unsigned running_ = 0;
    // Books whose helper died: path → (the file's identity then, the reason).
    std::map<std::string, std::pair<std::string, std::string>> refused_;
};

}  // namespace morvex
