#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "BookArchives.h"
#include "BookPaths.h"
#include "SiteProvider.h"

namespace morvex {

struct BookFormatRow;

// Where the catalog looks, in catalog order, for each kind of place of the
// table of formats (BookPlace). Every folder ends in "/".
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
    // Folders searched for .qch files, a few levels down at most:
    // DIR/qt6/doc/, DIR/qt5/doc/, DIR/doc/ and DIR/cppreference/doc/qch/.
    std::vector<std::string> qtHelpTrees;
    // Folders of *.docset folders (Zeal's).
    std::vector<std::string> docsetFolders;
    // The roots of the formats found in places of their own, by the name of
    // their row; a format without an entry here looks nowhere.
    std::map<std::string, std::vector<std::string>> own;

    // The places of a normal start: the program's folder, then
    // $XDG_DATA_HOME/morvexviewer/, DIR/devhelp/books/ and DIR/gtk-doc/html/
    // for DIR in $XDG_DATA_HOME and $XDG_DATA_DIRS, the Qt and package
    // documentation of every DIR of $XDG_DATA_DIRS (no folder of the system
    // is named here: with $XDG_DATA_DIRS at an empty folder none is looked
    // at), Zeal's docsets under $XDG_DATA_HOME, and each format's own roots.
    static BookRoots ForProgram(const std::string& programDir);
};

// The catalog of site lists and books, found and read through the table of
// formats (BookFormats). A book found twice (the same name without its
// extension, letter case ignored) is listed once, where it was found first. A
// book that cannot be read is a problem of the scan and costs only its own
// place. Discovery reads only what the caption needs; a book is read whole
// when it is chosen. Scan and Load may run on several threads at once: each
// call opens its own files and connections.
class BookProvider : public SiteProvider {
public:
    explicit BookProvider(BookRoots roots,
                          std::shared_ptr<BookArchives> archives = std::make_shared<BookArchives>());

    CatalogScan Scan() const override;
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override;
    std::vector<std::string> SourceFiles(const CatalogItem& item) const override;
    std::optional<std::vector<std::string>> AllPages(const CatalogItem& item) const override;

    // Makes every scan and load under way end soon, and every later one end
    // at once: the walks stop between books, and each query of a book's
    // database fails at its next step. For the end of the program.
    void Stop() { stopped_ = true; }

    const BookRoots& roots() const { return roots_; }
    // Where the page reader finds the files that serve pages from inside.
    const std::shared_ptr<BookArchives>& archives() const { return archives_; }

    // How far below a Qt help tree the scan looks, and how many entries of a
    // folder or tree it visits at most, so that a vast or looping tree costs
    // little.
    static constexpr int kQtHelpDepth = 4;
    static constexpr int kQtHelpEntryBudget = 50000;

private:
    struct ScanState;
    void addFound(ScanState& state, const std::string& folder, const std::string& name, unsigned place) const;
    void addItem(ScanState& state, const BookFormatRow& format, CatalogItem item) const;
    void scanFolder(ScanState& state, const std::string& folder, unsigned place) const;
    void scanShelf(ScanState& state, const std::string& shelf) const;
    void scanTree(ScanState& state, const std::string& root) const;
    void scanOwnRoots(ScanState& state, const BookFormatRow& format) const;

    BookRoots roots_;
    std::shared_ptr<BookArchives> archives_;
    std::shared_ptr<BookFolderCache> folders_ = std::make_shared<BookFolderCache>();
    std::atomic<bool> stopped_{false};
};

}  // namespace morvex
