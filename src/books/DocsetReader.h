#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <string_view>

#include "BookPaths.h"
#include "SiteProvider.h"

namespace morvex {

struct DocsetHead {
    std::string caption;    // CFBundleName; empty without one
    std::string indexPage;  // dashIndexFilePath; empty without one
    std::string platformFamily;  // DocSetPlatformFamily ("cpp", "python"); empty without one
    std::string documents;  // Contents/Resources/Documents/ of the docset
    std::string index;      // Contents/Resources/docSet.dsidx
};

// Dash and Zeal docsets (NAME.docset/): the caption from Contents/Info.plist,
// the entries from the SQLite index in either of its two forms (the
// searchIndex table, or the Core Data tables ZTOKEN and the ones it points
// to), one category per type in the order of the type names, entries by name.
// Pages are the files under Contents/Resources/Documents/.
class DocsetReader {
public:
    // Reads the plist and checks that the index is there. Throws EBookError.
    static DocsetHead ReadHead(const std::string& folder);
    // Reads the whole docset. Throws EBookError naming the docset's folder.
    static std::unique_ptr<SiteContent> Load(const std::string& folder, const std::atomic<bool>* stop = nullptr,
                                             BookFolderCache* folders = nullptr);

    // "<dash_entry_name=x><dash_entry_menuDescription=y>a.html#b" → "a.html#b"
    static std::string StripDashEntryTags(std::string path);
    // The link of an index row, to be resolved in the Documents folder: its
    // path without the tags in front, then "#" and the anchor when there is
    // one (the Core Data form keeps anchors apart).
    static std::string EntryLink(std::string path, std::string_view anchor);
};

}  // namespace morvex
