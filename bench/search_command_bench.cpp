// `morvexviewer --search QUERY` from a warm cache, each answer a new process
// (start, catalog, keyword cache, ranking, printing), against a process that
// only opens and reads the same cache (open_cache), in one run:
//   search_command_ratio  target <= 10x; and the command's own median
//   search_command_ms     target <= 150 ms
// Over the books installed here (the machine's $XDG_DATA_DIRS) with a cache
// folder of the benchmark's own, filled by one untimed search first.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "RatioBench.h"

extern char** environ;

namespace {

using namespace morvex::bench;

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
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    for (auto _ : state) {
        const Ratio ratio = MeasureRatio([] { Run({MORVEX_OPEN_CACHE}); },
                                         [&] { Run({MORVEX_VIEWER, "--search", queries[next++ % queries.size()]}); },
                                         21, 3);
        Report(state, "search_command_ratio", ratio, 10.0);
        ReportValue(state, "search_command_ms", ratio.subject * 1e3, "ms", 150);
    }
}
BENCHMARK(BM_SearchCommand)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv); }
