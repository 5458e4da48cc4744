// Loading a large site list, against a baseline that reads the same file
// whole and splits it into lines, in the same run (bench/RatioBench.h: warm-up,
// alternating order, medians of 11 rounds):
//   load      ReadSiteList + LoadOutline, the entry indexes included  (<= 3x),
//             with the file in the page cache (warm) and read from the disk
//             (cold: its pages dropped before each timed side), and once in a
//             freshly started process each (first: no memory freed before to
//             reuse, every page faulted in, as when the viewer starts)
//   first     the first EntryPath after a load, as the first click    (<= 16 ms)
//   lookup    a later EntryPath                                       (< 1 us)
//   peak      peak memory above the start, over the file's size       (<= 2x)
// for 1,000,000 lines (29 MB) and, for the first click, 4,000,000 lines.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string_view>
#include <vector>

#include "EntryTable.h"
#include "Outline.h"
#include "RatioBench.h"
#include "SiteGenerator.h"
#include "SiteList.h"

namespace {

using namespace morvex::bench;

const ScratchFolder& scratch() {
    static const ScratchFolder folder;
    return folder;
}

const std::string& sitePath(std::size_t lines) {
    static std::string paths[2];
    std::string& path = paths[lines > 1000000 ? 1 : 0];
    if (path.empty()) {
        path = scratch().path() + "site" + std::to_string(lines) + ".lst";
        if (!WriteFile(path, MakeSiteListText(lines))) std::abort();
        // On the disk before anything is timed, so that no write-back runs
        // beside the measurements.
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || ::fsync(fd) != 0) std::abort();
        ::close(fd);
    }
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

// What the catalog does when a site list is chosen.
void load(const std::string& path, morvex::Outline& outline, morvex::EntryTable& entries) {
    morvex::SiteListText site = morvex::ReadSiteList(path);
    morvex::LoadOutline(std::move(site), outline, entries);
}

// Drops the file's pages from the page cache, so that the next read of it
// comes from the disk. False where that cannot be done (a file system kept in
// memory, say): then there is no cold read to measure.
bool dropFromPageCache(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    bool dropped = false;
    if (::fstat(fd, &info) == 0 && info.st_size > 0) {
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        const auto size = static_cast<std::size_t>(info.st_size);
        void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            std::vector<unsigned char> pages((size + 4095) / 4096);
            if (::mincore(map, size, pages.data()) == 0) {
                std::size_t resident = 0;
                for (unsigned char page : pages) resident += page & 1;
                dropped = resident * 10 < pages.size();
            }
            ::munmap(map, size);
        }
    }
    ::close(fd);
    return dropped;
}

void loadHugeSite(benchmark::State& state, bool cold) {
    const std::string& path = sitePath(1000000);
    const std::string name = std::string("load+index 1e6 ") + (cold ? "cold" : "warm");
    for (auto _ : state) {
        if (cold && !dropFromPageCache(path)) {
            AddSummary(name + ": the page cache cannot be dropped here, no cold figure");
            continue;
        }
        const Ratio ratio = MeasureRatio(
            [&] { benchmark::DoNotOptimize(baselineReadAndSplit(path)); },
            [&] {
                morvex::Outline outline;
                morvex::EntryTable entries;
                load(path, outline, entries);
                benchmark::DoNotOptimize(entries.size());
            },
            11, 2, [&] { if (cold) dropFromPageCache(path); });
        Report(state, name, ratio, 3.0);
    }
}

void BM_LoadHugeSite(benchmark::State& state) { loadHugeSite(state, false); }
BENCHMARK(BM_LoadHugeSite)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_LoadHugeSiteCold(benchmark::State& state) { loadHugeSite(state, true); }
BENCHMARK(BM_LoadHugeSiteCold)->Unit(benchmark::kMillisecond)->Iterations(1);

std::string selfPath() {
    char self[4096] = {};
    if (::readlink("/proc/self/exe", self, sizeof self - 1) <= 0) std::abort();
    return self;
}

