// The pages of a first index are read and parsed on several threads, and the
// writer still gets them in the order given (a page named by two sites, the
// manual pages after the books: the order is the indexer's decision), no
// further ahead of it than asked, and a page that cannot be read as nothing.
#include <gtest/gtest.h>

#include <QString>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

#include "PageExtractor.h"

using namespace morvex;

namespace {

// Pages "test:N" whose title is N; the earlier a page, the longer it takes,
// so that later pages are done first on other threads. "test:missing" cannot
// be read.
class SlowReader : public PageReader {
public:
    bool Handles(const QUrl&) const override { return true; }
    std::optional<PageStamp> Stamp(const QUrl&) const override { return PageStamp{}; }
    std::optional<QByteArray> Read(const QUrl& address) const override {
        ++reads;
        {
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        }
        const QString name = address.path();
        if (name == "missing") return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 12 - name.toInt())));
        return "<title>" + name.toUtf8() + "</title><p>text of " + name.toUtf8() + "</p>";
    }
    mutable std::atomic<int> reads{0};
    mutable std::mutex mutex;
    mutable std::set<std::thread::id> threads;
};

std::vector<PageExtractor::Page> Pages(const SlowReader& reader, int count) {
    std::vector<PageExtractor::Page> pages;
    for (int i = 0; i < count; ++i) {
        const QString name = i == 5 ? QStringLiteral("missing") : QString::number(i);
        pages.push_back({&reader, QUrl("test:" + name)});
    }
    return pages;
}

}  // namespace

TEST(PageExtractor, PagesComeInTheOrderGivenFromSeveralThreads) {
    for (const unsigned threads : {1u, 2u, 4u}) {
        SlowReader reader;
        PageExtractor extractor(Pages(reader, 24), 8, threads);
        for (int i = 0; i < 24; ++i) {
            const std::optional<PageText> text = extractor.Next();
            if (i == 5) {
                EXPECT_FALSE(text) << threads;
                continue;
            }
            ASSERT_TRUE(text) << threads << " threads, page " << i;
            EXPECT_EQ(text->title, QString::number(i)) << threads << " threads";
            EXPECT_EQ(text->body, "text of " + QString::number(i)) << threads << " threads";
        }
        EXPECT_EQ(reader.reads, 24);
        // Each thread takes pages as it comes free, so any of them may get most.
        EXPECT_EQ(reader.threads.size() > 1, threads > 1) << threads;
    }
}

TEST(PageExtractor, NoFurtherAheadThanAskedWhateverTheThreads) {
    SlowReader reader;
    PageExtractor extractor(Pages(reader, 40), 3, 4);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(reader.reads, 3);
    extractor.Next();
    for (int i = 0; i < 500 && reader.reads < 4; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(reader.reads, 4);
}

TEST(PageExtractor, EndsWithPagesLeft) {
    SlowReader reader;
    {
        PageExtractor extractor(Pages(reader, 1000), 16, 4);
        extractor.Next();
    }  // stops after the pages under way instead of reading on
    EXPECT_LE(reader.reads, 1 + 16);
}
