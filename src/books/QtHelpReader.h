#pragma once

#include <QString>
#include <QUrl>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "BookArchives.h"
#include "BookPage.h"
#include "SiteProvider.h"

namespace morvex {

// Qt help files (.qch): the table of contents becomes the outline and the
// keyword index a category of entries after it; the pages stay inside the
// file and are served under qthelp://NAMESPACE/FOLDER/.
//
// Everything is read from the file's tables directly, through BookDatabase,
// whose queries are bounded: the file is untrusted, and Qt Help would run
// whatever its tables (or views in their place) ask for without end. The
// Qt Help of Qt 6.4 also offers the contents and the index only through the
// models of its widget classes, built on a thread of their own, and asking
// it for each of 30,000 keywords' links would take seconds.
class QtHelpReader {
public:
    // The file's namespace (its NamespaceTable). Throws EBookError when the
    // file is not a Qt help file.
    static std::string ReadNamespace(const std::string& path, const std::atomic<bool>* stop = nullptr);
    // Reads the contents and the index. Throws EBookError. `namespaceName`
    // receives the namespace the pages are served under.
    static std::unique_ptr<SiteContent> Load(const std::string& path, std::string* namespaceName = nullptr,
                                             const std::atomic<bool>* stop = nullptr);

    // The page a qthelp: address names, from the file the archives give for
    // its namespace: nothing when there is none. Throws EBookError.
    static std::optional<BookPage> ReadPage(const QUrl& address, const BookArchives& archives,
                                            std::uint64_t limit);
    // The address of every HTML page stored in the file, also those its
    // contents and index do not name (qthelp://NAMESPACE/FOLDER/NAME).
    // Throws EBookError.
    static std::vector<std::string> ListPages(const std::string& path, const std::atomic<bool>* stop = nullptr);

    // The file of a Qt help book that an address names: its virtual folder
    // (the first step) and its name in that folder.
    struct PageName {
        QString folder;
        QString name;
    };
    static std::optional<PageName> PageNameOf(const QUrl& address);

    static const char* const kIndexCategory;
    static const char* const kScheme;  // "qthelp"
};

}  // namespace morvex
