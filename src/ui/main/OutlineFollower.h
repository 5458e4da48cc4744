#pragma once

#include <QUrl>
#include <string>
#include <vector>

namespace morvex {

// The outline follows the page shown: when a navigation completes on the page
// of an entry of the current site, that entry is selected. An entry leads to
// base address + its path; going back from the page's address (the engine's,
// percent-encoded, in UTF-8) to the path means trying the forms a site list
// may have written it in.

// The entry paths that could lead to `page` from `base` (ending in "/"): the
// part of the page's address after the base, without its "#fragment", as
// written in the address, decoded (UTF-8 and Shift-JIS bytes, for site lists
// in either), and each of those without its "?query". With an empty base the
// whole address is the path. Empty when the page is not under the base.
std::vector<std::string> EntryPathsFor(const QUrl& page, const QUrl& base);

}  // namespace morvex
