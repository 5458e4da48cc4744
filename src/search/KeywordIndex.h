#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "SearchFolding.h"
#include "SiteKeywords.h"

namespace morvex {

// One site of the catalog as the keyword index holds it.
struct KeywordSite {
    std::string path;     // the site's file (or folder): what identifies it
    std::string name;     // its file name, which a site filter matches
    std::string caption;  // the bytes that the site chooser shows
    std::shared_ptr<const SiteKeywords> keywords;  // null until it has been indexed
};

struct KeywordHit {
    std::uint32_t site;   // place in KeywordIndex::sites
    std::uint32_t entry;  // entry of that site's keywords
    MatchRank rank;
};

// Which sites a search looks in, and which one is shown (its hits come first
// within a rank).
struct KeywordScope {
    std::vector<bool> sites;  // by place in KeywordIndex::sites; empty: all
    int currentSite = -1;
    // Set from another thread when the answer is no longer wanted (the next
    // keystroke came): the search ends soon after, with what it has.
    const std::atomic<bool>* stop = nullptr;
};

// The keyword index of the whole catalog, site by site in catalog order: a
// snapshot that the builder replaces as sites are done. Immutable; searched
// from any thread.
class KeywordIndex {
public:
    std::vector<KeywordSite> sites;

    std::size_t EntryCount() const;
    std::size_t MemoryBytes() const;

    // The best `limit` entries for a folded query: the name whole (exact, or
    // a member's last part: "std::sort" for "sort"), prefix, word start,
    // substring, then the query's characters in order; within each sections,
    // guides and index terms last, then an exact name before a member's, then
    // the entry's kind (KindWeight: a function before what a book does not
    // type), then shorter names first, then the current site, then catalog
    // and outline order. Any number of sites.
    std::vector<KeywordHit> Find(std::string_view folded, const KeywordScope& scope,
                                 std::size_t limit = 100) const;
};

}  // namespace morvex
