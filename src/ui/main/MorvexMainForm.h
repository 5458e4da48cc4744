#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "BrowserEngine.h"
#include "CommandLine.h"
#include "DesignFont.h"
#include "QtTaskRunner.h"
#include "SearchPresenter.h"
#include "WindowBounds.h"
#include "SessionState.h"
#include "ViewerController.h"
#include "WindowSettings.h"

class QFrame;
class QGroupBox;
class QToolButton;

namespace morvex {

class AddressBox;
class BrowserPane;
class DockLayout;
class FindBar;
class OutlineModel;
class OutlineTreeView;
class PaneSplitter;
class PageContextMenu;
class PagePrinter;
class PanelStatusBar;
class QtTaskRunner;
class SearchField;
class SearchResults;
class SiteChooser;
class StartPage;
class TabbedBrowser;
class WindowRequests;
class WindowShortcuts;
class ZoomControl;

// What the logic behind the window is made of.
struct ControllerParts {
    std::string programDir;
    ViewerView& view;
    const SiteProvider& provider;
    TaskRunner& runner;
};

// Makes the logic behind the window; tests hand in a stand-in.
using ControllerFactory = std::function<std::unique_ptr<ViewerActions>(const ControllerParts& parts)>;

struct MainFormOptions {
    std::string programDir;  // ends in "/"; the site list files lie there
    StartupArguments arguments;
    std::string settingsPath;
    ControllerFactory controllerFactory;  // empty: the real controller
    bool startBrowserEngine = true;       // false keeps the engine off, for tests of the layout
    // Where the sites come from; empty: the site lists of the program's folder
    // and of the user's data folder.
    std::shared_ptr<const SiteProvider> provider;
    // Runs the reading of the catalog and of sites; null: a pool of the window's own.
    TaskRunner* runner = nullptr;
    // Where the search indexes live and how pages are read for the full-text
    // index (a reader for the pages inside books plugs in here); empty: the
    // user's cache folder, local files.
    std::optional<SearchPlaces> search;
    // Where the session is kept (SessionPath()); empty: no session is read or
    // written.
    std::string sessionPath;
    // What the browser engine is given when it starts (the pages inside books).
    EngineSetup engine;
};

// The program's one window, "MorvexMainForm". Its controls are built as
// designed, then FormCreate restores the settings and runs the controller's
// start-up; its destruction hides it and runs FormDestroy, which saves them.
class TMorvexMainForm : public QWidget, public ViewerView, public WindowGeometry {
    Q_OBJECT
public:
    explicit TMorvexMainForm(MainFormOptions options);
    ~TMorvexMainForm() override;

    // The controls, named by role as the design names them; each one's
    // objectName is its field name.
    QWidget* WebPanel;
    QWidget* MainPanel;
    BrowserPane* WebBrowser;
    PanelStatusBar* StatusBar;
    PaneSplitter* Splitter;
    OutlineTreeView* TreeView;
    QFrame* ToolBarPanel;
    QToolButton* RefreshBtn;
    QToolButton* HomeBtn;
    QToolButton* URLBtn;
    QToolButton* BackBtn;
    QToolButton* ForwardBtn;
    QWidget* Panel1;
    AddressBox* URLEdit;
    QGroupBox* SiteGroup;
    QToolButton* UpdateSiteList;
    SiteChooser* SiteList;
    // Search: the field below the site chooser, and the hits shown in the
    // outline's place while it holds a query.
    SearchField* SearchEdit;
    SearchResults* SearchList;

    const Design& design() const { return design_; }
    ViewerActions& controller() { return *controller_; }
    OutlineModel& outlineModel() { return *outlineModel_; }
    SearchPresenter& search() { return *search_; }
    QString programDir() const;
    // The folder that the current site's relative addresses start from.
    QString siteFolder() const;
    // Whether the catalog or a site is still being read.
    bool isReading() const { return catalogReading_ || siteReading_; }
    FindBar* findBar() const { return findBar_; }
    ZoomControl* zoom() const { return zoom_; }
    PagePrinter* printer() const { return printer_; }
    PageContextMenu* contextMenu() const { return contextMenu_; }
    StartPage* startPage() const { return startPage_; }
    WindowShortcuts* shortcuts() const { return shortcuts_; }
    TabbedBrowser* tabs() const { return tabs_; }
    // What later starts of the program hand to this window.
    WindowRequests* requests() const { return requests_; }
    // Whether the start-up has done what it was asked (the start page shown
    // where it left nothing).
    bool startupFinished() const { return startupSettled_; }

    // Tabs (MorvexMainFormTabs.cpp). A new tab with the start page, made current.
    void NewTab();
    // Closes the current tab; the last one shows the start page instead.
    void CloseTab();
    // A link for a new tab behind the current one.
    void OpenInNewTab(const QUrl& link);

    // ViewerView
    void showAndPaint() override;
    void fillSiteChooser(const std::vector<std::string>& captions) override;
    void reportCatalogProblems(const std::vector<CatalogProblem>& problems) override;
    void reportSiteNotice(const std::exception& notice) override;
    // A notice about the site shown, held in status panel 1 while its page loads.
    void showSiteNotice(const QString& text);
    void catalogReading(bool reading) override;
    void siteReading(bool reading) override;
    int siteChooserIndex() const override;
    void selectSiteChooserIndex(int index) override;
    void freezeOutline() override;
    void unfreezeOutline() override;
    void detachOutlineNotification() override;
    void reattachOutlineNotification() override;
    void selectOutlineNode(NodeId node) override;
    void setSiteCaption(const std::string& caption) override;
    void Navigate(const std::string& address) override;

