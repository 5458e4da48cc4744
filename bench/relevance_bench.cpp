// The judged relevance set over the Debian books installed here and the
// bundled sites: prints top-1 rate (target >= 95 %), mean reciprocal rank,
// and letters typed (target <= 65 % on average), and each query whose first
// hit is another page. Books missing: says so and scores what is there.
//   relevance_bench [judged.tsv] [sites folder]
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string_view>

#include "RelevanceSet.h"

int main(int argc, char** argv) {
    using namespace morvex::relevance;
    const std::string set = argc > 1 ? argv[1] : MORVEX_SOURCE_DIR "/bench/relevance/judged.tsv";
    const std::string sites = argc > 2 ? argv[2] : MORVEX_SOURCE_DIR "/sites/";
    char scratch[] = "/tmp/morvex-relevance-XXXXXX";
    if (!::mkdtemp(scratch)) return 2;
    const std::string home = scratch;
    // Only the machine's books and the bundled sites: nothing of the user's.
    ::setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/state").c_str(), 1);
    const auto index = IndexCatalog(sites, home + "/keywords/");
    if (const char* ask = std::getenv("RELEVANCE_QUERY")) {
        // Each query given, by prefix: what comes first.
        const QString query = QString::fromUtf8(ask);
        for (qsizetype k = 1; k <= query.size(); ++k) {
            const auto rows = morvex::SearchKeywords(*index, query.left(k), morvex::KeywordSearchOptions{3, -1});
            std::printf("%s:", query.left(k).toUtf8().constData());
            for (const auto& row : rows)
                std::printf("  %s [%s]", row.name.toUtf8().constData(), row.key.c_str());
            std::printf("\n");
        }
        return 0;
    }
    const std::vector<Judged> judged = ReadJudged(set);
    std::printf("sites: %zu, entries: %zu, queries: %zu\n", index->sites.size(), index->EntryCount(), judged.size());
    for (const auto& site : index->sites)
        std::printf("  %-28s key %-12s %u entries\n", site.name.c_str(),
                    site.keywords ? std::string(site.keywords->Key()).c_str() : "-",
                    site.keywords ? site.keywords->size() : 0u);
    const Score score = Judge(*index, judged);
    if (const char* verbose = std::getenv("RELEVANCE_VERBOSE")) {
        for (const std::string& line : score.typedLines) std::printf("typed %s\n", line.c_str());
        if (std::string_view(verbose) == "2")
            for (const std::string& line : score.prefixLines) std::printf("prefix %s\n", line.c_str());
    }
    for (const std::string& miss : score.misses) std::printf("miss: %s\n", miss.c_str());
    std::printf("top1 %.1f %%  mrr %.3f  letters typed %.1f %%\n", score.top1 * 100, score.mrr, score.typed * 100);
    std::filesystem::remove_all(home);
    return 0;
}
