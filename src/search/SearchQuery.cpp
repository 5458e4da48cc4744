/*
 * Turns what was typed into the search field into a SearchQuery, and tells whether a given site is
 * among those it searches. ParseSearchQuery tries the "site:" form first, then plain names before
 * a single colon, and otherwise takes the whole text as the query. SearchesSite then tests a site
 * against each scope, as a whole key or as the start of a file name, whichever was settled at
 * parsing.
 */
#include "SearchQuery.h"

#include <QStringList>
#include <algorithm>

#include "SearchFolding.h"

namespace morvex {
namespace {

constexpr QStringView kSitePrefix = u"site:";

void SetText(SearchQuery& query, const QString& text) {
    query.text = text.trimmed();
    query.folded = FoldForSearch(query.text);
}

}  // namespace

namespace {

// "cpp,c" as folded names; empty when any of them names no site.
std::vector<std::string> ScopesOf(const QString& names, const SiteNames& sites, bool any) {
    // With any set, unknown names are kept, so an explicit "site:" never turns into text to search
    // for. Without it, one unknown name drops them all.
    std::vector<std::string> scopes;
    for (const QString& part : names.split(u',', Qt::SkipEmptyParts)) {
        std::string folded = FoldForSearch(part.trimmed());
        if (folded.empty()) continue;
        if (!any && !sites.HasKey(folded) && !sites.AnyStartsWith(folded)) return {};
        scopes.push_back(std::move(folded));
    }
    return scopes;
}

void SetScopes(SearchQuery& query, std::vector<std::string> scopes, const SiteNames& sites) {
    query.filtered = true;
    query.scopes = std::move(scopes);
    // "site:" with no name still needs a scope for front() below; as a prefix, the empty one fits
    // every file name.
    if (query.scopes.empty()) query.scopes.push_back(std::string());
    query.sitePrefix = query.scopes.front();
    for (const std::string& scope : query.scopes) query.scopeIsKey.push_back(sites.HasKey(scope));
}

}  // namespace

SearchQuery ParseSearchQuery(const QString& typed, const SiteNames& sites) {
    SearchQuery query;
    const QString text = typed.trimmed();
    if (text.startsWith(kSitePrefix, Qt::CaseInsensitive)) {
        const QString rest = text.mid(kSitePrefix.size());
        qsizetype space = 0;
        while (space < rest.size() && !rest.at(space).isSpace()) ++space;
        SetScopes(query, ScopesOf(rest.left(space), sites, true), sites);
        SetText(query, rest.mid(space));
        return query;
    }
    const qsizetype colon = text.indexOf(u':');
    // Only the first colon counts: "cpp: a::b" splits at 3, while "std::vector" has a second colon
    // right after it and stays whole.
    if (colon > 0 && (colon + 1 == text.size() || text.at(colon + 1) != u':')) {
        const QString name = text.left(colon);
        const bool plainName =
            std::none_of(name.begin(), name.end(), [](QChar c) { return c.isSpace(); });
        if (plainName) {
            std::vector<std::string> scopes = ScopesOf(name, sites, false);
            if (!scopes.empty()) {
                SetScopes(query, std::move(scopes), sites);
                SetText(query, text.mid(colon + 1));
                return query;
            }
        }
    }
    SetText(query, text);
    return query;
}

bool SearchesSite(const SearchQuery& query, std::string_view fileName, std::string_view key) {
    if (!query.filtered) return true;
    std::string name;
    for (std::size_t i = 0; i < query.scopes.size(); ++i) {
        const std::string& scope = query.scopes[i];
        const bool isKey = i < query.scopeIsKey.size() && query.scopeIsKey[i];
        if (isKey) {
            if (key == scope) return true;
            continue;
        }
        // Folded at the first scope that needs it, so a query of keys alone never decodes the file
        // name.
        if (name.empty()) name = FoldForSearch(DecodeSiteText(fileName));
        if (name.starts_with(scope)) return true;
    }
    return false;
}

}  // namespace morvex
