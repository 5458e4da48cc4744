#pragma once

#include <QUrl>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "BookArchives.h"
#include "BookPage.h"
#include "SiteProvider.h"

namespace morvex {

// CHM files: the .hhc sitemap (nested <UL><LI><OBJECT type="text/sitemap">
// with <param name="Name"> and <param name="Local">) becomes the outline and
// the .hhk index a category of entries after it. Texts are in the code page of
// the file's locale and come out as UTF-8. Pages stay inside the file and are
// served under the base address that the caller gives. chmlib itself runs in
// the CHM helper processes (ChmHelperPool), never in the caller's.
class ChmReader {
public:
    // The title from the file's #SYSTEM object, as UTF-8; empty without one.
    // Throws EBookError when the file is not a CHM file, fails the checks or
    // ends its helper, and when `stop` is set while it waits.
    static std::string ReadTitle(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // Reads the contents and the index. Throws EBookError.
    static std::unique_ptr<SiteContent> Load(const std::string& path, const std::string& baseUrl,
                                             const std::atomic<bool>* stop = nullptr);

    // The page a morvex-chm: address names, from the file the archives give
    // for its host: nothing when there is none. Throws EBookError.
    static std::optional<BookPage> ReadPage(const QUrl& address, const BookArchives& archives,
                                            std::uint64_t limit);
    // The object of a CHM file that an address names ("/dir/page.htm"); never
    // one of the file's own records (#SYSTEM, $WWKeywordLinks, ::DataSpace).
    static std::optional<std::string> ObjectNameOf(const QUrl& address);

    static const char* const kIndexCategory;
    static const char* const kScheme;  // "morvex-chm"
};

}  // namespace morvex
