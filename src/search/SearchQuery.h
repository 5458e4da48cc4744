#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace morvex {

// What was typed into the search field, taken apart: the text to look for and
// the sites to look in. "site:NAME rest" and "NAME: rest" both keep to the
// sites whose file name starts with NAME (letter case ignored); the second
// form only when some site's file name does, so that "std::vector" stays a
// query.
struct SearchQuery {
    QString text;            // trimmed, without the site part
    std::string folded;      // `text` folded for search
    bool filtered = false;   // whether only some sites are searched
    std::string sitePrefix;  // folded NAME
};

class SiteNames {
public:
    virtual ~SiteNames() = default;
    virtual bool AnyStartsWith(std::string_view foldedPrefix) const = 0;
};

SearchQuery ParseSearchQuery(const QString& typed, const SiteNames& sites);

// Whether a site (by its file name's bytes) is one that the query searches.
bool SearchesSite(const SearchQuery& query, std::string_view fileName);

}  // namespace morvex
