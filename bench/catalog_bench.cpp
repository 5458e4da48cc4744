// A catalog refresh over 10,000 site list files against a baseline that opens,
// reads the first line of, and closes each file, in the same run
// (bench/RatioBench.h): refresh / baseline, target <= 1.25 (the catalog's own
// share; the window's is measured by ui_bench).
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "RatioBench.h"
#include "SiteGenerator.h"
#include "ViewerController.h"
#include "../tests/support/CatalogView.h"

namespace {

using Clock = std::chrono::steady_clock;

// The 10,000 files are written once, on the first call; later calls return the same path. The
// folder object is a static declared before the path, so it lives until the program exits.
const std::string& catalogDir() {
    static const morvex::bench::ScratchFolder folder;
    static const std::string dir = [] {
        const std::string d = folder.path();
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "site" + std::to_string(i) + ".lst";
            WriteFile(d + name, "Site " + std::to_string(i) + "|index.htm|ref/\r\nTop\r\n a=a.htm\r\n");
        }
        return d;
    }();
    return dir;
}

// Lists the whole folder before opening a file. The returned byte count gives the caller a result
// to keep, so the scan can't be optimized away.
std::size_t baselineFirstLines(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            // Skips "." and "..", along with hidden files.
            if (e->d_name[0] != '.') names.emplace_back(e->d_name);
        }
        ::closedir(d);
    }
    std::size_t total = 0;
    char buffer[4096];
    for (const std::string& name : names) {
        const int fd = ::open((dir + name).c_str(), O_RDONLY);
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        ::close(fd);
        // For site7.lst this adds 22: the 21 characters of "Site 7|index.htm|ref/" and the "\r".
        // An empty file or a failed read (n of -1) adds nothing.
        for (ssize_t i = 0; i < n && buffer[i] != '\n'; ++i) ++total;
    }
    return total;
}

void BM_CatalogRefresh(benchmark::State& state) {
    // Called ahead of the loop so that writing the files stays out of the measurement.
    const std::string& dir = catalogDir();
    morvex::test::CatalogView view;
    morvex::ViewerController controller(dir, view);
    for (auto _ : state) {
        // The baseline goes first, the refresh second; the ratio is second over first.
        const auto ratio = morvex::bench::MeasureRatio(
            [&] { benchmark::DoNotOptimize(baselineFirstLines(dir)); },
            [&] { controller.UpdateSiteListClick(false); });
        state.counters["files"] = static_cast<double>(view.sites.size());
        morvex::bench::Report(state, "catalog refresh 10,000", ratio, 1.25);
    }
}
BENCHMARK(BM_CatalogRefresh)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) { return morvex::bench::RunBenchmarks(argc, argv); }
