/*
 * Turns a site's catalog item and content into a list of distinct page addresses. The home and
 * base addresses start from the content's fields and give way to the header line's when there is
 * one. Home and base + path then go through the same steps: decode, resolve against the folder,
 * drop the fragment, skip repeats.
 */
#include "SitePages.h"

#include <QSet>

#include "SearchFolding.h"

namespace morvex {
namespace {

// caption|home|base: the header line's fields, the last one taking the rest.
void SplitHeader(std::string_view header, std::string& home, std::string& base) {
    const std::size_t first = header.find('|');
    if (first == std::string_view::npos) return;
    const std::size_t second = header.find('|', first + 1);
    // "A|b|c|d" gives home "b" and base "c|d"; with a single bar the rest is home and base keeps
    // its earlier value.
    home = std::string(header.substr(first + 1, second == std::string_view::npos
                                                    ? std::string_view::npos
                                                    : second - first - 1));
    if (second != std::string_view::npos) base = std::string(header.substr(second + 1));
}

}  // namespace

QUrl SiteAddressToUrl(const QString& address, const QString& folder) {
    if (address.isEmpty()) return QUrl();
    const QUrl url(address, QUrl::TolerantMode);
    if (!url.scheme().isEmpty()) return url;
    // Resolving replaces what follows the folder's last slash: "a.html" against "/docs/cpp/" gives
    // /docs/cpp/a.html.
    return QUrl::fromLocalFile(folder).resolved(url);
}

std::vector<QUrl> PagesOfSite(const CatalogItem& item, const SiteContent& content) {
    std::string home = content.homeUrl, base = content.baseUrl;
    if (content.hasHeaderLine) SplitHeader(content.headerLine, home, base);
    const QString folder = DecodeSiteText(item.folder);
    std::vector<QUrl> pages;
    QSet<QUrl> seen;
    auto add = [&](const std::string& address) {
        QUrl url = SiteAddressToUrl(DecodeSiteText(address), folder);
        // Cut before the lookup, so "a.html#x" and "a.html#y" count as one page.
        url.setFragment(QString());
        if (!url.isValid() || url.isEmpty() || seen.contains(url)) return;
        seen.insert(url);
        pages.push_back(url);
    };
    add(home);
    const EntryTable& entries = content.entries;
    if (content.entriesBuilt) {
        for (std::size_t i = 0; i < entries.size(); ++i) add(base + std::string(entries.path(i)));
    }
    return pages;
}

}  // namespace morvex
