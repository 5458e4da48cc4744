// A catalog refresh over 10,000 site list files against a baseline that opens,
// reads the first line of, and closes each file, in the same run:
//   refresh_ratio = refresh / baseline (target <= 2)
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "SiteGenerator.h"
#include "ViewerController.h"
#include "../tests/support/CatalogView.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string& catalogDir() {
    static const std::string dir = [] {
        char templ[] = "/tmp/morvex-catalog-XXXXXX";
        if (!::mkdtemp(templ)) std::abort();
        std::string d = std::string(templ) + "/";
        for (int i = 0; i < 10000; ++i) {
            const std::string name = "site" + std::to_string(i) + ".lst";
            WriteFile(d + name, "Site " + std::to_string(i) + "|index.htm|ref/\r\nTop\r\n a=a.htm\r\n");
        }
        return d;
    }();
    return dir;
}


std::size_t baselineFirstLines(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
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
        for (ssize_t i = 0; i < n && buffer[i] != '\n'; ++i) ++total;
    }
    return total;
}

void BM_CatalogRefresh(benchmark::State& state) {
    const std::string& dir = catalogDir();
    morvex::test::CatalogView view;
    morvex::ViewerController controller(dir, view);
    double baseline = 0, refresh = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(baselineFirstLines(dir));
        const auto t1 = Clock::now();
        controller.UpdateSiteListClick(false);
        const auto t2 = Clock::now();
        baseline += std::chrono::duration<double>(t1 - t0).count();
        refresh += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(view.sites.size());
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["refresh_ms"] = refresh / n * 1e3;
    state.counters["refresh_ratio"] = refresh / baseline;
}
BENCHMARK(BM_CatalogRefresh)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

BENCHMARK_MAIN();