// Runs this program with `flag` and the path, which prints one number.
double runChild(const std::string& flag, const std::string& path) {
    const std::string command = selfPath() + " " + flag + path;
    std::FILE* child = ::popen(command.c_str(), "r");
    double value = 0;
    if (!child || std::fscanf(child, "%lf", &value) != 1) std::abort();
    ::pclose(child);
    return value;
}

// Each side once in a process of its own, in turns.
void BM_LoadHugeSiteFirst(benchmark::State& state) {
    const std::string& path = sitePath(1000000);
    for (auto _ : state) {
        std::vector<double> b, s;
        for (int round = 0; round < 11; ++round) {
            if (round % 2 == 0) {
                b.push_back(runChild("--time-baseline=", path));
                s.push_back(runChild("--time-load=", path));
            } else {
                s.push_back(runChild("--time-load=", path));
                b.push_back(runChild("--time-baseline=", path));
            }
        }
        Report(state, "load+index 1e6 first", RatioOfTimes(b, s), 3.0);
    }
}
BENCHMARK(BM_LoadHugeSiteFirst)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first lookup after a load is what the first click costs.
void BM_FirstClick(benchmark::State& state) {
    const std::size_t lines = static_cast<std::size_t>(state.range(0));
    const std::string& path = sitePath(lines);
    for (auto _ : state) {
        std::vector<double> times;
        for (int round = 0; round < 11; ++round) {
            morvex::Outline outline;
            morvex::EntryTable entries;
            load(path, outline, entries);
            times.push_back(TimeOnce([&] { benchmark::DoNotOptimize(entries.EntryPath("entry1_1")); }));
        }
        ReportValue(state, "first click " + std::to_string(lines / 1000000) + "e6 lines",
                    Quantile(times, 0.5) * 1e3, "ms", 16);
    }
}
BENCHMARK(BM_FirstClick)->Arg(1000000)->Arg(4000000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_EntryPathLookup(benchmark::State& state) {
    morvex::Outline outline;
    morvex::EntryTable entries;
    load(sitePath(1000000), outline, entries);
    std::vector<std::string> names;
    for (int i = 0; i < 1024; ++i) names.push_back("ENTRY" + std::to_string(i * 37 % 50000) + "_3");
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
    load(path, outline, entries);
    entries.EntryPath("x");
    return statusKb("VmHWM:") - start;
}

void BM_PeakMemory(benchmark::State& state) {
    const std::string& path = sitePath(1000000);
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    const double fileKb = static_cast<double>(in.tellg()) / 1024.0;
    for (auto _ : state) {
        std::vector<double> peaks;
        for (int round = 0; round < 3; ++round) peaks.push_back(runChild("--measure-peak=", path));
        state.counters["file_mb"] = fileKb / 1024.0;
        ReportValue(state, "peak memory / file 1e6", Quantile(peaks, 0.5) / fileKb, "x", 2.0);
    }
}
BENCHMARK(BM_PeakMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    // The measurements made in a process of their own.
    const auto child = [&](std::string_view flag) -> const char* {
        return argc == 2 && std::string_view(argv[1]).substr(0, flag.size()) == flag ? argv[1] + flag.size()
                                                                                       : nullptr;
    };
    if (const char* path = child("--measure-peak=")) {
        std::printf("%ld\n", measurePeakKb(path));
        return 0;
    }
    if (const char* path = child("--time-baseline=")) {
        std::printf("%.9f\n", TimeOnce([&] { benchmark::DoNotOptimize(baselineReadAndSplit(path)); }));
        return 0;
    }
    if (const char* path = child("--time-load=")) {
        std::printf("%.9f\n", TimeOnce([&] {
                        morvex::Outline outline;
                        morvex::EntryTable entries;
                        load(path, outline, entries);
                        benchmark::DoNotOptimize(entries.size());
                    }));
        return 0;
    }
    return RunBenchmarks(argc, argv);
}
