#pragma once

#include <QUrl>
#include <string>
#include <vector>

#include "SiteProvider.h"

namespace morvex {

// The pages a site leads to: its home page and the page of every entry, as
// the window would open them (base address + path; an address without a
// scheme is a file under the site's folder), without "#fragment", each once,
// in outline order after the home page.
std::vector<QUrl> PagesOfSite(const CatalogItem& item, const SiteContent& content);

// An address of a site as the window opens it.
QUrl SiteAddressToUrl(const QString& address, const QString& folder);

}  // namespace morvex
