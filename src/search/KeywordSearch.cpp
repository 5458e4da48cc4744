/*
 * Turns a query into rows for display, one row per page even when several sites hold a copy.
 * ScopeOf picks the sites, KeywordIndex::Find ranks the entries, Collapse merges hits that
 * IdentityOf finds to be one page, and Fill adds the texts last. Until then a row holds only its
 * rank, its sources and which source to open, as places in the index, so the same index must be
 * used throughout.
 */
#include "KeywordSearch.h"

#include <unordered_map>

#include "KeywordNames.h"
#include "SearchFolding.h"

namespace morvex {
namespace {

std::string_view WithoutFragment(std::string_view path) {
    const std::size_t hash = path.find('#');
    return hash == std::string_view::npos ? path : path.substr(0, hash);
}

// What makes two hits one page: the same address, or the same path (with its
// anchor: two anchors are two places) in two sites of the same key. Pages
// without a path are known by their site and entry only.
struct PageIdentity {
    std::string address;
    // Key and path, shared by sites of one key whatever their base address; empty when there is
    // nothing to compare by.
    std::string inSet;
};

PageIdentity IdentityOf(const KeywordSite& site, std::uint32_t entry) {
    // The site must have its keywords, so only entries that Find returned may be passed in.
    const SiteKeywords& k = *site.keywords;
    const std::string_view path = k.Path(entry);
    if (path.empty()) return {site.path + '\n' + std::to_string(entry), {}};
    PageIdentity id;
    id.address = std::string(k.BaseUrl()) + std::string(path);
    // A path that is only an anchor, such as "#top", names no page, so it must not join entries of
    // different sites.
    if (!k.Key().empty() && !WithoutFragment(path).empty())
        id.inSet = std::string(k.Key()) + '\n' + std::string(path);
    return id;
}

void Fill(KeywordRow& row, const KeywordIndex& index) {
    // Two sources feed one row: the opened one gives the address, node, key and raw name, the
    // first and best ranked one gives the name and kind shown. Both are the same when no copy lies
    // in the current site.
    const KeywordSource& source = row.sources[row.opened];
    const KeywordSite& site = index.sites[source.site];
    const SiteKeywords& k = *site.keywords;
    row.rawName = k.RawName(source.entry);
    const KeywordSource& best = row.sources.front();
    const SiteKeywords& bk = *index.sites[best.site].keywords;
    const KeywordName name = NameOfEntry(bk.RawName(best.entry), bk.Path(best.entry), bk.Kind(best.entry));
    row.name = DecodeSiteText(name.display);
    row.kind = bk.Kind(best.entry);
    row.key = std::string(k.Key());
    row.address = std::string(k.BaseUrl()) + std::string(k.Path(source.entry));
    row.sitePath = site.path;
    row.node = k.Node(source.entry);
    for (const KeywordSource& s : row.sources) {
        const QString caption = DecodeSiteText(index.sites[s.site].caption);
        if (!row.captions.contains(caption)) row.captions << caption;
    }
    row.siteCaption = row.captions.value(0);
}

}  // namespace

bool IndexSiteNames::AnyStartsWith(std::string_view prefix) const {
    for (const KeywordSite& site : index_.sites) {
        // The prefix must be folded already, since only the site's name is folded here.
        if (FoldForSearch(DecodeSiteText(site.name)).starts_with(prefix)) return true;
    }
    return false;
}

bool IndexSiteNames::HasKey(std::string_view key) const {
    for (const KeywordSite& site : index_.sites) {
        // A site not yet indexed has no key to compare, so the answer can change as the index
        // grows.
        if (site.keywords && site.keywords->Key() == key) return true;
    }
    return false;
}

KeywordScope ScopeOf(const KeywordIndex& index, const SearchQuery& query, int currentSite) {
    KeywordScope scope;
    scope.currentSite = currentSite;
    // An empty list of sites stands for all of them, so an unfiltered query needs no flags.
    if (!query.filtered) return scope;
    scope.sites.reserve(index.sites.size());
    for (const KeywordSite& site : index.sites) {
        const std::string_view key = site.keywords ? site.keywords->Key() : std::string_view();
        scope.sites.push_back(SearchesSite(query, site.name, key));
    }
    return scope;
}

namespace {

// One row per page, in the order of the hits.
std::vector<KeywordRow> Collapse(const KeywordIndex& index, const std::vector<KeywordHit>& hits,
                                 const KeywordSearchOptions& options) {
    std::vector<KeywordRow> rows;
    std::unordered_map<std::string, std::size_t> byAddress, bySet;
    for (const KeywordHit& hit : hits) {
        const KeywordSite& site = index.sites[hit.site];
        const PageIdentity id = IdentityOf(site, hit.entry);
        // One past the last row means that no row was found for this page yet.
        std::size_t row = rows.size();
        if (const auto a = byAddress.find(id.address); a != byAddress.end()) row = a->second;
        else if (const auto s = id.inSet.empty() ? bySet.end() : bySet.find(id.inSet); s != bySet.end()) row = s->second;
        if (row == rows.size()) {
            // Goes on instead of stopping, because later hits can still be copies of rows already
            // made and add their sources and captions.
            if (rows.size() == options.limit) continue;
            rows.emplace_back();
            rows.back().rank = hit.rank;
        }
        KeywordRow& r = rows[row];
        // Opens the copy in the current site, and the first one if it has several. With hits from
        // sites 4, 2, 2 and current site 2, opened goes from 0 to 1 and stays there. It is set
        // before the push, when the size is the place the new source will get.
        if (int(hit.site) == options.currentSite && (r.sources.empty() || int(r.sources[r.opened].site) != options.currentSite))
            r.opened = r.sources.size();
        r.sources.push_back(KeywordSource{hit.site, hit.entry});
        // Both identities are recorded even when the hit joined an old row, so a later copy can
        // find that row through either. An identity already known keeps its row.
        byAddress.emplace(id.address, row);
        if (!id.inSet.empty()) bySet.emplace(id.inSet, row);
    }
    return rows;
}

}  // namespace

std::vector<KeywordRow> SearchKeywords(const KeywordIndex& index, const SearchQuery& query,
                                       const KeywordSearchOptions& options) {
    if (query.folded.empty() || options.limit == 0) return {};
    // Copies of one page fold into one row, so more hits are asked for than
    // rows are wanted; when folding left too few, again with more.
    KeywordScope scope = ScopeOf(index, query, options.currentSite);
    scope.stop = options.stop;
    std::vector<KeywordRow> rows;
    // For a limit of 100 this asks for 158 hits, then 632, then 2528. Fewer hits than asked for
    // means that Find has no more to give, which ends the loop.
    for (std::size_t asked = options.limit + options.limit / 2 + 8;; asked *= 4) {
        const std::vector<KeywordHit> hits = index.Find(query.folded, scope, asked);
        rows = Collapse(index, hits, options);
        if (rows.size() >= options.limit || hits.size() < asked) break;
    }
    // Done only for the rows of the last round, so names and captions are not decoded for rounds
    // that are thrown away.
    for (KeywordRow& row : rows) Fill(row, index);
    return rows;
}

std::vector<KeywordRow> SearchKeywords(const KeywordIndex& index, const QString& typed,
                                       const KeywordSearchOptions& options) {
    // Parsing gets the index's site names and keys to check what was typed against.
    return SearchKeywords(index, ParseSearchQuery(typed, IndexSiteNames(index)), options);
}

}  // namespace morvex
