/*
 * Worker threads claim positions in page order, read and parse outside the lock, and file each
 * result by its position; Next takes the positions in sequence, so a page finished early waits in
 * the map. One mutex guards the counters, the map and the stop flag. Workers and taker sleep on
 * the same condition variable, so every change wakes all of them.
 */
#include "PageExtractor.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

namespace morvex {

unsigned PageExtractor::DefaultThreads() {
    // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
    return std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
}

PageExtractor::PageExtractor(std::vector<Page> pages, std::size_t ahead, unsigned threads)
    : pages_(std::move(pages)), ahead_(std::max<std::size_t>(ahead, 1)) {
    threads = std::max(threads, 1u);
    for (unsigned i = 0; i < threads; ++i) threads_.emplace_back([this] { run(); });
}

PageExtractor::~PageExtractor() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock, so that a worker about to sleep cannot miss it.
        stopping_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

std::optional<PageText> PageExtractor::Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return ready_.contains(taken_); });
    const auto next = ready_.find(taken_);
    std::optional<PageText> text = std::move(next->second);
    ready_.erase(next);
    // Moves the window on: with 16 ahead, the first take lets position 16 be claimed.
    ++taken_;
    changed_.notify_all();
    return text;
}

void PageExtractor::run() {
#if defined(__linux__)
    // As low as the indexer that it works for.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
#endif
    for (;;) {
        std::size_t at = 0;
        {
            std::unique_lock lock(mutex_);
            // No further ahead of the taker than `ahead` pages, whatever the
            // number of threads.
            changed_.wait(lock, [this] { return stopping_ || claimed_ >= pages_.size() || claimed_ < taken_ + ahead_; });
            if (stopping_ || claimed_ >= pages_.size()) return;
            at = claimed_++;
        }
        const Page& page = pages_[at];
        std::optional<PageText> text;
        try {
            if (std::optional<QByteArray> bytes = page.reader->Read(page.address)) text = ExtractPageText(*bytes);
        } catch (const std::exception&) {
            text.reset();  // out of memory for this one page: it is left out
        }
        {
            std::lock_guard lock(mutex_);
            // A failed page is filed too, as nullopt; otherwise Next would wait for its position
            // for ever.
            ready_.emplace(at, std::move(text));
        }
        changed_.notify_all();
    }
}

}  // namespace morvex
