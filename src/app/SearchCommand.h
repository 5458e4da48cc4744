#pragma once

#include <cstdio>
#include <string>

#include "CommandLineOptions.h"

namespace morvex {

// Where a search from the command line finds the sites and keeps its indexes.
struct SearchCommandPlaces {
    std::string programDir;        // the bundled site lists
    std::string keywordCache;      // folder of the keyword cache files
    std::string fullTextDatabase;  // the full-text index

    // The program's own: its folder and $XDG_CACHE_HOME/morvexviewer/.
    static SearchCommandPlaces Default();
};

// `morvexviewer --search QUERY [--limit N] [--text]`: answers from the same
// catalog, indexes and ranking as the window's search field, without a
// window, a display or the browser engine. Builds what is missing of the
// indexes (keywords, and with --text the full text) under the cache folder
// first, telling how far on `err` when it is a terminal. Prints one hit a
// line on `out`, best first: NAME, SITE (the site's caption) and the
// address the window would open, separated by tabs; with --text the pages
// whose text holds the query follow a line "本文", each as TITLE, SITE and
// address. Returns 0 when anything was found, 1 when nothing was.
int RunSearchCommand(const OptionChoice& choice, const SearchCommandPlaces& places, std::FILE* out,
                     std::FILE* err);

}  // namespace morvex
