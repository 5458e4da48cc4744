#pragma once

// The judged relevance set (bench/relevance/judged.tsv) and how ranked
// keyword search scores on it over the books installed here and the bundled
// sites: top-1 rate, mean reciprocal rank, and letters typed (the shortest
// prefix of the query whose first hit is the page meant, as a share of the
// query's length). Shared by the benchmark and the short check in ctest.
#include <QString>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "BookProvider.h"
#include "KeywordCache.h"
#include "KeywordIndexBuilder.h"
#include "KeywordSearch.h"

namespace morvex::relevance {

struct Judged {
    std::string query;
    std::string page;  // path inside its book; with "#anchor" when it matters
};

inline std::vector<Judged> ReadJudged(const std::string& file) {
    std::vector<Judged> set;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        set.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return set;
}

// The keyword index of the catalog a normal start would find, with the
// bundled sites from `sitesFolder`, built into `cacheFolder`.
inline std::shared_ptr<const KeywordIndex> IndexCatalog(const std::string& sitesFolder,
                                                       const std::string& cacheFolder) {
    auto provider = std::make_shared<BookProvider>(BookRoots::ForProgram(sitesFolder));
    CatalogScan scan = provider->Scan();
    KeywordIndexBuilder builder{KeywordCache(cacheFolder)};
    builder.Start(provider, scan.items);
    builder.WaitForDone(10 * 60 * 1000);
    return builder.Snapshot();
}

inline bool IsPage(const KeywordRow& row, const std::string& page) {
    std::string address = row.address;
    if (page.find('#') == std::string::npos) {
        if (const std::size_t hash = address.find('#'); hash != std::string::npos) address.resize(hash);
    }
    return address.size() >= page.size() && address.compare(address.size() - page.size(), page.size(), page) == 0 &&
           (address.size() == page.size() || address[address.size() - page.size() - 1] == '/');
}

struct Score {
    std::size_t queries = 0;
    double top1 = 0;    // share of queries whose first row is the page
    double mrr = 0;     // mean of 1/rank (0 when not in the first 20)
    double typed = 0;   // mean share of the query typed before the page comes first
    std::vector<std::string> misses;  // queries whose first row is another page
    std::vector<std::string> typedLines;  // per query: letters typed / its length
    // Per query, each prefix shorter than the one that finds the page, with
    // the page that comes first instead: where the ranking makes users type.
    std::vector<std::string> prefixLines;
};

inline int RankOf(const KeywordIndex& index, const QString& typed, const std::string& page, std::size_t limit) {
    KeywordSearchOptions options;
    options.limit = limit;
    const std::vector<KeywordRow> rows = SearchKeywords(index, typed, options);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (IsPage(rows[i], page)) return int(i) + 1;
    }
    return 0;
}

inline Score Judge(const KeywordIndex& index, const std::vector<Judged>& set) {
    Score score;
    for (const Judged& j : set) {
        const QString query = QString::fromStdString(j.query);
        const int rank = RankOf(index, query, j.page, 20);
        score.top1 += rank == 1;
        score.mrr += rank > 0 ? 1.0 / rank : 0.0;
        if (rank != 1) {
            const std::vector<KeywordRow> rows = SearchKeywords(index, query, KeywordSearchOptions{1, -1});
            score.misses.push_back(j.query + " -> " + (rows.empty() ? std::string("(none)") : rows[0].address) +
                                   " (rank " + std::to_string(rank) + ")");
        }
        qsizetype letters = query.size();
        for (qsizetype k = 1; k <= query.size(); ++k) {
            const std::vector<KeywordRow> first = SearchKeywords(index, query.left(k), KeywordSearchOptions{1, -1});
            if (!first.empty() && IsPage(first[0], j.page)) {
                letters = k;
                break;
            }
            score.prefixLines.push_back(j.query + "\t" + query.left(k).toStdString() + "\t" +
                                        (first.empty() ? std::string("(none)")
                                                       : first[0].name.toStdString() + " [" + first[0].key + "] " +
                                                             first[0].address));
        }
        score.typed += double(letters) / double(query.size());
        score.typedLines.push_back(std::to_string(letters) + "/" + std::to_string(query.size()) + "\t" + j.query);
        ++score.queries;
    }
    if (score.queries > 0) {
        score.top1 /= double(score.queries);
        score.mrr /= double(score.queries);
        score.typed /= double(score.queries);
    }
    return score;
}

}  // namespace morvex::relevance
