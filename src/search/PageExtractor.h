#pragma once

#include <QUrl>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PageReader.h"
#include "PageText.h"

namespace morvex {

// Reads pages and extracts their text on threads of their own (one per
// processor by default: parsing the pages is most of the work of a first
// index, and it runs beside the writing of the index), a few pages ahead of
// the one who takes them, who gets them in the order given.
class PageExtractor {
public:
    struct Page {
        const PageReader* reader;
        QUrl address;
    };

    explicit PageExtractor(std::vector<Page> pages, std::size_t ahead = 16, unsigned threads = DefaultThreads());
    ~PageExtractor();  // stops after the pages under way
    PageExtractor(const PageExtractor&) = delete;
    PageExtractor& operator=(const PageExtractor&) = delete;

    // The text of the next page, in the order given; nullopt when it could
    // not be read. Waits for it. Not to be called more often than there are pages.
    std::optional<PageText> Next();

    // One thread per processor, at least one and at most four.
    static unsigned DefaultThreads();

private:
    void run();

    std::vector<Page> pages_;
    std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t claimed_ = 0;  // pages given to a thread so far
    std::size_t taken_ = 0;    // pages handed out by Next so far
    std::map<std::size_t, std::optional<PageText>> ready_;  // by position, not yet handed out
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace morvex
