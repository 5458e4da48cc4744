#include "SearchCommand.h"

#include <unistd.h>

#include <QObject>
#include <QString>
#include <QUrl>
#include <memory>
#include <vector>

#include "BookPageSource.h"
#include "BookProvider.h"
#include "CommandLine.h"
#include "FullTextIndex.h"
#include "FullTextIndexer.h"
#include "KeywordCache.h"
#include "KeywordIndexBuilder.h"
#include "KeywordSearch.h"
#include "PageReader.h"
#include "SearchFolding.h"
#include "SearchQuery.h"

namespace morvex {
namespace {

// A field of a line: tabs and line ends would split it.
std::string Field(const QString& text) {
    QString field = text;
    for (QChar& c : field) {
        if (c == u'\t' || c == u'\n' || c == u'\r') c = u' ';
    }
    return field.toStdString();
}

// How far an index has got, on one line of a terminal; nothing elsewhere.
class Progress {
public:
    explicit Progress(std::FILE* err) : err_(err), shown_(::isatty(::fileno(err)) == 1) {}
    ~Progress() { finish(); }
    void show(const char* what, int done, int total) {
        if (!shown_ || total <= 0) return;
        std::fprintf(err_, "\r%s %d/%d", what, done, total);
        std::fflush(err_);
        dirty_ = true;
    }
    void finish() {
        if (!dirty_) return;
        std::fputs("\r\033[K", err_);
        std::fflush(err_);
        dirty_ = false;
    }

private:
    std::FILE* err_;
    bool shown_;
    bool dirty_ = false;
};

const CatalogItem* ItemOf(const std::vector<CatalogItem>& catalog, const std::string& path) {
    for (const CatalogItem& item : catalog) {
        if (item.path == path) return &item;
    }
    return nullptr;
}

std::shared_ptr<const KeywordIndex> KeywordsOf(const std::shared_ptr<const SiteProvider>& provider,
                                               const std::vector<CatalogItem>& catalog, const KeywordCache& cache,
                                               Progress& progress) {
    KeywordIndexBuilder builder(cache);
    QObject context;
    QObject::connect(&builder, &KeywordIndexBuilder::progressed, &context,
                     [&progress](int done, int total) { progress.show("索引を作成中…", done, total); },
                     Qt::DirectConnection);
    builder.Start(provider, catalog);
    while (!builder.WaitForDone(1000)) {
    }
    progress.finish();
    return builder.Snapshot();
}

void FullTextOf(const std::string& database, const std::shared_ptr<const BookProvider>& provider,
                const std::vector<CatalogItem>& catalog, Progress& progress) {
    PageReaders readers{std::make_shared<LocalPageReader>(),
                        std::make_shared<BookPageSource>(provider->archives())};
    FullTextIndexer indexer(database, std::move(readers));
    QObject context;
    QObject::connect(&indexer, &FullTextIndexer::progressed, &context,
                     [&progress](int done, int total) { progress.show("本文の索引を作成中…", done, total); },
                     Qt::DirectConnection);
    indexer.Start(provider, catalog);
    while (!indexer.WaitForDone(1000)) {
    }
    progress.finish();
}

}  // namespace

SearchCommandPlaces SearchCommandPlaces::Default() {
    return SearchCommandPlaces{CurrentProgramDir(), KeywordCache::DefaultFolder(), FullTextIndex::DefaultPath()};
}

int RunSearchCommand(const OptionChoice& choice, const SearchCommandPlaces& places, std::FILE* out,
                     std::FILE* err) {
    auto provider = std::make_shared<BookProvider>(BookRoots::ForProgram(places.programDir));
    const std::vector<CatalogItem> catalog = provider->Scan().items;
    const KeywordCache cache(places.keywordCache);
    Progress progress(err);
    const std::shared_ptr<const KeywordIndex> index = KeywordsOf(provider, catalog, cache, progress);

    // The query is taken apart, ranked and made one row a page as in the
    // search field.
    const SearchQuery query = ParseSearchQuery(QString::fromLocal8Bit(choice.query), IndexSiteNames(*index));
    KeywordSearchOptions options;
    options.limit = std::size_t(choice.limit);
    std::size_t found = 0;
    for (const KeywordRow& row : SearchKeywords(*index, query, options)) {
        const std::string line =
            Field(row.name) + '\t' + Field(row.siteCaption) + '\t' + Field(QString::fromStdString(row.address)) + '\n';
        std::fputs(line.c_str(), out);
        ++found;
    }

    if (choice.withText && !query.text.isEmpty()) {
        FullTextOf(places.fullTextDatabase, provider, catalog, progress);
        std::vector<std::string> sites;
        for (const KeywordSite& site : index->sites) {
            const std::string_view key = site.keywords ? site.keywords->Key() : std::string_view();
            if (query.filtered && SearchesSite(query, site.name, key)) sites.push_back(site.path);
        }
        if (query.filtered && sites.empty()) sites.push_back(std::string());  // none answers to the name
        std::vector<FullTextHit> hits;
        try {
            FullTextIndex text(places.fullTextDatabase);
            if (text.OpenForReading()) hits = text.Search(query.text, sites, std::size_t(choice.limit));
        } catch (const DatabaseError& failure) {
            std::fprintf(err, "morvexviewer: 本文の索引を読めません: %s\n", failure.what());
        }
        if (!hits.empty()) std::fputs("本文\n", out);
        for (const FullTextHit& hit : hits) {
            const CatalogItem* item = ItemOf(catalog, hit.site);
            const QString title = hit.title.isEmpty() ? QUrl(hit.url).fileName() : hit.title;
            const std::string line = Field(title) + '\t' +
                                     (item ? Field(DecodeSiteText(item->caption)) : std::string()) + '\t' +
                                     hit.url.toStdString() + '\n';
            std::fputs(line.c_str(), out);
            ++found;
        }
    }
    std::fflush(out);
    return found > 0 ? 0 : 1;
}

}  // namespace morvex
