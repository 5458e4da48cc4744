#pragma once

#include <memory>
#include <string>

#include "SiteProvider.h"

namespace morvex {

// Qt help files (.qch): the table of contents becomes the outline and the
// keyword index a category of entries after it; the pages stay inside the
// file and are served under qthelp://NAMESPACE/FOLDER/.
//
// The namespace comes from Qt Help itself. The contents and the index are read
// from the file's tables directly: the Qt Help of Qt 6.4 offers them only
// through the models of its widget classes, built on a thread of their own,
// and asking it for each of 30,000 keywords' links would take seconds.
class QtHelpReader {
public:
    // The file's namespace, as Qt Help reads it. Throws EBookError when the
    // file is not a Qt help file.
    static std::string ReadNamespace(const std::string& path);
    // Reads the contents and the index. Throws EBookError. `namespaceName`
    // receives the namespace the pages are served under.
    static std::unique_ptr<SiteContent> Load(const std::string& path, std::string* namespaceName = nullptr);

    static const char* const kIndexCategory;
    static const char* const kScheme;  // "qthelp"
};

}  // namespace morvex
