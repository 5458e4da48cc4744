#pragma once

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
};

// The keyword index of the whole catalog, site by site in catalog order: a
// snapshot that the builder replaces as sites are done. Immutable; searched
// from any thread.
class KeywordIndex {
public:
    std::vector<KeywordSite> sites;

    std::size_t EntryCount() const;
    std::size_t MemoryBytes() const;

    // The best `limit` entries for a folded query: exact name, a member's
    // whole name ("std::sort" for "sort"), prefix, word start, substring,
    // then the query's characters in order; within a rank the entry's kind
    // (KindWeight), then shorter names first, then the current site, then
    // catalog and outline order. Any number of sites.
    std::vector<KeywordHit> Find(std::string_view folded, const KeywordScope& scope,
                                 std::size_t limit = 100) const;
};

}  // namespace morvex
