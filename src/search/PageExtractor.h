#pragma once

#include <QUrl>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "PageReader.h"
#include "PageText.h"

namespace morvex {

// Reads pages and extracts their text on a thread of its own, a few pages
// ahead of the one who takes them, so that parsing the next pages and writing
// the index overlap.
class PageExtractor {
public:
    struct Page {
        const PageReader* reader;
        QUrl address;
    };

    explicit PageExtractor(std::vector<Page> pages, std::size_t ahead = 16);
    ~PageExtractor();  // stops after the page under way
    PageExtractor(const PageExtractor&) = delete;
    PageExtractor& operator=(const PageExtractor&) = delete;

    // The text of the next page, in the order given; nullopt when it could
    // not be read. Waits for it. Not to be called more often than there are pages.
    std::optional<PageText> Next();

private:
    void run();

    std::vector<Page> pages_;
    std::size_t ahead_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::optional<PageText>> ready_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace morvex
