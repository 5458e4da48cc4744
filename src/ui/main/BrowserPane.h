#pragma once

#include <QUrl>
#include <QWidget>
#include <memory>

#include "BrowserEngine.h"

class QMenu;
class QPagedPaintDevice;
class QPrinter;
class QStackedLayout;
class QTextBrowser;
class QThread;

namespace morvex {

class StartPage;

// The window's one way to the browser engine. The engine is slow to start and
// lives in a module of its own (BrowserEngine.h), so the pane shows nothing
// until startEngine() (called after the window's first paint) loads the
// module and makes the engine's view "WebBrowser"; a Navigate or a zoom
// factor asked for before then is kept and applied once the engine is there.
//
// Over the page, the mouse's back and forward buttons go back and forward in
// the history, and Ctrl with the wheel asks for a zoom step (the engine's own
// wheel zoom is not used, so that the window keeps the levels).
//
// The start page (StartPage::Address()) is shown by the pane itself, without
// the engine, so that it is there at once; it stands before the engine's first
// page in the history, or over the page shown when it is asked for later.
class BrowserPane : public QWidget, private BrowserEngineEvents {
    Q_OBJECT
public:
    // `setup` goes to the engine when it starts (the pages inside books).
    explicit BrowserPane(QWidget* parent, EngineSetup setup = {});
    ~BrowserPane() override;

    // Loads the engine's module (EngineModulePath()) and makes the view;
    // throws std::runtime_error if the engine cannot start. EngineStarted
    // follows.
    void startEngine();
    // The same, with the module's libraries loaded on a worker thread, so the
    // window keeps painting and taking input meanwhile; EngineStarted or
    // EngineFailed tells how it went.
    void startEngineInBackground();
    bool engineStarted() const;
    QWidget* view() const;  // nullptr before the engine has started

    // StartPage::Address() shows the start page.
    void Navigate(const QUrl& address);
    void Refresh();
    void Stop();
    bool Busy() const;
    QUrl LocationURL() const;
    QString Title() const;

    bool CanGoBack() const;
    bool CanGoForward() const;
    void GoBack();
    void GoForward();

    double ZoomFactor() const;
    void SetZoomFactor(double factor);
    // The folder a local page of the site shown loads its parts from
    // (BrowserEngine::setLocalRoot); kept for an engine still to start.
    void SetLocalRoot(const QString& folder);

    // Searches the page for `text` and shows the next match (the previous one
    // when `backward`); the same text again moves on to the following match.
    // An empty text ends the search and its highlight. FoundInPage reports.
    void FindInPage(const QString& text, bool backward, bool caseSensitive);

    // Prints the page shown on `printer`, which must live until PrintFinished.
    // The engine prints on the printer; the start page is painted on it as a
    // device (the program has no printing code of its own).
    void Print(QPrinter* printer, QPagedPaintDevice* device);
    // Saves the page shown as a PDF file; PdfSaved reports.
    void SaveAsPdf(const QString& path);

    // The engine's context menu for the place last right-clicked (see
    // BrowserEngine::createContextMenu), nullptr before the engine; and the
    // link at that place, if any.
    QMenu* CreateContextMenu();
    QUrl ContextMenuLink() const;

    // ---- The start page ----
    // What Navigate(StartPage::Address()) shows; the pane follows its changes.
    void setStartPage(StartPage* page);
    bool showsStartPage() const { return startShown_; }
    // Whether no page has been asked for yet: nothing is shown.
    bool showsNothing() const;
    // The widget that shows the page: the start page's, the engine's view, or
    // nullptr when neither is there.
    QWidget* pageWidget() const;

    // ---- Search: a page opened from a full-text hit ----
    // Highlights the first match of `text` in the page once the load under
    // way (or the one just asked for) has finished; nothing before the
    // engine has started.
    void FindText(const QString& text);

signals:
    // Before every navigation, main frame and sub-frames alike; never cancelled.
    void BeforeNavigate2(const QUrl& address);
    // At every completed navigation, frames included.
    void NavigateComplete2(const QUrl& address);
    // Every status text the engine reports: hovered links, "" when cleared.
    void StatusTextChange(const QString& text);
    // The user asked for a new window for `address` (empty when the request
    // named none); none was opened. At most one a second.
    void NewWindow2(const QUrl& address);
    // CanGoBack or CanGoForward may have changed.
    void HistoryChanged();
    // Ctrl and the wheel over the page: steps up (positive) or down.
    void ZoomStepRequested(int steps);
    void FoundInPage(int activeMatch, int numberOfMatches);
    // The page's context menu, at this place in the view.
    void ContextMenuRequested(const QPoint& at);
    // The page asked to be printed (window.print()).
    void PrintRequested();
    void PrintFinished(bool success);
    void PdfSaved(const QString& path, bool success);
    // The engine's view is there.
    void EngineStarted();
    // startEngineInBackground could not start the engine: the text to show.
    void EngineFailed(const QString& message);
    // A link of the start page was clicked (the pane does not follow it).
    void StartPageLinkActivated(const QUrl& link);
    // A middle click or Ctrl+click on a link: it is for a new tab, and the
    // page never saw the click.
    void TabRequested(const QUrl& link);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // BrowserEngineEvents
    void navigationStarting(const QUrl& address) override;
    void navigationCompleted(const QUrl& address) override;
    void loadFinished(bool success) override;
    void statusTextChanged(const QString& text) override;
    void windowRequested(const QUrl& address) override;
    void historyChanged() override;
    void found(int activeMatch, int numberOfMatches) override;
    void contextMenuRequested(const QPoint& at) override;
    void printRequested() override;
    void printFinished(bool success) override;
    void pdfSaved(const QString& path, bool success) override;

    void finishLoading();
    void watchInput(QObject* widget);
    // The start page (BrowserPaneStartPage.cpp).
    void showStartPage(bool overPage);
    void leaveStartPage();
    void renderStartPage();
    void findInStartPage(const QString& text, bool backward, bool caseSensitive);
    void reportEnginePage();

    QStackedLayout* layout_;
    QWidget* blank_;  // shown until there is a page
    StartPage* startPage_ = nullptr;
    QTextBrowser* startView_ = nullptr;  // made when the start page is first shown
    bool startShown_ = false;
    // Shown over a page of the engine, which Back returns to; else it stands
    // before the engine's first page, which Forward shows.
    bool startOverPage_ = false;
    bool startFirst_ = false;  // Back from the engine's first page shows it
    bool navigated_ = false;   // a page has been asked for
    EngineSetup setup_;
    std::unique_ptr<BrowserEngine> engine_;
    // Loads the module's libraries for startEngineInBackground.
    std::unique_ptr<QThread> loading_;
    // The last address asked for before the engine was there.
    QUrl pending_;
    bool hasPending_ = false;
    // Search: the text to highlight once the page has loaded.
    QString pendingFind_;
    double zoomFactor_ = 1.0;
    QString localRoot_;
    // Wheel turns below one notch, kept until they make one.
    int wheelRest_ = 0;
    // The link under the pointer, as the engine or the start page reported
    // it; and whether the release of a click taken for a tab is still due.
    QUrl hoveredLink_;
    bool swallowRelease_ = false;
    // Whether a click is one for a new tab, taken from the page.
    bool takesTabClick(QEvent* event);
};

}  // namespace morvex