    // WindowGeometry
    Rect outerRect() const override;
    void setOuterRect(const Rect& rect) override;
    std::int32_t leftPaneWidth() const override;
    void setLeftPaneWidth(std::int32_t width) override;

    // The handlers, named control plus event.
    void FormCreate();
    void FormDestroy();
    void SiteListSelect();
    void TreeViewChange(const QModelIndex& current);
    void UpdateSiteListClick();
    void RefreshBtnClick();
    void HomeBtnClick();
    void URLBtnClick();
    void BackBtnClick();
    void ForwardBtnClick();
    void URLEditClick();
    void WebBrowserBeforeNavigate2(const QUrl& address);
    void WebBrowserNavigateComplete2(const QUrl& address);
    void WebBrowserStatusTextChange(const QString& text);
    void WebBrowserNewWindow2(const QUrl& address);
    void WebBrowserHistoryChange();
    void SetBrowserStatus(const QString& text);
    // A link of the start page: a site is chosen and its top page shown, a
    // page visited lately is shown again.
    void StartPageLinkClick(const QUrl& link);

signals:
    // The browser engine could not start: the window cannot be completed.
    void engineFailed(const QString& message);
    // The first paint after the start-up; the engine starts loading right after it.
    void startupPainted();
    // A site that was being read is in place (or failed), and the reading ended.
    void siteReadingEnded();
    // The start-up has done what it was asked.
    void startupEnded();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void createWindow();
    void createWebPanel();
    void createSiteGroup();
    void createMainPanel();
    void createToolBar();
    void createStatusBar();
    void createSplitter();
    QToolButton* createButton(QWidget* parent, const char* name, const QString& hint,
                              const QString& picture, QRect box);
    void createBrowsing();
    void connectControls();
    // Search (MorvexMainFormSearch.cpp).
    void createSearchField(DockLayout* layout);
    void focusSearchField();
    void showSearchResults(bool shown);
    void startSearchIndexing();
    void updateBusyIndicator();
    // The chooser's menu (SiteChooserMenu.cpp): hide the site shown, or show
    // a hidden one again.
    void showSiteChooserMenu(const QPoint& at);
    void connectBrowser();
    void connectPane(BrowserPane* pane);
    // Tabs (MorvexMainFormTabs.cpp).
    void connectTabs();
    void showTab(BrowserPane* now, BrowserPane* before);
    void restoreTabs();
    void saveTabs(SessionState& state);
    void startBrowserEngine();
    void applyPendingOuterRect();
    // The screens and the smallest usable size, for a saved rectangle.
    WindowLimits windowLimits(int frameWidth, int frameHeight) const;
    // What the right pane and the splitter keep of the window's width.
    int paneReserve() const;
    // A site has been read and put in place (or failed to be).
    void siteShown();
    QString siteLocalRoot() const;
    // The outline has the focus and no current node: its first node becomes
    // current, as when the focus arrives on a filled outline.
    void makeFirstNodeCurrent(bool notify);
    // Once the start-up has done what it was asked: the start page, when it
    // left the page area empty.
    void startupSettled();
    // The start page's sites and their entry counts, from the catalog and
    // the keyword index.
    void updateStartPageSites(bool catalogRead = false);
    // "PAGE TITLE — MorvexViewer", or "MorvexViewer" with no page.
    void updateWindowTitle();
    void recordVisit(const QUrl& address);
    // The page's title; its file name or address when it has none.
    QString pageTitle() const;
    // Selects the entry whose page `address` is, without showing it again.
    void followPage(const QUrl& address);
    // Whether `address`, which came from a site or the session, is refused
    // (a javascript: address), saying so in the status bar.
    bool refusedAddress(const QUrl& address);
    void readSession(StartupArguments& arguments);
    void writeSession();

    MainFormOptions options_;
    Design design_;
    std::shared_ptr<const SiteProvider> provider_;
    std::unique_ptr<QtTaskRunner> ownRunner_;
    std::unique_ptr<ViewerActions> controller_;
    OutlineModel* outlineModel_ = nullptr;
    SearchPresenter* search_ = nullptr;
    DockLayout* windowLayout_ = nullptr;
    bool outlineNotification_ = true;
    bool catalogReading_ = false;
    bool siteReading_ = false;
    bool startupDone_ = false;
    bool startupSettled_ = false;
    StartPage* startPage_ = nullptr;
    bool engineScheduled_ = false;
    bool hasPendingOuterRect_ = false;
    Rect pendingOuterRect_;
    FindBar* findBar_ = nullptr;
    ZoomControl* zoom_ = nullptr;
    PagePrinter* printer_ = nullptr;
    PageContextMenu* contextMenu_ = nullptr;
    WindowShortcuts* shortcuts_ = nullptr;
    TabbedBrowser* tabs_ = nullptr;
    WindowRequests* requests_ = nullptr;
    // The session of the last run, and whether its page is still to be shown
    // once its site has been read.
    SessionState session_;
    bool restorePending_ = false;
};

}  // namespace morvex
