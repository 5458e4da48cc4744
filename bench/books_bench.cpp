// The books, measured against baselines in the same run:
//
//   choose_ratio   choosing the 11,228-keyword C++ Devhelp book: the
//                  provider's Load, the outline put into the window's model
//                  and the tree painted, against a plain libxml2 streaming
//                  read of the same file that visits every node and attribute
//                  (target <= 2x, and never more than 150 ms).
//   deep_chain     a 40,000-level chain of entries, each below the one
//                  before, put into a book's outline, against as many
//                  entries side by side (target <= 2x: linear in the depth).
//   scan_ms        discovery: the provider's Scan over every book installed
//                  here plus 50 generated ones, against a scan of the program
//                  folder alone. The window reads the catalog on a worker after
//                  its first paint, so this time is not on that paint's path;
//                  bench/books_launch_bench.sh measures the start itself.
//
// Each side is warmed up, the two sides alternate, and the medians of 15
// rounds are compared; the ratio is printed with the spread of the per-round
// ratios and its target. Generated books are written under /tmp and removed.
#include <benchmark/benchmark.h>
#include <libxml/xmlreader.h>
#include <malloc.h>
#include <time.h>
#include <stdlib.h>

#include <QApplication>
#include <QTreeView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "BookOutline.h"
#include "BookProvider.h"
#include "DevhelpReader.h"
#include "OutlineModel.h"
#include "RatioBench.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 15;
const std::string kCppBook = "/usr/share/devhelp/books/cppreference-doc-en-cpp/cppreference-doc-en-cpp.devhelp2";

// The processor time of this thread, in ms: on a machine shared with other
// work it varies far less than the time on the clock.
double threadMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

double cpuOfLast = 0;  // the processor time of the last millisecondsOf

