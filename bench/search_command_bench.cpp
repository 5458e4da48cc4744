// `morvexviewer --search QUERY` from a warm cache, each answer a new process
// (start, catalog, keyword cache, ranking, printing), against a process that
// only opens and reads the same cache (open_cache), in one run:
//   search_command_ratio  target <= 10x; and the command's own median
//   search_command_ms     target <= 150 ms, and its processor time, which a
//                         busy machine does not stretch
// Over the books installed here (the machine's $XDG_DATA_DIRS) with a cache
// folder of the benchmark's own, filled by one untimed search first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RatioBench.h"

extern char** environ;

namespace {

using namespace morvex::bench;

// The child's processor time (user and system), which the machine's other
// work does not stretch as it does the wall-clock time.
double lastCpuSeconds = 0;

int Run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    lastCpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string LoadAverage() {
    double load[1] = {0};
    if (::getloadavg(load, 1) != 1) return "unknown";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", load[0]);
    return text;
}

void BM_SearchCommand(benchmark::State& state) {
    static ScratchFolder scratch;
    ::setenv("XDG_CACHE_HOME", (scratch.path() + "cache").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (scratch.path() + "config").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (scratch.path() + "state").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    const std::vector<std::string> queries = {"push_back", "print", "std::vector", "len", "table"};
    // Fills the cache: the indexes, and the addresses of the sites hit.
    for (const std::string& query : queries) Run({MORVEX_VIEWER, "--search", query});
    std::size_t next = 0;
    std::vector<double> cpu;
    for (auto _ : state) {
        const Ratio ratio = MeasureRatio([] { Run({MORVEX_OPEN_CACHE}); },
                                         [&] {
                                             Run({MORVEX_VIEWER, "--search", queries[next++ % queries.size()]});
                                             cpu.push_back(lastCpuSeconds);
                                         },
                                         21, 3);
        Report(state, "search_command_ratio", ratio, 10.0);
        ReportValue(state, "search_command_ms", ratio.subject * 1e3, "ms", 150);
        ReportValue(state, "search_command_cpu_ms", Quantile(cpu, 0.5) * 1e3, "ms", 150);
        char spread[160];
        std::snprintf(spread, sizeof spread, "  processor time quartiles %.1f-%.1f ms; load average now %s",
                      Quantile(cpu, 0.25) * 1e3, Quantile(cpu, 0.75) * 1e3, LoadAverage().c_str());
        AddSummary(spread);
    }
}
BENCHMARK(BM_SearchCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
