#pragma once

#include <memory>
#include <string>

#include "BookPaths.h"
#include "SiteProvider.h"

namespace morvex {

// What the root element of a Devhelp book says: enough for the catalog.
struct DevhelpHead {
    std::string title;
    std::string name;
    std::string base;  // as written; empty: the book file's folder
    std::string link;  // the home page, relative to the base
    std::string language;  // "c++", "python"; empty when not given
    std::string root;  // the folder the book's links resolve in, with "/"
};

// Devhelp books (.devhelp2, the older .devhelp, either of them gzipped): the
// <chapters> tree of <sub name link> becomes the outline and the <functions>
// (<keyword> and <function>) a category of entries after it, one per keyword
// in file order. The XML declaration's encoding is honoured. Every link is
// resolved inside the book's root folder; links that leave it are left out
// and reported through SiteContent::outlineFailure once the book is shown.
class DevhelpReader {
public:
    // Reads no further than the root element. Throws EBookError.
    static DevhelpHead ReadHead(const std::string& path);
    // Reads the whole book. Throws EBookError. `folders` keeps what is
    // learnt of the book's folders on disk for the next reading.
    static std::unique_ptr<SiteContent> Load(const std::string& path, BookFolderCache* folders = nullptr);

    // The name of the category that holds the keywords.
    static const char* const kKeywordCategory;
};

}  // namespace morvex
