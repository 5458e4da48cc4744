#include "PageExtractor.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace morvex {

PageExtractor::PageExtractor(std::vector<Page> pages, std::size_t ahead)
    : pages_(std::move(pages)), ahead_(std::max<std::size_t>(ahead, 1)) {
    thread_ = std::thread([this] { run(); });
}

PageExtractor::~PageExtractor() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

std::optional<PageText> PageExtractor::Next() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !ready_.empty(); });
    std::optional<PageText> text = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    return text;
}

void PageExtractor::run() {
#if defined(__linux__)
    // As low as the indexer that it works for.
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
#endif
    for (const Page& page : pages_) {
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [this] { return stopping_ || ready_.size() < ahead_; });
            if (stopping_) return;
        }
        std::optional<PageText> text;
        try {
            if (std::optional<QByteArray> bytes = page.reader->Read(page.address)) text = ExtractPageText(*bytes);
        } catch (const std::exception&) {
            text.reset();  // out of memory for this one page: it is left out
        }
        {
            std::lock_guard lock(mutex_);
            ready_.push_back(std::move(text));
        }
        changed_.notify_all();
    }
}

}  // namespace morvex
