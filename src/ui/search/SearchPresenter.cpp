#include "SearchPresenter.h"

#include <QListView>

#include "FullTextIndex.h"
#include "FullTextIndexer.h"
#include "FullTextSearcher.h"
#include "HitListModel.h"
#include "KeywordCache.h"
#include "KeywordIndexBuilder.h"
#include "KeywordMatcher.h"
#include "KeywordSearch.h"
#include "SearchField.h"
#include "SearchFolding.h"
#include "SearchResults.h"

namespace morvex {
namespace {

// While the full-text index is being built, the query is asked again this
// often, so that pages show up as they are indexed.
constexpr qint64 kAskAgainMs = 1500;

// A page's title without the site's name after it ("<table> — HTML リファレンス"),
// which the line below the title shows anyway.
QString WithoutSiteName(const QString& title, const QString& site) {
    if (site.isEmpty() || !title.endsWith(site) || title.size() == site.size()) return title;
    QString rest = title.left(title.size() - site.size()).trimmed();
    for (const QString& separator : {QStringLiteral("—"), QStringLiteral("–"), QStringLiteral("-"),
                                    QStringLiteral("|"), QStringLiteral(":")}) {
        if (rest.endsWith(separator) && rest.size() > separator.size())
            return rest.left(rest.size() - separator.size()).trimmed();
    }
    return title;
}

}  // namespace

SearchPlaces SearchPlaces::Default() {
    return SearchPlaces{KeywordCache::DefaultFolder(), FullTextIndex::DefaultPath(), {}};
}

SearchPresenter::SearchPresenter(SearchField* field, SearchResults* results, SearchHooks hooks,
                                 SearchPlaces places, QObject* parent)
    : QObject(parent), field_(field), results_(results), hooks_(std::move(hooks)) {
    PageReaders readers = places.pageReaders;
    if (readers.empty()) readers.push_back(std::make_shared<LocalPageReader>());
    keywords_ = std::make_unique<KeywordIndexBuilder>(KeywordCache(places.keywordCache));
    matcher_ = std::make_unique<KeywordMatcher>();
    fullText_ = std::make_unique<FullTextIndexer>(places.fullTextDatabase, std::move(readers));
    searcher_ = std::make_unique<FullTextSearcher>(places.fullTextDatabase);
    shown_ = keywords_->Snapshot();
    sinceAsked_.start();

    connect(field_, &QLineEdit::textChanged, this, [this] { textChanged(); });
    connect(field_, &SearchField::moveRequested, this, [this](int rows) { results_->moveChoice(rows); });
    connect(field_, &SearchField::openRequested, this, [this] { open(results_->rowToOpen()); });
    connect(results_, &SearchResults::hitClicked, this, [this](int row) { open(row); });
    connect(keywords_.get(), &KeywordIndexBuilder::progressed, this, [this] {
        if (!field_->text().isEmpty()) askForKeywords();
        updateFooter();
    });
    connect(matcher_.get(), &KeywordMatcher::found, this, [this](quint64 ticket) { keywordsFound(ticket); });
    connect(fullText_.get(), &FullTextIndexer::progressed, this, [this] {
        if (hooks_.fullTextProgress) hooks_.fullTextProgress();
        const bool finished = !fullText_->Building();
        if (!query_.text.isEmpty() && (finished || sinceAsked_.elapsed() >= kAskAgainMs)) askForPages();
        updateFooter();
    });
    connect(searcher_.get(), &FullTextSearcher::found, this, [this](quint64 ticket) { pagesFound(ticket); });
    // A damaged index is mended in the background, and the window says so.
    connect(searcher_.get(), &FullTextSearcher::damaged, this, [this] { fullText_->Repair(); });
    connect(fullText_.get(), &FullTextIndexer::repairing, this, [this] {
        if (hooks_.fullTextRepairing) hooks_.fullTextRepairing();
        updateFooter();
    });
}

// The threads stop (each after its current site, page or query) before the
// widgets they report to go.
SearchPresenter::~SearchPresenter() = default;

void SearchPresenter::StartIndexing(std::shared_ptr<const SiteProvider> provider,
                                    std::vector<CatalogItem> catalog) {
    keywords_->Start(provider, catalog);
    fullText_->Start(std::move(provider), std::move(catalog));
    updateFooter();
    if (hooks_.fullTextProgress) hooks_.fullTextProgress();
}

void SearchPresenter::textChanged() {
    if (field_->text().isEmpty()) {
        query_ = SearchQuery{};
        results_->model().clear();
        ++ticket_;  // an answer still on its way is not wanted
        keywordTicket_ = matcher_->Ask(nullptr, {}, {});
        openWhenAnswered_ = false;
        hooks_.showResults(false);
        return;
    }
    askForKeywords();
    results_->model().setPageHits({});
    askForPages();
    hooks_.showResults(true);
    updateFooter();
}

void SearchPresenter::askForKeywords() {
    shown_ = keywords_->Snapshot();
    query_ = ParseSearchQuery(field_->text(), IndexSiteNames(*shown_));
    KeywordSearchOptions options;
    const CatalogItem* current = hooks_.currentSite ? hooks_.currentSite() : nullptr;
    for (std::size_t s = 0; current && s < shown_->sites.size(); ++s) {
        if (shown_->sites[s].path == current->path) options.currentSite = int(s);
    }
    keywordTicket_ = matcher_->Ask(shown_, query_, options);
}

void SearchPresenter::keywordsFound(quint64 ticket) {
    if (ticket != keywordTicket_) return;  // a later keystroke's answer is coming
    const KeywordMatcher::Answer answer = matcher_->Result();
    if (answer.ticket != ticket) return;
    shownKeywords_ = ticket;
    if (!answer.index) return;  // the field was cleared
    std::vector<HitRow> rows;
    for (const KeywordRow& hit : answer.rows) rows.push_back(keywordRow(*answer.index, hit));
    // The choice stays on the same hit when the list is only added to.
    const int chosen = results_->currentRow();
    const std::string chosenKey = chosen >= 0 ? results_->model().hit(chosen).sitePath + '\n' +
                                                    results_->model().hit(chosen).rawName
                                              : std::string();
    results_->model().setKeywordHits(std::move(rows));
    for (int r = 0; !chosenKey.empty() && r < results_->model().keywordCount(); ++r) {
        const HitRow& row = results_->model().hit(r);
        if (row.sitePath + '\n' + row.rawName == chosenKey) {
            results_->list()->setCurrentIndex(results_->model().index(r));
            break;
        }
    }
    updateFooter();
    if (openWhenAnswered_) {
        openWhenAnswered_ = false;
        open(results_->rowToOpen());
    }
}

HitRow SearchPresenter::keywordRow(const KeywordIndex& index, const KeywordRow& hit) const {
    HitRow row;
    row.kind = HitRow::Kind::Keyword;
    row.rawName = hit.rawName;
    row.text = hit.name;
    row.bold = MatchedRuns(row.text, query_.folded);
    row.key = QString::fromStdString(hit.key);
    row.detail = hit.captions.join(QStringLiteral(" · "));
    const KeywordSource& only = hit.sources.front();
    const SiteKeywords& k = *index.sites[only.site].keywords;
    if (hit.sources.size() == 1 && k.SameNameCount(only.entry) > 1) {
        QStringList path;
        for (std::string_view category : k.CategoryPath(only.entry)) path << DecodeSiteText(category);
        if (!path.isEmpty()) row.detail += QStringLiteral(" › ") + path.join(QStringLiteral(" › "));
    }
    row.sitePath = hit.sitePath;
    row.node = hit.node;
    row.url = QString::fromStdString(hit.address);
    return row;
}

std::vector<std::string> SearchPresenter::searchedSitePaths() const {
    std::vector<std::string> paths;
    if (!query_.filtered) return paths;
    for (const CatalogItem& item : hooks_.catalog()) {
        std::string_view key;
        for (const KeywordSite& site : shown_->sites) {
            if (site.path == item.path && site.keywords) key = site.keywords->Key();
        }
        if (SearchesSite(query_, item.name, key)) paths.push_back(item.path);
    }
    // No site answers to the name: nothing is searched, which an empty list
    // would not say.
    if (paths.empty()) paths.push_back(std::string());
    return paths;
}

void SearchPresenter::askForPages() {
    sinceAsked_.restart();
    ++ticket_;
    if (query_.text.isEmpty()) {
        results_->model().setPageHits({});
        shownTicket_ = ticket_;
        return;
    }
    searcher_->Search(ticket_, query_.text, searchedSitePaths());
}

void SearchPresenter::pagesFound(quint64 ticket) {
    const FullTextSearcher::Answer answer = searcher_->Result();
    if (answer.ticket != ticket || ticket != ticket_) return;  // overtaken by a later query
    std::vector<HitRow> rows;
    for (const FullTextHit& hit : answer.hits) {
        HitRow row;
        row.kind = HitRow::Kind::Page;
        row.detail = captionOf(hit.site);
        row.text = hit.title.isEmpty() ? QUrl(hit.url).fileName() : WithoutSiteName(hit.title, row.detail);
        row.snippet = hit.snippet;
        row.snippetBold = hit.marks;
        row.sitePath = hit.site;
        row.url = hit.url;
        row.findText = hit.findText;
        rows.push_back(std::move(row));
    }
    const int chosen = results_->currentRow();
    const bool keywordChosen = chosen >= 0 && chosen < results_->model().keywordCount();
    results_->model().setPageHits(std::move(rows));
    if (keywordChosen) results_->list()->setCurrentIndex(results_->model().index(chosen));
    shownTicket_ = ticket;
    updateFooter();
}

QString SearchPresenter::captionOf(const std::string& sitePath) const {
    for (const CatalogItem& item : hooks_.catalog()) {
        if (item.path == sitePath) return DecodeSiteText(item.caption);
    }
    return QString();
}

void SearchPresenter::open(int row) {
    // Enter typed before the answer to the last keystroke came: the best
    // hit of what was typed opens, not one of the letters before.
    if (keywordsPending() && results_->currentRow() < 0) {
        openWhenAnswered_ = true;
        return;
    }
    if (!results_->model().isHit(row)) return;
    const HitRow hit = results_->model().hit(row);
    results_->list()->setCurrentIndex(results_->model().index(row));
    if (hit.kind == HitRow::Kind::Page) {
        hooks_.showPage(hit.sitePath, QUrl(hit.url), hit.findText);
        return;
    }
    const std::vector<CatalogItem>& catalog = hooks_.catalog();
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (catalog[i].path == hit.sitePath) {
            hooks_.showEntry(i, hit.node, hit.rawName);
            return;
        }
    }
}

void SearchPresenter::updateFooter() {
    QString text;
    if (keywords_->Building()) {
        text = QStringLiteral("索引を作成中… %1/%2").arg(keywords_->Done()).arg(keywords_->Total());
    } else if (fullText_->Building() && fullText_->Repairing()) {
        text = QStringLiteral("壊れていた本文の索引を作り直し中… %1/%2").arg(fullText_->Done()).arg(fullText_->Total());
    } else if (fullText_->Building() && fullText_->Total() > 0) {
        text = QStringLiteral("本文の索引を作成中… %1/%2").arg(fullText_->Done()).arg(fullText_->Total());
    } else if (!field_->text().isEmpty() && results_->model().rowCount() == 0 && shownTicket_ == ticket_ &&
               !keywordsPending()) {
        text = QStringLiteral("見つかりません");
    }
    results_->setFooterText(text);
}

}  // namespace morvex