double millisecondsOf(const std::function<void()>& work) {
    const double cpu = threadMilliseconds();
    const auto start = Clock::now();
    work();
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    cpuOfLast = threadMilliseconds() - cpu;
    return wall;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct Comparison {
    double baseline;
    double measured;
    double ratio;
    double ratioLow;   // 25th percentile of the per-round ratios
    double ratioHigh;  // 75th
    double cpuRatio;   // the same of the processor time of the thread
    double cpuRatioLow;
    double cpuRatioHigh;
};

// Warm-up of both sides, then kRounds rounds in which the two alternate
// which goes first.
Comparison compare(const std::function<void()>& baseline, const std::function<void()>& measured) {
    baseline();
    measured();
    std::vector<double> base, mine, ratios, cpuRatios;
    for (int round = 0; round < kRounds; ++round) {
        double b, m, bc, mc;
        if (round % 2 == 0) {
            b = millisecondsOf(baseline);
            bc = cpuOfLast;
            m = millisecondsOf(measured);
            mc = cpuOfLast;
        } else {
            m = millisecondsOf(measured);
            mc = cpuOfLast;
            b = millisecondsOf(baseline);
            bc = cpuOfLast;
        }
        base.push_back(b);
        mine.push_back(m);
        ratios.push_back(m / b);
        cpuRatios.push_back(bc > 0 ? mc / bc : 0);
    }
    std::vector<double> sorted = ratios;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> cpuSorted = cpuRatios;
    std::sort(cpuSorted.begin(), cpuSorted.end());
    return {median(base),           median(mine),           median(mine) / median(base),
            sorted[kRounds / 4],    sorted[(3 * kRounds) / 4], median(cpuRatios),
            cpuSorted[kRounds / 4], cpuSorted[(3 * kRounds) / 4]};
}

// The baseline: libxml2's streaming reader over the file, every node and
// attribute visited and nothing kept.
std::size_t plainXmlRead(const std::string& path) {
    xmlTextReaderPtr reader = ::xmlReaderForFile(path.c_str(), nullptr, XML_PARSE_NONET | XML_PARSE_COMPACT);
    std::size_t bytes = 0;
    while (::xmlTextReaderRead(reader) == 1) {
        if (::xmlTextReaderNodeType(reader) != XML_READER_TYPE_ELEMENT) continue;
        while (::xmlTextReaderMoveToNextAttribute(reader) == 1) {
            const xmlChar* value = ::xmlTextReaderConstValue(reader);
            bytes += value != nullptr ? 1 : 0;
        }
    }
    ::xmlFreeTextReader(reader);
    return bytes;
}

void BM_ChooseCppBook(benchmark::State& state) {
    if (!std::filesystem::exists(kCppBook)) {
        state.SkipWithError("cppreference-doc-en-html is not installed");
        return;
    }
    morvex::BookRoots roots;
    roots.shelves = {"/usr/share/devhelp/books/"};
    const morvex::BookProvider provider(roots);
    morvex::CatalogItem item;
    for (const morvex::CatalogItem& found : provider.Scan().items) {
        if (found.stem == "cppreference-doc-en-cpp") item = found;
    }
    // The window's side: its outline, the model over it and a painted tree.
    morvex::Outline outline;
    morvex::OutlineModel model(outline, nullptr);
    outline.setObserver(&model);
    QTreeView tree;
    tree.resize(250, 600);
    tree.setModel(&model);
    tree.show();
    Comparison result{};
    for (auto _ : state) {
        result = compare([] { benchmark::DoNotOptimize(plainXmlRead(kCppBook)); },
                         [&] {
                             auto content = provider.Load(item);
                             outline.TakeFrom(content->outline);
                             tree.viewport()->repaint();
                         });
    }
    outline.setObserver(nullptr);
    state.counters["baseline_ms"] = result.baseline;
    state.counters["choose_ms"] = result.measured;
    state.counters["choose_ratio"] = result.ratio;
    state.counters["choose_cpu_ratio"] = result.cpuRatio;
    std::printf("choose the C++ book: %.1f ms vs plain XML read %.1f ms: ratio %.2fx (rounds p25-p75 %.2f-%.2f); "
                "target <= 2x and < 150 ms\n"
                "  in processor time of the thread: ratio %.2fx (rounds p25-p75 %.2f-%.2f)\n",
                result.measured, result.baseline, result.ratio, result.ratioLow, result.ratioHigh, result.cpuRatio,
                result.cpuRatioLow, result.cpuRatioHigh);
}
BENCHMARK(BM_ChooseCppBook)->Unit(benchmark::kMillisecond)->Iterations(1);

// Entries one below the other, or side by side: a book's outline takes as
// long for either.
std::size_t outlineOf(int entries, bool chain) {
    morvex::BookOutline outline;
    const std::optional<std::string> target = std::string("page.html");
    for (int i = 0; i < entries; ++i) {
        if (!chain) outline.Close();
        outline.Open("entry", target);
    }
    return outline.Finish(morvex::KeywordList(), "Keywords")->outline.size();
}

void BM_DeepChain(benchmark::State& state) {
    constexpr int kLevels = 40000;
    morvex::bench::Ratio ratio;
    for (auto _ : state) {
        ratio = morvex::bench::MeasureRatio([] { benchmark::DoNotOptimize(outlineOf(kLevels, false)); },
                                            [] { benchmark::DoNotOptimize(outlineOf(kLevels, true)); });
    }
    morvex::bench::Report(state, "deep_chain", ratio, 2.0);
}
BENCHMARK(BM_DeepChain)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string makeTemporaryFolder() {
    char pattern[] = "/tmp/morvex-books-bench-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) std::abort();
    return std::string(pattern) + "/";
}

// 50 books of 2,000 keywords each, as a user's folder might hold them.
void writeGeneratedBooks(const std::string& folder) {
    for (int book = 0; book < 50; ++book) {
        std::ofstream out(folder + "generated" + std::to_string(book) + ".devhelp2");
        out << "<?xml version=\"1.0\"?>\n<book xmlns=\"http://www.devhelp.net/book\" title=\"Generated " << book
            << "\" name=\"g" << book << "\" link=\"index.html\" version=\"2\">\n<chapters>\n";
        for (int c = 0; c < 50; ++c) out << "  <sub name=\"Chapter " << c << "\" link=\"c" << c << ".html\"/>\n";
        out << "</chapters>\n<functions>\n";
        for (int k = 0; k < 2000; ++k)
            out << "  <keyword type=\"function\" name=\"ns::function_" << k << "\" link=\"c" << k % 50
                << ".html#f" << k << "\"/>\n";
        out << "</functions>\n</book>\n";
    }
}

void BM_DiscoverBooks(benchmark::State& state) {
    const std::string root = makeTemporaryFolder();
    const std::string program = root + "program/";
    const std::string user = root + "user/";
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(user);
    writeGeneratedBooks(user);
    morvex::BookRoots all = morvex::BookRoots::ForProgram(program);
    all.userFolders = {user};
    morvex::BookRoots none;
    none.siteListFolders = {program};
    const morvex::BookProvider withBooks(all);
    const morvex::BookProvider noBooks(none);
    std::size_t listed = 0;
    Comparison result{};
    for (auto _ : state) {
        result = compare([&] { benchmark::DoNotOptimize(noBooks.Scan()); },
                         [&] { listed = withBooks.Scan().items.size(); });
    }
    std::filesystem::remove_all(root);
    state.counters["books"] = double(listed);
    state.counters["scan_ms"] = result.measured;
    state.counters["no_books_ms"] = result.baseline;
    std::printf("discover %zu books: %.1f ms (no books: %.2f ms), on a worker after the first paint; "
                "first paint target <= 1.1x of a start without books: see bench/books_launch_bench.sh\n",
                listed, result.measured, result.baseline);
}
BENCHMARK(BM_DiscoverBooks)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Page faults are costly and erratic on virtual machines. Freed memory is
    // kept in the process, so that after the warm-up both sides work on
    // memory that is already there, as the project's other benchmarks do.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    QApplication application(argc, argv);
    return morvex::bench::RunBenchmarks(argc, argv);
}
