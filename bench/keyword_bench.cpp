// The keyword index over 1,000,000 entries (ten generated site lists of API
// names), against baselines measured in the same run:
//   search_ratio   = every prefix of 12-character queries, top 100 rows
//                    ranked and one per page (SearchKeywords), against a
//                    case-folded substring scan of every name plus a partial
//                    sort (target <= 0.25); p99 per keystroke <= 16 ms
//   cache_ratio    = reading the cached index of all sites against parsing
//                    the site lists (target <= 0.5)
//   memory_ratio   = bytes of the index / bytes of the entry names (target <= 2)
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdlib.h>

#include <time.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeywordCache.h"
#include "KeywordCorpus.h"
#include "KeywordIndex.h"
#include "KeywordSearch.h"
#include "RatioBench.h"
#include "SearchFolding.h"
#include "SiteList.h"
#include "SiteListProvider.h"
#include "SiteGenerator.h"

namespace {

using namespace morvex;
using namespace morvex::bench;

constexpr int kSites = 10;
constexpr std::size_t kEntriesPerSite = 100000;
constexpr int kRounds = 11;

struct Corpus {
    std::string folder;
    std::vector<std::string> sitePaths;
    std::vector<std::string> names;  // as written, in catalog order
    std::size_t nameBytes = 0;
};

Corpus& TheCorpus() {
    static Corpus corpus = [] {
        Corpus c;
        static ScratchFolder scratch;
        c.folder = scratch.path();
        Random random(12);
        for (int s = 0; s < kSites; ++s) {
            const std::string path = c.folder + "site" + std::to_string(s) + ".lst";
            if (!WriteFile(path, MakeKeywordSite(random, kEntriesPerSite, &c.names))) std::abort();
            c.sitePaths.push_back(path);
        }
        for (const std::string& name : c.names) c.nameBytes += name.size();
        return c;
    }();
    return corpus;
}

std::shared_ptr<const KeywordIndex> BuildIndex(const Corpus& c) {
    auto index = std::make_shared<KeywordIndex>();
    for (const std::string& path : c.sitePaths) {
        const auto content = SiteListProvider::LoadSiteList(path);
        // With paths and a key, as the builder makes them: rows fold by page.
        const SiteFacts facts{"file:///bench/", "site" + std::to_string(index->sites.size()), nullptr};
        index->sites.push_back(
            KeywordSite{path, path, "site", SiteKeywords::Build(content->outline, &content->entries, facts)});
    }
    return index;
}

// Queries of 12 characters as users type them: the start of a name, the
// start of a word inside one, and every other character of a longer name.
std::vector<std::string> Queries(const Corpus& c) {
    Random random(7);
    std::vector<std::string> queries;
    while (queries.size() < 36) {
        const std::string name = FoldForSearch(QString::fromStdString(c.names[random.below(c.names.size())]));
        std::string q;
        switch (queries.size() % 3) {
            case 0:
                q = name.substr(0, 12);
                break;
            case 1: {
                const std::size_t at = name.find_first_of(":._", name.size() / 3);
                if (at != std::string::npos) q = name.substr(name.find_first_not_of(":._", at), 12);
                break;
            }
            default:
                for (std::size_t i = 0; i < name.size() && q.size() < 12; i += 2) q += name[i];
        }
        if (q.size() == 12) queries.push_back(q);
    }
    return queries;
}

// The baseline: every name folded once beforehand, scanned for the query at
// each keystroke, the hits partially sorted by (not a prefix, length).
struct NaiveScan {
    std::vector<std::string> folded;
    std::vector<std::tuple<int, std::size_t, std::size_t>> hits;

