// The full-text index over the pages of Debian's cppreference-doc-en-html
// (/usr/share/cppreference/doc/html; a generated corpus of as many pages when
// it is not installed), against baselines measured in the same run:
//   build_ratio  = indexing every page from scratch against reading every
//                  file and extracting its text with the same parser (target <= 2)
//   query_ratio  = searching a list of words (30 best pages each, with their
//                  snippets) against `grep -rli` of each word over the same
//                  files (target <= 0.05); query p95 <= 50 ms
// Both sides of each ratio run at the indexer's low priority.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDirIterator>
#include <QFile>
#include <filesystem>

#include "FullTextIndex.h"
#include "FullTextIndexer.h"
#include "PageCorpus.h"
#include "PageText.h"
#include "RatioBench.h"
#include "SiteListProvider.h"

extern char** environ;

namespace {

using namespace morvex;
using namespace morvex::bench;

constexpr int kRounds = 11;
const char* const kInstalled = "/usr/share/cppreference/doc/html/";

struct Corpus {
    std::string work;  // this run's scratch folder, ending in "/"
    std::string root;  // where the pages are, ending in "/"
    std::vector<std::string> pages;  // paths relative to root
    std::string database;
    std::shared_ptr<SiteListProvider> provider;
    bool generated = false;
};

Corpus& TheCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        static ScratchFolder scratch;
        c.work = scratch.path();
        if (std::filesystem::is_directory(kInstalled)) {
            c.root = kInstalled;
            QDirIterator it(QString::fromLatin1(kInstalled), {QStringLiteral("*.html")}, QDir::Files,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) c.pages.push_back(it.next().mid(int(c.root.size())).toStdString());
            std::sort(c.pages.begin(), c.pages.end());
        } else {
            c.root = c.work + "pages/";
            c.pages = WritePageCorpus(c.root);
            c.generated = true;
        }
        // One site list that leads to every page, as a site of the catalog would.
        std::string list = "cppreference|file://" + c.root + "en/index.html|file://" + c.root + "\n";
        list += "pages\n";
        for (const std::string& page : c.pages) list += " " + page + "=" + page + "\n";
        std::filesystem::create_directories(c.work + "sites");
        if (!WriteFile(c.work + "sites/cppreference.lst", list)) std::abort();
        c.provider = std::make_shared<SiteListProvider>(std::vector<std::string>{c.work + "sites/"});
        c.database = c.work + "cache/fulltext.sqlite";
        return c;
    }();
    return corpus;
}

void LowerPriority() {
    ::setpriority(PRIO_PROCESS, id_t(::syscall(SYS_gettid)), 10);
}

void BuildIndex(const Corpus& c) {
    for (const char* suffix : {"", "-wal", "-shm"}) ::unlink((c.database + suffix).c_str());
    FullTextIndexer indexer(c.database, {std::make_shared<LocalPageReader>()});
    indexer.Start(c.provider, c.provider->Scan().items);
    if (!indexer.WaitForDone(3600 * 1000) || !indexer.LastFailure().empty()) std::abort();
}

std::size_t ReadAndExtract(const Corpus& c) {
    std::size_t characters = 0;
    for (const std::string& page : c.pages) {
        QFile file(QString::fromStdString(c.root + page));
        if (!file.open(QIODevice::ReadOnly)) std::abort();
        characters += std::size_t(ExtractPageText(file.readAll()).body.size());
    }
    return characters;
}

void BM_Build(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    LowerPriority();
    std::size_t characters = 0;
    Ratio ratio;
    for (auto _ : state) {
        ratio = MeasureRatio([&] { characters += ReadAndExtract(c); }, [&] { BuildIndex(c); }, kRounds, 1);
    }
    benchmark::DoNotOptimize(characters);
    state.counters["pages"] = double(c.pages.size());
    state.counters["generated"] = c.generated;
    Report(state, "build", ratio, 2.0);
}
BENCHMARK(BM_Build)->Unit(benchmark::kMillisecond)->Iterations(1);

// `grep -rli WORD ROOT`, its output thrown away; no shell.
void Grep(const std::string& word, const std::string& root) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    const char* argv[] = {"grep", "-rli", "--", word.c_str(), root.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "grep", &actions, nullptr, const_cast<char**>(argv), environ) != 0) std::abort();
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(child, &status, 0);
}

void BM_Query(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    LowerPriority();
    if (!std::filesystem::exists(c.database)) BuildIndex(c);
    const std::vector<std::string> words = {
        "vector",    "push_back", "iterator", "allocator", "constexpr", "unique_ptr", "mutex",
        "thread",    "memcpy",    "printf",   "exception", "template",  "lambda",     "namespace",
        "algorithm", "sort",      "emplace",  "string_view", "atomic",  "optional"};
    FullTextIndex index(c.database);
    if (!index.OpenForReading()) std::abort();
    std::vector<double> queries;
    std::size_t hits = 0;
    Ratio ratio;
    for (auto _ : state) {
        ratio = MeasureRatio(
            [&] {
                for (const std::string& word : words) Grep(word, c.root);
            },
            [&] {
                for (const std::string& word : words) {
                    queries.push_back(TimeOnce([&] { hits += index.Search(QString::fromStdString(word), {}).size(); }));
                }
            },
            kRounds, 1);
    }
    benchmark::DoNotOptimize(hits);
    Report(state, "query", ratio, 0.05);
    ReportValue(state, "query_p95_ms", Quantile(queries, 0.95) * 1e3, "ms", 50);
    ReportValue(state, "query_median_ms", Quantile(queries, 0.5) * 1e3, "ms", 50);
}
BENCHMARK(BM_Query)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarks(argc, argv);
}
