#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QUrl>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeywordIndex.h"
#include "PageReader.h"
#include "SearchQuery.h"
#include "SiteProvider.h"

namespace morvex {

class FullTextIndexer;
class FullTextSearcher;
class KeywordIndexBuilder;
class KeywordMatcher;
class SearchField;
class SearchResults;
struct HitRow;

// What the search needs from the window.
struct SearchHooks {
    std::function<const std::vector<CatalogItem>&()> catalog;  // in chooser order
    std::function<const CatalogItem*()> currentSite;           // nullptr before one
    // Show an entry of a site as a click in its outline would.
    std::function<void(std::size_t catalogIndex, NodeId node, const std::string& name)> showEntry;
    // Show a page of a site (its file; empty when not known) and highlight
    // the first match of the text in it.
    std::function<void(const std::string& sitePath, const QUrl& page, const QString& findText)> showPage;
    // The hit list in place of the outline, or the outline back.
    std::function<void(bool shown)> showResults;
    // The full-text index has gone on; the window shows how far.
    std::function<void()> fullTextProgress;
    // The full-text index was found damaged and is being made anew.
    std::function<void()> fullTextRepairing;
};

// Where the indexes live and how pages are read.
struct SearchPlaces {
    std::string keywordCache;      // folder of the keyword cache files
    std::string fullTextDatabase;  // the SQLite file
    PageReaders pageReaders;       // empty: local files only

    // Under $XDG_CACHE_HOME/morvexviewer/.
    static SearchPlaces Default();
};

// Runs the search field and the hit list: builds the indexes in the
// background when the catalog is read, answers each keystroke from the
// keyword index at once and from the full-text index when its answer
// arrives, and opens the hit chosen. The window's thread never waits for an
// index.
class SearchPresenter : public QObject {
    Q_OBJECT
public:
    SearchPresenter(SearchField* field, SearchResults* results, SearchHooks hooks, SearchPlaces places,
                    QObject* parent);
    ~SearchPresenter() override;

    // The catalog has been read (at start or refreshed): index it.
    void StartIndexing(std::shared_ptr<const SiteProvider> provider, std::vector<CatalogItem> catalog);

    KeywordIndexBuilder& keywords() const { return *keywords_; }
    FullTextIndexer& fullText() const { return *fullText_; }
    // The ticket of the last full-text query and of the last answer shown.
    std::uint64_t pagesAsked() const { return ticket_; }
    std::uint64_t pagesShown() const { return shownTicket_; }
    // Whether the keyword hits shown answer what the field holds.
    bool keywordsAnswered() const { return !keywordsPending(); }

private:
    void textChanged();
    void askForKeywords();
    void keywordsFound(quint64 ticket);
    bool keywordsPending() const { return shownKeywords_ != keywordTicket_; }
    void askForPages();
    void pagesFound(quint64 ticket);
    void open(int row);
    void updateFooter();
    std::vector<std::string> searchedSitePaths() const;
    QString captionOf(const std::string& sitePath) const;
    HitRow keywordRow(const KeywordIndex& index, const struct KeywordRow& hit) const;

    SearchField* field_;
    SearchResults* results_;
    SearchHooks hooks_;
    std::unique_ptr<KeywordIndexBuilder> keywords_;
    std::unique_ptr<KeywordMatcher> matcher_;
    std::unique_ptr<FullTextIndexer> fullText_;
    std::unique_ptr<FullTextSearcher> searcher_;
    SearchQuery query_;
    std::shared_ptr<const KeywordIndex> shown_;  // the snapshot the keyword hits are from
    std::uint64_t ticket_ = 0;
    std::uint64_t shownTicket_ = 0;
    std::uint64_t keywordTicket_ = 0;   // the keyword question asked last
    std::uint64_t shownKeywords_ = 0;   // the one whose answer is shown
    bool openWhenAnswered_ = false;
    QElapsedTimer sinceAsked_;
};

}  // namespace morvex
