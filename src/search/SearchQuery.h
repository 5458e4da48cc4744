#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace morvex {

#include <vector>

// What was typed into the search field, taken apart: the text to look for and
// the sites to look in. "site:NAME rest" and "NAME: rest" both keep to the
// sites whose search key is NAME ("cpp:", "python3.11:"), or, when no site
// has that key, whose file name starts with NAME (letter case ignored);
// "cpp,c: rest" names several. The second form only when every NAME is a
// key or starts a file name, so that "std::vector" stays a query.
struct SearchQuery {
    QString text;            // trimmed, without the site part
    std::string folded;      // `text` folded for search
    bool filtered = false;   // whether only some sites are searched
    std::string sitePrefix;  // the first folded NAME
    std::vector<std::string> scopes;  // every folded NAME
    std::vector<bool> scopeIsKey;     // per NAME: some site has it as its key
};

class SiteNames {
public:
    virtual ~SiteNames() = default;
    virtual bool AnyStartsWith(std::string_view foldedPrefix) const = 0;
    virtual bool HasKey(std::string_view) const { return false; }
};

SearchQuery ParseSearchQuery(const QString& typed, const SiteNames& sites);

// Whether a site (by its file name's bytes and its search key) is one that
// the query searches.
bool SearchesSite(const SearchQuery& query, std::string_view fileName, std::string_view key = {});

}  // namespace morvex
