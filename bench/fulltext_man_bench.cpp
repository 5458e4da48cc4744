// The full text of the system's manual pages, read from their roff source,
// as the window indexes them after the other books at the indexer's low
// priority:
//   first_index   a first start, nothing indexed yet: the pages, and the
//                 processor time of the whole process (every thread) and the
//                 wall-clock time it took
//   second_start  the next start, nothing changed: the same, and the pages
//                 read again (expected 0)
// and the size of the index file after the first index;
//   text_only     every page read and reduced to its text, nothing indexed:
//                 the part of the first index that is the source reader's
// Each figure is the median of MORVEX_BENCH_ROUNDS rounds (default 1: a
// first index of every page takes a while) with its range.
#include <stdlib.h>
#include <sys/resource.h>

#include <QElapsedTimer>
#include <QUrl>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "BookPageSource.h"
#include "BookProvider.h"
#include "FullTextIndexer.h"
#include "RatioBench.h"
#include "SitePages.h"

namespace {

using namespace morvex;

double ProcessCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Counts the pages read, so that a second start can show it reads none.
class CountingSource : public BookPageSource {
public:
    using BookPageSource::BookPageSource;
    std::optional<QByteArray> Read(const QUrl& address) const override {
        ++reads;
        return BookPageSource::Read(address);
    }
    mutable std::atomic<int> reads{0};
};

struct Run {
    double cpu = 0, wall = 0;
    int pages = 0, reads = 0;
};

Run IndexOnce(const std::shared_ptr<BookProvider>& provider, const std::vector<CatalogItem>& books,
              const std::string& database) {
    auto source = std::make_shared<CountingSource>(provider->archives());
    FullTextIndexer indexer(database, {source});
    const double cpu = ProcessCpuSeconds();
    QElapsedTimer wall;
    wall.start();
    indexer.Start(provider, books);
    while (!indexer.WaitForDone(1000)) {
    }
    Run run{ProcessCpuSeconds() - cpu, wall.elapsed() / 1000.0, indexer.Total(), source->reads.load()};
    if (!indexer.LastFailure().empty()) std::fprintf(stderr, "failure: %s\n", indexer.LastFailure().c_str());
    return run;
}

void Print(const char* name, std::vector<Run> runs) {
    auto figure = [&](auto field, const char* unit) {
        std::vector<double> values;
        for (const Run& run : runs) values.push_back(double(field(run)));
        std::sort(values.begin(), values.end());
        std::printf("  %s median %.2f%s (range %.2f-%.2f)", "", values[values.size() / 2], unit, values.front(),
                    values.back());
    };
    std::printf("%s: pages %d\n", name, runs.front().pages);
    std::printf("  processor");
    figure([](const Run& r) { return r.cpu; }, " s");
    std::printf("\n  wall     ");
    figure([](const Run& r) { return r.wall; }, " s");
    std::printf("\n  read     ");
    figure([](const Run& r) { return r.reads; }, " pages");
    std::printf("\n");
}

}  // namespace

int main() {
    const char* env = std::getenv("MORVEX_BENCH_ROUNDS");
    const int rounds = env != nullptr && std::atoi(env) > 0 ? std::atoi(env) : 1;
    bench::ScratchFolder scratch;
    const std::string work = scratch.path();
    ::setenv("XDG_DATA_HOME", (work + "data").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (work + "cache").c_str(), 1);
    const auto provider = std::make_shared<BookProvider>(BookRoots::ForProgram(work + "program/"));
    std::vector<CatalogItem> books;
    for (const CatalogItem& item : provider->Scan().items) {
        if (item.path == "man:") books.push_back(item);
    }
    if (books.empty()) {
        std::printf("no manual pages here\n");
        return 0;
    }
    std::vector<Run> first, second;
    for (int round = 0; round < rounds; ++round) {
        const std::string database = work + "fulltext" + std::to_string(round) + ".sqlite";
        first.push_back(IndexOnce(provider, books, database));
        std::error_code error;
        std::printf("index file after the first index: %.1f MB\n",
                    double(std::filesystem::file_size(database, error)) / (1 << 20));
        second.push_back(IndexOnce(provider, books, database));
    }
    Print("first_index", first);
    Print("second_start", second);
    // The source reader alone, on one thread: the pages the index was given.
    std::vector<Run> textOnly;
    for (int round = 0; round < rounds; ++round) {
        const auto content = provider->Load(books.front());
        const CountingSource source(provider->archives());
        const double cpu = ProcessCpuSeconds();
        QElapsedTimer wall;
        wall.start();
        Run run;
        std::uint64_t bytes = 0;
        for (const QUrl& page : PagesOfSite(books.front(), *content)) {
            if (const auto text = source.Read(page)) bytes += std::uint64_t(text->size());
            ++run.pages;
        }
        run.cpu = ProcessCpuSeconds() - cpu;
        run.wall = wall.elapsed() / 1000.0;
        run.reads = int(bytes >> 20);
        textOnly.push_back(run);
    }
    Print("text_only (read = MB of HTML made)", textOnly);
    return 0;
}
