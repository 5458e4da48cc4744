#pragma once

#include <memory>
#include <string>
#include <vector>

#include "BookArchives.h"
#include "SiteProvider.h"

namespace morvex {

// Where the catalog looks, in catalog order. Every folder ends in "/".
struct BookRoots {
    // Site lists only, as always: the program's folder.
    std::vector<std::string> siteListFolders;
    // Site lists and books side by side, sorted together by name: the user's
    // own folder, where files can simply be dropped.
    std::vector<std::string> userFolders;
    // Folders whose every subfolder X may hold the Devhelp book X.devhelp2
    // (or .devhelp2.gz, .devhelp, .devhelp.gz): DIR/devhelp/books/ and
    // DIR/gtk-doc/html/.
    std::vector<std::string> shelves;
    // Folders searched for .qch files, a few levels down at most.
    std::vector<std::string> qtHelpTrees;
    // Folders of *.docset folders (Zeal's).
    std::vector<std::string> docsetFolders;

    // The places of a normal start: the program's folder, then
    // $XDG_DATA_HOME/morvexviewer/, DIR/devhelp/books/ and DIR/gtk-doc/html/
    // for DIR in $XDG_DATA_HOME and $XDG_DATA_DIRS, the system's Qt and
    // package documentation, and Zeal's docsets.
    static BookRoots ForProgram(const std::string& programDir);
};

// The catalog of site lists and books. A book found twice (the same name
// without its extension, letter case ignored) is listed once, where it was
// found first. A book that cannot be read is a problem of the scan and costs
// only its own place. Discovery reads only what the caption needs; a book is
// read whole when it is chosen. Scan and Load may run on several threads at
// once: each call opens its own files and connections.
class BookProvider : public SiteProvider {
public:
    explicit BookProvider(BookRoots roots,
                          std::shared_ptr<BookArchives> archives = std::make_shared<BookArchives>());

    CatalogScan Scan() const override;
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override;

    // The catalog item of the book `name` in `folder`. Throws EBookError.
    CatalogItem BookItem(const std::string& folder, const std::string& name) const;

    const BookRoots& roots() const { return roots_; }
    // Where the page handler finds the files that serve pages from inside.
    const std::shared_ptr<BookArchives>& archives() const { return archives_; }

    // How far below a Qt help tree the scan looks, and how many entries of a
    // tree it visits at most, so that a vast or looping tree costs little.
    static constexpr int kQtHelpDepth = 4;
    static constexpr int kQtHelpEntryBudget = 50000;

private:
    struct ScanState;
    void addBook(ScanState& state, const std::string& folder, const std::string& name) const;
    void scanUserFolder(ScanState& state, const std::string& folder) const;
    void scanShelf(ScanState& state, const std::string& shelf) const;
    void scanQtHelpTree(ScanState& state, const std::string& root) const;
    void scanDocsets(ScanState& state, const std::string& folder) const;

    BookRoots roots_;
    std::shared_ptr<BookArchives> archives_;
};

}  // namespace morvex
