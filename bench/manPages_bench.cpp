// The manual pages: finding every page of the machine against a bare readdir
// walk of the same folders (descriptions from the cache of an earlier walk,
// as on every start after the first), and a page rendered and made into the
// page the engine is given against `mandoc -T html` of the same file alone.
//
//   build/bench/manPages_bench [--benchmark_filter=…]
#include <dirent.h>
#include <stdlib.h>

#include <QUrl>
#include <filesystem>

#include "BookArchives.h"
#include "ManPageBook.h"
#include "ManPageIndex.h"
#include "ManProcess.h"
#include "RatioBench.h"

namespace morvex::bench {
namespace {

// Every folder a walk of `roots` for `language` lists, found once.
std::vector<std::string> walkedFolders(const std::vector<std::string>& roots, const std::string& language) {
    std::vector<std::string> folders;
    for (const std::string& root : roots) {
        std::vector<std::string> trees = {root};
        for (const auto& entry : std::filesystem::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (IsLanguageFolder(name, language) && entry.is_directory()) trees.push_back(root + name + "/");
        }
        for (const std::string& tree : trees) {
            for (const auto& entry : std::filesystem::directory_iterator(tree)) {
                const std::string name = entry.path().filename().string();
                if (name.size() >= 4 && name.compare(0, 3, "man") == 0 && entry.is_directory())
                    folders.push_back(tree + name + "/");
            }
        }
    }
    return folders;
}

std::size_t bareWalk(const std::vector<std::string>& roots, const std::vector<std::string>& folders) {
    std::size_t names = 0;
    auto list = [&names](const std::string& folder) {
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr) return;
        while (const dirent* entry = ::readdir(dir)) names += entry->d_name[0] != 0;
        ::closedir(dir);
    };
    for (const std::string& root : roots) list(root);
    for (const std::string& folder : folders) list(folder);
    return names;
}

void BM_Discovery(benchmark::State& state) {
    ScratchFolder scratch;
    const std::vector<std::string> roots = ManPageRoots();
    const std::string cache = scratch.path() + "names.cache";
    const std::vector<std::string> folders = walkedFolders(roots, "ja");
    std::size_t pages = FindManPages(roots, "ja", cache).pages.size();  // the first start: fills the cache
    for (auto _ : state) {
        const Ratio ratio = MeasureRatio([&] { benchmark::DoNotOptimize(bareWalk(roots, folders)); },
                                         [&] { pages = FindManPages(roots, "ja", cache).pages.size(); });
        Report(state, "discovery_vs_readdir", ratio, 1.5);
    }
    state.counters["pages"] = static_cast<double>(pages);
    state.counters["folders"] = static_cast<double>(folders.size());
}
BENCHMARK(BM_Discovery)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_PageRendered(benchmark::State& state) {
    const std::string file = "/usr/share/man/man3/printf.3.gz";
    if (FindProgram("mandoc").empty() || !std::filesystem::exists(file)) {
        state.SkipWithError("mandoc or manpages-dev is not installed");
        return;
    }
    ScratchFolder scratch;
    ::setenv("XDG_CACHE_HOME", scratch.path().c_str(), 1);
    BookArchives archives;
    archives.Add(ManPageBook::kScheme, "", "/usr/share/man/\n");
    const QUrl address("man:printf(3)?lang=C");
    ProcessLimits limits;
    for (auto _ : state) {
        // Each round renders anew: the page cache is emptied before each side.
        const Ratio ratio = MeasureRatio(
            [&] { benchmark::DoNotOptimize(RunProcess("mandoc", {"-T", "html", file}, {}, limits).output.size()); },
            [&] { benchmark::DoNotOptimize(ManPageBook::ReadPage(address, archives, 64u << 20)->data.size()); }, 21,
            2, [&] { std::filesystem::remove_all(scratch.path() + "morvexviewer"); });
        Report(state, "page_vs_mandoc_alone", ratio, 1.2);
    }
}
BENCHMARK(BM_PageRendered)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace morvex::bench

int main(int argc, char** argv) {
    return morvex::bench::RunBenchmarks(argc, argv);
}
