#include "SearchQuery.h"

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

SearchQuery ParseSearchQuery(const QString& typed, const SiteNames& sites) {
    SearchQuery query;
    const QString text = typed.trimmed();
    if (text.startsWith(kSitePrefix, Qt::CaseInsensitive)) {
        const QString rest = text.mid(kSitePrefix.size());
        qsizetype space = 0;
        while (space < rest.size() && !rest.at(space).isSpace()) ++space;
        query.filtered = true;
        query.sitePrefix = FoldForSearch(rest.left(space));
        SetText(query, rest.mid(space));
        return query;
    }
    const qsizetype colon = text.indexOf(u':');
    if (colon > 0 && (colon + 1 == text.size() || text.at(colon + 1) != u':')) {
        const QString name = text.left(colon);
        const bool plainName =
            std::none_of(name.begin(), name.end(), [](QChar c) { return c.isSpace(); });
        const std::string prefix = FoldForSearch(name);
        if (plainName && sites.AnyStartsWith(prefix)) {
            query.filtered = true;
            query.sitePrefix = prefix;
            SetText(query, text.mid(colon + 1));
            return query;
        }
    }
    SetText(query, text);
    return query;
}

bool SearchesSite(const SearchQuery& query, std::string_view fileName) {
    if (!query.filtered) return true;
    return FoldForSearch(DecodeSiteText(fileName)).starts_with(query.sitePrefix);
}

}  // namespace morvex
