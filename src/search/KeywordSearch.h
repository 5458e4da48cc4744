#pragma once

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "EntryKind.h"
#include "KeywordIndex.h"
#include "Outline.h"
#include "SearchQuery.h"

namespace morvex {

// One copy of a page that a hit leads to: an entry of a site.
struct KeywordSource {
    std::uint32_t site = 0;   // place in KeywordIndex::sites
    std::uint32_t entry = 0;  // entry of that site's keywords
};

// One row of ranked keyword hits: a page, with every entry of every site
// that leads to it (the same file, or the same path in two copies of one set
// of documentation, as a Devhelp book and a docset of the same docs).
struct KeywordRow {
    QString name;           // as the user would write it: "print()", "pathlib.Path.exists()"
    std::string rawName;    // the entry's name as its site has it, for opening it there
    QString siteCaption;    // the site (the first source's; see `captions`)
    QStringList captions;   // every source's site, once each, in order
    std::string key;        // the opened copy's search key ("cpp")
    std::string address;    // the opened copy's page: base address + path
    std::string sitePath;   // the opened copy's site file
    NodeId node = kNoNode;  // its node in that site's outline
    MatchRank rank = MatchRank::None;
    EntryKind kind = EntryKind::Unknown;
    std::vector<KeywordSource> sources;  // best first
    std::size_t opened = 0;              // which of them opens: the current site's, else the first
};

struct KeywordSearchOptions {
    std::size_t limit = 100;    // rows, after one row per page
    int currentSite = -1;       // its copy opens, and it wins ties
    const std::atomic<bool>* stop = nullptr;  // see KeywordScope::stop
};

// The sites' names and keys, for taking "cpp:" and "site:" apart.
class IndexSiteNames : public SiteNames {
public:
    explicit IndexSiteNames(const KeywordIndex& index) : index_(index) {}
    bool AnyStartsWith(std::string_view foldedPrefix) const override;
    bool HasKey(std::string_view key) const override;

private:
    const KeywordIndex& index_;
};

// The ranked keyword search of the window and of the command line: the
// query's scope applied, ranked (KeywordIndex::Find), one row per page.
std::vector<KeywordRow> SearchKeywords(const KeywordIndex& index, const SearchQuery& query,
                                       const KeywordSearchOptions& options = {});
// The same from what was typed ("cpp,c: sort").
std::vector<KeywordRow> SearchKeywords(const KeywordIndex& index, const QString& typed,
                                       const KeywordSearchOptions& options = {});

// Which sites a query searches, by place in the index.
KeywordScope ScopeOf(const KeywordIndex& index, const SearchQuery& query, int currentSite = -1);

}  // namespace morvex
