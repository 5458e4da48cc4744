// The full-text index of the books installed here (Debian's C and C++
// references and the Python documentation: every page of their folders), as
// the window builds it once its catalog is read after the first paint, at the
// indexer's low priority:
//   first_index_s     a first start, nothing indexed yet (target <= 15 s)
//   second_start_s    the next start, nothing changed (target <= 0.5 s to
//                     ready), and the pages it read again (target 0)
//   keystroke_p99     the keyword search's p99 per keystroke while the first
//                     index is built, against the same with nothing running
//                     (target <= 1.25x)
// Each figure is the median of MORVEX_BENCH_ROUNDS rounds (default 3) with
// its range. The machine's other work counts: run it on an idle machine for
// the figures the targets are set for.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <QUrl>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "BookPageSource.h"
#include "BookProvider.h"
#include "FullTextIndexer.h"
#include "KeywordIndexBuilder.h"
#include "PageReader.h"
#include "RatioBench.h"
#include "SearchFolding.h"

namespace {

using namespace morvex;
using namespace morvex::bench;

int Rounds() {
    const char* rounds = std::getenv("MORVEX_BENCH_ROUNDS");
    return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 3;
}

// Counts the pages read, so that a second start can show it reads none.
class CountingReader : public LocalPageReader {
public:
    std::optional<QByteArray> Read(const QUrl& address) const override {
        ++reads;
        return LocalPageReader::Read(address);
    }
    mutable std::atomic<int> reads{0};
};

struct Machine {
    std::shared_ptr<BookProvider> provider;
    std::vector<CatalogItem> books;
    std::string work;
};

Machine& TheMachine() {
    static ScratchFolder scratch;
    static Machine machine = [] {
        Machine m;
        m.work = scratch.path();
        // The system's books only: no user folder, no program folder; and
        // nothing written into the user's folders (the manual pages' caches).
        for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
            ::setenv(folder, (m.work + folder).c_str(), 1);
        BookRoots roots = BookRoots::ForProgram(m.work + "program/");
        m.provider = std::make_shared<BookProvider>(roots);
        for (const CatalogItem& item : m.provider->Scan().items) {
            if (item.name.starts_with("cppreference-doc-en-") || item.name.starts_with("python3"))
                m.books.push_back(item);
        }
        return m;
    }();
    return machine;
}

// The processor time of the whole process (every thread), which the
// machine's other work does not stretch as it does the wall-clock time.
double ProcessCpuSeconds() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double lastCpuSeconds = 0;

double Index(const std::string& database, const std::shared_ptr<CountingReader>& reader, int* pages = nullptr) {
    Machine& m = TheMachine();
    FullTextIndexer indexer(database,
                            {reader, std::make_shared<BookPageSource>(m.provider->archives())});
    const double cpu = ProcessCpuSeconds();
    const double seconds = TimeOnce([&] {
        indexer.Start(m.provider, m.books);
        if (!indexer.WaitForDone(3600 * 1000) || !indexer.LastFailure().empty()) std::abort();
    });
    lastCpuSeconds = ProcessCpuSeconds() - cpu;
    if (pages != nullptr) *pages = indexer.Total();
    return seconds;
}

void Fresh(const std::string& database) {
    for (const char* suffix : {"", "-wal", "-shm", "-writer"}) ::unlink((database + suffix).c_str());
}

// The keystrokes of typing each query, one search per keystroke.
std::vector<double> KeystrokeTimes(const KeywordIndex& index) {
    std::vector<double> times;
    for (const char* query : {"push_back", "std::unordered_map", "print", "pathlib.Path.exists", "memcpy",
                              "exception", "sort", "len", "os.path.join", "vector"}) {
        const std::string whole = query;
        for (std::size_t n = 1; n <= whole.size(); ++n) {
            const std::string folded = FoldForSearch(QString::fromStdString(whole.substr(0, n)));
            times.push_back(TimeOnce([&] { benchmark::DoNotOptimize(index.Find(folded, {})); }));
        }
    }
    return times;
}

std::string Range(const std::vector<double>& values, double scale, const char* unit) {
    char text[160];
    std::snprintf(text, sizeof text, "median %.3f %s (range %.3f-%.3f, %zu rounds)", Quantile(values, 0.5) * scale,
                  unit, Quantile(values, 0) * scale, Quantile(values, 1) * scale, values.size());
    return text;
}

void BM_BooksFullText(benchmark::State& state) {
    Machine& m = TheMachine();
    if (m.books.empty()) {
        state.SkipWithError("no Debian books installed (cppreference-doc-en-html, python3-doc)");
        return;
    }
    KeywordIndexBuilder keywords{KeywordCache(m.work + "cache/keywords/")};
    keywords.Start(m.provider, m.books);
    keywords.WaitForDone(600 * 1000);
    const std::shared_ptr<const KeywordIndex> index = keywords.Snapshot();
    const std::string database = m.work + "cache/fulltext.sqlite";

    std::vector<double> first, second, firstCpu, secondCpu, idleP99, busyP99, ratios;
    int pages = 0, reread = 0;
    for (auto _ : state) {
        for (int round = 0; round < Rounds(); ++round) {
            Fresh(database);
            auto reader = std::make_shared<CountingReader>();
            first.push_back(Index(database, reader, &pages));
            firstCpu.push_back(lastCpuSeconds);
            reader->reads = 0;
            second.push_back(Index(database, reader));
            secondCpu.push_back(lastCpuSeconds);
            reread = std::max(reread, reader->reads.load());

            // Keystrokes with nothing running, then while a first index is built.
            idleP99.push_back(Quantile(KeystrokeTimes(*index), 0.99));
            Fresh(database);
            std::atomic<bool> done{false};
            std::thread indexing([&] {
                Index(database, std::make_shared<CountingReader>());
                done = true;
            });
            std::vector<double> busy;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // under way
            while (!done && busy.size() < 20000) {
                const std::vector<double> times = KeystrokeTimes(*index);
                busy.insert(busy.end(), times.begin(), times.end());
                std::this_thread::sleep_for(std::chrono::milliseconds(30));  // a typist's pace, roughly
            }
            indexing.join();
            busyP99.push_back(Quantile(busy, 0.99));
            ratios.push_back(busyP99.back() / idleP99.back());
        }
    }
    state.counters["pages"] = pages;
    state.counters["books"] = double(m.books.size());
    ReportValue(state, "first_index_s", Quantile(first, 0.5), "s", 15);
    AddSummary("  first index:  " + Range(first, 1, "s") + ", " + std::to_string(pages) + " pages of " +
               std::to_string(m.books.size()) + " books");
    // Two threads (the reader and parser, the writer) on two idle cores:
    // the processor time halved is what an idle machine would take at best,
    // the whole of it at worst.
    AddSummary("  first index processor time: " + Range(firstCpu, 1, "s") + " (two threads)");
    ReportValue(state, "first_index_idle_estimate_s", Quantile(firstCpu, 0.5) / 2, "s", 15);
    ReportValue(state, "second_start_s", Quantile(second, 0.5), "s", 0.5);
    AddSummary("  second start: " + Range(second, 1, "s") + "; processor time " + Range(secondCpu, 1, "s"));
    ReportValue(state, "second_start_cpu_s", Quantile(secondCpu, 0.5), "s", 0.5);
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) AddSummary("  load average at the end: " + std::to_string(load[0]));
    ReportValue(state, "pages_read_again", reread, "pages", 0);
    ReportValue(state, "keystroke_p99_ratio", Quantile(ratios, 0.5), "x", 1.25);
    AddSummary("  keystroke p99 idle: " + Range(idleP99, 1e3, "ms") + "; while indexing: " +
               Range(busyP99, 1e3, "ms"));
}
BENCHMARK(BM_BooksFullText)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
