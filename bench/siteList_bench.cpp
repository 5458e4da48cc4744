// Loading a 1,000,000-line site list, measured against a baseline that reads
// the same file whole and splits it into lines, in the same run:
//   load_ratio  = (ReadSiteList + LoadOutline) / baseline   (target <= 4)
//   index_ratio = first EntryPath (index build) / baseline  (target <= 3)
//   lookup_ns   = a later EntryPath                         (target < 1000)
//   peak_ratio  = peak memory above start / file size       (target <= 3)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string_view>
#include <vector>

#include "EntryTable.h"
#include "Outline.h"
#include "SiteGenerator.h"
#include "SiteList.h"

namespace {

using Clock = std::chrono::steady_clock;

const std::string& sitePath() {
    static const std::string path = [] {
        char dir[] = "/tmp/morvex-bench-XXXXXX";
        if (!::mkdtemp(dir)) std::abort();
        std::string p = std::string(dir) + "/huge.lst";
        if (!WriteFile(p, MakeSiteListText(1000000))) std::abort();
        return p;
    }();
    return path;
}

// What any reader of the file must do at least: read it whole in one go and
// find its lines.
std::size_t baselineReadAndSplit(const std::string& path) {
    std::string bytes;
    if (std::FILE* f = std::fopen(path.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        bytes.resize(static_cast<std::size_t>(std::ftell(f)));
        std::fseek(f, 0, SEEK_SET);
        bytes.resize(std::fread(bytes.data(), 1, bytes.size(), f));
        std::fclose(f);
    }
    std::vector<std::string_view> lines;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        const char* q = p;
        while (q < end && *q != '\r' && *q != '\n') ++q;
        lines.emplace_back(p, static_cast<std::size_t>(q - p));
        if (q < end && *q == '\r') ++q;
        if (q < end && *q == '\n') ++q;
        p = q;
    }
    benchmark::DoNotOptimize(lines.data());
    return lines.size();
}

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

void BM_LoadHugeSite(benchmark::State& state) {
    const std::string& path = sitePath();
    double baseline = 0, load = 0, index = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        benchmark::DoNotOptimize(baselineReadAndSplit(path));
        const auto t1 = Clock::now();
        morvex::Outline outline;
        morvex::EntryTable entries;
        {
            const morvex::SiteListText site = morvex::ReadSiteList(path);
            morvex::LoadOutline(site, outline, entries);
        }
        const auto t2 = Clock::now();
        benchmark::DoNotOptimize(entries.EntryPath("entry1_1"));
        const auto t3 = Clock::now();
        baseline += seconds(t0, t1);
        load += seconds(t1, t2);
        index += seconds(t2, t3);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["baseline_ms"] = baseline / n * 1e3;
    state.counters["load_ms"] = load / n * 1e3;
    state.counters["index_ms"] = index / n * 1e3;
    state.counters["load_ratio"] = load / baseline;
    state.counters["index_ratio"] = index / baseline;
}
BENCHMARK(BM_LoadHugeSite)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_EntryPathLookup(benchmark::State& state) {
    morvex::Outline outline;
    morvex::EntryTable entries;
    morvex::LoadOutline(morvex::ReadSiteList(sitePath()), outline, entries);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) names.push_back("ENTRY" + std::to_string(i * 37 % 50000) + "_3");
    entries.EntryPath("warm");  // builds the index
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(entries.EntryPath(names[i++ & 1023]));
}
BENCHMARK(BM_EntryPathLookup)->Unit(benchmark::kNanosecond);

long statusKb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    }
    return -1;
}

// Measured in a freshly started copy of this program, so that nothing the
// other benchmarks allocated (and the allocator kept) hides the growth.
long measurePeakKb(const std::string& path) {
    const long start = statusKb("VmRSS:");
    morvex::Outline outline;
    morvex::EntryTable entries;
    morvex::LoadOutline(morvex::ReadSiteList(path), outline, entries);
    entries.EntryPath("x");
    return statusKb("VmHWM:") - start;
}

void BM_PeakMemory(benchmark::State& state) {
    const std::string& path = sitePath();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const double fileKb = static_cast<double>(in.tellg()) / 1024.0;
    long peak = 0;
    for (auto _ : state) {
        char self[4096] = {};
        if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) std::abort();
        const std::string command = std::string(self) + " --measure-peak=" + path;
        std::FILE* child = ::popen(command.c_str(), "r");
        if (!child || std::fscanf(child, "%ld", &peak) != 1) std::abort();
        ::pclose(child);
    }
    state.counters["file_mb"] = fileKb / 1024.0;
    state.counters["peak_mb"] = static_cast<double>(peak) / 1024.0;
    state.counters["peak_ratio"] = static_cast<double>(peak) / fileKb;
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    const std::string_view flag = "--measure-peak=";
    if (argc == 2 && std::string_view(argv[1]).substr(0, flag.size()) == flag) {
        std::printf("%ld\n", measurePeakKb(argv[1] + flag.size()));
        return 0;
    }
    // Page faults are costly and erratic on virtual machines. Keep freed memory
    // in the process, so that after the first iteration the baseline and the
    // subject both work on memory that is already there.
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
