// What reading CHM pages through the helper process costs: a page read
// through ChmHelperPool (its helper already running, the book already open
// there) against the same read from chmlib in this process, the file and
// chmlib's block cache warm on both sides. The book is chmcmd's file of five
// LZX blocks from the fuzz seeds: a small page (one block) and a 147 KB page
// (all five). The budget is the time per read (a page the engine waits
// for); the ratios show the price of the process boundary, a copy through
// the kernel and two wake-ups, against a copy out of chmlib's cache.
#include <string>

#include "ChmArchive.h"
#include "ChmHelper.h"
#include "RatioBench.h"

namespace {

using namespace morvex;
using namespace morvex::bench;

const std::string kBook = std::string(MORVEX_SOURCE_DIR) + "/fuzz/corpus/chm_fuzz/lzx-chmcmd-five-blocks.chm";

void ChmPageThroughHelper(benchmark::State& state) {
    ChmHelperPool pool({MORVEX_CHM_READER_PATH, 1});
    const ChmArchive archive(kBook);
    constexpr int kReads = 200;
    for (auto _ : state) {
        for (const char* page : {"/index.html", "/big.html"}) {
            const std::string name = page;
            std::size_t bytes = 0;
            const Ratio ratio = MeasureRatio(
                [&] {
                    for (int i = 0; i < kReads; ++i) bytes += archive.Read(name, 1 << 20)->size();
                },
                [&] {
                    for (int i = 0; i < kReads; ++i) bytes += pool.Read(kBook, name, 1 << 20)->size();
                });
            benchmark::DoNotOptimize(bytes);
            const std::string label = name == "/index.html" ? "chm_small_page" : "chm_147KB_page";
            Report(state, label + "_helper_vs_here", ratio, name == "/index.html" ? 40.0 : 20.0);
            ReportValue(state, label + "_us_per_read", ratio.subject / kReads * 1e6, "us", 1000);
        }
    }
}
BENCHMARK(ChmPageThroughHelper)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
