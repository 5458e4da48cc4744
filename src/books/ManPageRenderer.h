#pragma once

// Turns a manual page into HTML with mandoc (`mandoc -T html -O
// fragment,man=man:%N(%S)`: cross references become man: addresses), run
// without a shell, with a time limit, on the caller's thread (a worker);
// what it gives is cached under $XDG_CACHE_HOME/morvexviewer/man/ by the
// identity of the page's file, so a page is rendered once.

#include <string>

#include "ManPageInput.h"

namespace morvex {

struct ManRenderOptions {
    std::string mandoc = "mandoc";  // a name looked up in $PATH, or a path
    int milliseconds = 10000;
    std::string cacheFolder;        // empty: $XDG_CACHE_HOME/morvexviewer/man/
    bool useCache = true;
};

// The HTML fragment of `page` (its text in UTF-8 in `text`; its identity
// names the cache entry), rendered in `tree` (the folder its own ".so"
// requests are relative to). Throws EBookError naming the page's file with
// the reason: mandoc missing, hanging past the time limit, failing.
std::string RenderManPage(const ManPageFile& page, const std::string& text, const std::string& tree,
                          const ManRenderOptions& options = {});

// The reason a page cannot be shown without mandoc, with the package to
// install.
std::string ManMandocMissing();

}  // namespace morvex
