#pragma once

// Finding the manual pages: the man trees of the system, the section folders
// in them (man1 … man9, man3p, mann …) and, beside each tree's own pages, the
// translations in the folders of the reader's language (ja, ja_JP.UTF-8 …).
// Every page is one entry per name and section, with the one-line
// description of its NAME section. Descriptions are kept in a cache file
// keyed by each file's identity, so that a second start reads no page.

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "SiteProvider.h"

namespace morvex {

// The man trees, each ending in "/": the folders `manpath` prints (man-db,
// run without a shell and with a time limit) when it is installed, else
// $MANPATH, else /usr/local/share/man and /usr/share/man. Only folders that
// exist are kept, each once.
std::vector<std::string> ManPageRoots();
// The same from a given `manpath` output or $MANPATH value (a list split at
// ":"; an empty part stands for the defaults, as in man-db).
std::vector<std::string> ManPageRootsFrom(const std::string& list);

// Whether a man tree holds a section folder (man1, man3p …), directly or in
// one of its language folders: a tree worth a book.
bool HasManSections(const std::string& root);

// The reader's language for translations, "ja" for "ja_JP.UTF-8": from
// $LC_ALL, $LC_MESSAGES or $LANG, the first that is set. Without one, or with
// C or POSIX, it is Japanese, the language of the program itself.
std::string ManLanguage();
// Whether a folder of a man tree holds the translations of `language`
// ("ja", "ja_JP", "ja_JP.UTF-8", "ja_JP.eucJP" for "ja").
bool IsLanguageFolder(const std::string& folder, const std::string& language);

struct ManPageEntry {
    std::string name;
    std::string section;
    // The page in the tree's own language and its tree; empty when only a
    // translation exists.
    std::string file;
    std::string tree;
    // The translation in the reader's language and its tree; empty when none.
    std::string translated;
    std::string translatedTree;
    // The NAME section's description, of the translation when there is one;
    // a page that cannot be read has the reason instead.
    std::string description;
};

struct ManPageList {
    // By section (its first character), then name, then the whole section.
    std::vector<ManPageEntry> pages;
    std::size_t readPages = 0;    // pages read for their descriptions (not from the cache)
    std::size_t failedPages = 0;  // pages whose description is the reason they cannot be read
};

// Walks `roots` for `language`, taking what `cacheFile` knows of unchanged
// files and writing it anew when something changed (an empty path: no
// cache). Stops between folders once `stop` is set.
ManPageList FindManPages(const std::vector<std::string>& roots, const std::string& language,
                         const std::string& cacheFile, const std::atomic<bool>* stop = nullptr);

// Where the descriptions are cached: $XDG_CACHE_HOME/morvexviewer/man-names.cache.
std::string ManNameCacheFile();

// The page file of `name`(`section`) in `roots`: in its language folders
// when `translated`, else in the trees themselves; the first root that has
// it wins. Nothing when no file is found or the name cannot be a file's.
struct ManPageLocation {
    std::string file;
    std::string tree;
};
std::optional<ManPageLocation> LocateManPage(const std::vector<std::string>& roots, const std::string& language,
                                             const std::string& name, const std::string& section, bool translated);

}  // namespace morvex