    std::size_t find(const std::string& query) {
        hits.clear();
        for (std::size_t i = 0; i < folded.size(); ++i) {
            const std::size_t at = folded[i].find(query);
            if (at != std::string::npos) hits.emplace_back(at == 0 ? 0 : 1, folded[i].size(), i);
        }
        const std::size_t top = std::min<std::size_t>(100, hits.size());
        std::partial_sort(hits.begin(), hits.begin() + std::ptrdiff_t(top), hits.end());
        return top;
    }
};

double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

void BM_KeywordSearch(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    const auto index = BuildIndex(c);
    NaiveScan naive;
    naive.folded.reserve(c.names.size());
    for (const std::string& name : c.names) naive.folded.push_back(FoldForSearch(QString::fromStdString(name)));
    const std::vector<std::string> queries = Queries(c);

    std::vector<double> keystrokes, keystrokesCpu;
    std::vector<double> roundP99, roundCpuP99;  // each round's own p99, for the spread
    std::size_t found = 0;
    Ratio ratio;
    for (auto _ : state) {
        ratio = MeasureRatio(
            [&] {
                for (const std::string& q : queries) {
                    for (std::size_t n = 1; n <= q.size(); ++n) found += naive.find(q.substr(0, n));
                }
            },
            [&] {
                const std::size_t first = keystrokes.size();
                for (const std::string& q : queries) {
                    for (std::size_t n = 1; n <= q.size(); ++n) {
                        const std::string prefix = q.substr(0, n);
                        const double cpu = ThreadCpuSeconds();
                        SearchQuery query;
                        query.folded = prefix;
                        keystrokes.push_back(TimeOnce([&] { found += SearchKeywords(*index, query).size(); }));
                        keystrokesCpu.push_back(ThreadCpuSeconds() - cpu);
                    }
                }
                roundP99.push_back(Quantile({keystrokes.begin() + std::ptrdiff_t(first), keystrokes.end()}, 0.99));
                roundCpuP99.push_back(
                    Quantile({keystrokesCpu.begin() + std::ptrdiff_t(first), keystrokesCpu.end()}, 0.99));
            },
            kRounds, 1);
    }
    benchmark::DoNotOptimize(found);
    Report(state, "search", ratio, 0.25);
    ReportValue(state, "keystroke_p99_ms", Quantile(keystrokes, 0.99) * 1e3, "ms", 16);
    ReportValue(state, "keystroke_median_ms", Quantile(keystrokes, 0.5) * 1e3, "ms", 16);
    // On a shared machine the wall clock also counts other programs' turns.
    ReportValue(state, "keystroke_cpu_p99_ms", Quantile(keystrokesCpu, 0.99) * 1e3, "ms", 16);
    char spread[200];
    std::snprintf(spread, sizeof spread,
                  "    p99 of each round: clock %.1f-%.1f ms, processor %.1f-%.1f ms (quartiles of %zu rounds)",
                  Quantile(roundP99, 0.25) * 1e3, Quantile(roundP99, 0.75) * 1e3, Quantile(roundCpuP99, 0.25) * 1e3,
                  Quantile(roundCpuP99, 0.75) * 1e3, roundP99.size());
    AddSummary(spread);
    state.counters["entries"] = double(index->EntryCount());
}
BENCHMARK(BM_KeywordSearch)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_CacheLoad(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    const KeywordCache cache(c.folder + "cache/");
    const auto built = BuildIndex(c);
    std::vector<SiteStamp> stamps;
    for (std::size_t s = 0; s < c.sitePaths.size(); ++s) {
        stamps.push_back(*SiteStamp::Of(c.sitePaths[s]));
        if (!cache.Write(stamps.back(), *built->sites[s].keywords)) std::abort();
    }
    std::size_t entries = 0;
    Ratio ratio;
    for (auto _ : state) {
        ratio = MeasureRatio(
            [&] {
                for (const std::string& path : c.sitePaths)
                    entries += SiteListProvider::LoadSiteList(path)->outline.size();
            },
            [&] {
                KeywordIndex index;
                for (const SiteStamp& stamp : stamps) {
                    auto keywords = cache.Read(stamp);
                    if (!keywords) std::abort();
                    index.sites.push_back(KeywordSite{stamp.path, stamp.path, "site", std::move(keywords)});
                }
                entries += index.EntryCount();
            },
            kRounds, 1);
    }
    benchmark::DoNotOptimize(entries);
    Report(state, "cache", ratio, 0.5);
}
BENCHMARK(BM_CacheLoad)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_Memory(benchmark::State& state) {
    const Corpus& c = TheCorpus();
    double held = 0, heap = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        const auto index = BuildIndex(c);
        heap = double(mallinfo2().uordblks - before);
        held = double(index->MemoryBytes());
    }
    const double names = double(c.nameBytes);
    state.counters["names_mb"] = names / 1048576;
    state.counters["index_mb"] = held / 1048576;
    ReportValue(state, "memory_ratio", held / names, "x", 2);
    ReportValue(state, "heap_growth_ratio", heap / names, "x", 2);
}
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, -1);
    return RunBenchmarks(argc, argv);
}
