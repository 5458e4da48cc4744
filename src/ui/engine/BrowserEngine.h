#pragma once

// What the browser pane asks of the browser engine. The engine lives in a
// module of its own (libmorvex_engine.so, src/engine/) that the pane loads
// once the window has painted, so that the program itself is not linked with
// the engine's libraries and pays nothing for them before its first paint
// (EngineModule finds and loads it). Nothing here names a class of the engine,
// and everything is inline: the module needs no symbol of the program, and
// the program none of the module but its one entry point.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

class QMenu;
class QPagedPaintDevice;
class QPoint;
class QPrinter;
class QWidget;

namespace morvex {

// Changed with anything in this file: a module built against another one is
// refused instead of being called.
inline constexpr int kBrowserEngineVersion = 4;

// The least time between two new-window requests that the engine reports.
inline constexpr qint64 kWindowRequestIntervalMs = 1000;

// A file served to the engine from inside a book.
struct ServedFile {
    QByteArray data;
    QByteArray mimeType;
};

// What the engine is given when it starts.
struct EngineSetup {
    // Schemes whose pages live inside book files (qthelp:, morvex-chm:,
    // man:), and what reads them: called on worker threads, nothing when the
    // address names nothing. Without a reader the schemes are not served.
    // Every one of them gets the same flags and confinement: a page reaches
    // its own book's files and nothing else.
    QList<QByteArray> bookSchemes;
    // Those of them whose addresses are a path with no host (man:printf(3)).
    QList<QByteArray> bookPathSchemes;
    std::function<std::optional<ServedFile>(const QUrl& address)> readBookFile;
};

// What the engine reports, on the window's thread. Addresses of local files
// are always file: addresses.
class BrowserEngineEvents {
public:
    // Before every navigation, main frame and sub-frames alike.
    virtual void navigationStarting(const QUrl& address) = 0;
    // At every completed navigation (BrowserPage says when that is).
    virtual void navigationCompleted(const QUrl& address) = 0;
    // The end of a load of the page, successful or not.
    virtual void loadFinished(bool success) = 0;
    virtual void statusTextChanged(const QString& text) = 0;
    // The user asked for `address` (empty when the request named none) to be
    // shown outside the viewer: a new window (none was made), a link of a
    // scheme the engine does not show, or a web link clicked in a local or
    // book page. At most one each kWindowRequestIntervalMs; whether it is
    // handed to the desktop is the window's decision (DecideHandOff).
    virtual void windowRequested(const QUrl& address) = 0;
    // Going back or forward became possible or impossible.
    virtual void historyChanged() = 0;
    // The search in the page: the match shown (from 1; 0 with none) of all.
    virtual void found(int activeMatch, int numberOfMatches) = 0;
    // The page's context menu was asked for at this place in the view.
    virtual void contextMenuRequested(const QPoint& at) = 0;
    // The page asked to be printed (window.print()).
    virtual void printRequested() = 0;
    virtual void printFinished(bool success) = 0;
    virtual void pdfSaved(const QString& path, bool success) = 0;

protected:
    ~BrowserEngineEvents() = default;
};

// The engine: one view and its page. Deleting it deletes the view, and it
// reports nothing more from then on.
class BrowserEngine {
public:
    virtual ~BrowserEngine() = default;

    // The widget that shows the page, named "WebBrowser"; a child of the
    // parent the engine was made with.
    virtual QWidget* view() const = 0;

    virtual void load(const QUrl& address) = 0;
    virtual void reload() = 0;
    virtual void stop() = 0;
    virtual bool isLoading() const = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;

    virtual bool canGoBack() const = 0;
    virtual bool canGoForward() const = 0;
    virtual void goBack() = 0;
    virtual void goForward() = 0;

    virtual void setZoomFactor(double factor) = 0;
    // The folder of the site shown (of its base address, or its book's): a
    // local page in it loads its pictures, style sheets and scripts from it
    // only. Empty when the site is not a local one.
    virtual void setLocalRoot(const QString& folder) = 0;
    // Shows the next match of `text` (found() reports); an empty text ends
    // the search.
    virtual void find(const QString& text, bool backward, bool caseSensitive) = 0;

    virtual void print(QPrinter* printer) = 0;
    virtual void saveAsPdf(const QString& path) = 0;

    // The engine's own context menu for the place last right-clicked, in
    // Japanese, without the items that would do nothing here (saving a page,
    // a link or an image, the page's source, a new tab). It deletes itself
    // once closed.
    virtual QMenu* createContextMenu() = 0;
    // The link at that place; empty when there was none.
    virtual QUrl contextMenuLink() const = 0;
};

// The module's one exported function, named kCreateBrowserEngineSymbol. The
// first call readies the engine for this process (how it draws, its schemes,
// its texts); each call makes an engine whose view is a child of `parent` and
// which reports to `events` until it is deleted. Returns nullptr with the
// reason in `failure` when the engine cannot start, `version` not being
// kBrowserEngineVersion included.
using CreateBrowserEngine = BrowserEngine* (*)(int version, const EngineSetup& setup, QWidget* parent,
                                               BrowserEngineEvents& events, QString& failure);
inline constexpr char kCreateBrowserEngineSymbol[] = "morvex_create_browser_engine";

// Printing, from the module too: the program is not linked with Qt Print
// Support (its libraries and the print dialog's are mapped with the engine's,
// after the first paint), and nothing can be printed before the engine has
// started. A printer keeps what its dialog chose for the next job.
struct PrintFunctions {
    // A printer at high resolution; deletePrinter frees it.
    QPrinter* (*createPrinter)();
    void (*deletePrinter)(QPrinter* printer);
    // Runs the print dialog on the printer; false when it was cancelled.
    bool (*runPrintDialog)(QWidget* parent, QPrinter& printer);
    // The printer as a device to paint on (a text document prints there).
    QPagedPaintDevice* (*paintDevice)(QPrinter* printer);
};

// The module's second exported function, named kPrintFunctionsSymbol:
// nullptr when `version` is not kBrowserEngineVersion.
using GetPrintFunctions = const PrintFunctions* (*)(int version);
inline constexpr char kPrintFunctionsSymbol[] = "morvex_print_functions";

}  // namespace morvex
