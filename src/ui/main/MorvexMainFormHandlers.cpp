// The main window's event handlers and the view operations that the
// controller drives; the building of the controls is in MorvexMainForm.cpp.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <exception>
#include <string_view>
#include <utility>

#include "AddressBox.h"
#include "Errors.h"
#include "BrowserPane.h"
#include "DockLayout.h"
#include "WindowBounds.h"
#include "FailureReport.h"
#include "FindBar.h"
#include "MorvexMainForm.h"
#include "OpenWithShell.h"
#include "OutlineFollower.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SettingsPlace.h"
#include "SiteChooser.h"
#include "StartPage.h"
#include "TextCodec.h"
#include "ZoomControl.h"

namespace morvex {

namespace {

// What the sites say in passing; shown with MORVEX_DEBUG=1.
Q_LOGGING_CATEGORY(lcSites, "morvex.sites")

// How long a site's notice keeps status panel 1 before the page's texts.
constexpr int kNoticeHoldMs = 8000;

bool IsScriptAddress(const QUrl& address) {
    return address.scheme() == QLatin1String("javascript");
}

// A new-window request that names no page: window.open() asks for
// about:blank, which the engine may mark "#blocked".
bool IsBlankAddress(const QUrl& address) {
    return address.isEmpty() ||
           (address.scheme() == QLatin1String("about") && address.path() == QLatin1String("blank"));
}

std::string WithoutFragment(std::string_view path) {
    return std::string(path.substr(0, path.find('#')));
}

}  // namespace

// ---- Creation and destruction ----

void TMorvexMainForm::FormCreate() {
    RestoreWindowSettings(*this, options_.settingsPath);
    StartupArguments arguments = options_.arguments;
    readSession(arguments);
    controller_->FormCreate(arguments);
}

void TMorvexMainForm::FormDestroy() {
    // The controller lets go of its sites whatever the save does; a failed
    // save is then shown in the error box, never passed over.
    std::exception_ptr saveFailure;
    try {
        MakeSettingsFolder(options_.settingsPath);
        SaveWindowSettings(*this, options_.settingsPath);
    } catch (...) {
        saveFailure = std::current_exception();
    }
    writeSession();
    controller_->FormDestroy();
    if (saveFailure) std::rethrow_exception(saveFailure);
}

// ---- The session: the site, the page and the zoom levels of the last run ----

void TMorvexMainForm::readSession(StartupArguments& arguments) {
    if (options_.sessionPath.empty()) return;
    session_ = ReadSessionFile(options_.sessionPath).value_or(SessionState{});
    zoom_->setLevels(session_.zoomPercent);
    StartPageContent content = startPage_->content();
    for (const SessionVisit& visit : session_.visits) {
        if (content.visits.size() == StartPage::kMaxVisits) break;
        const QUrl address(QString::fromStdString(visit.address));
        if (address.isValid()) content.visits.push_back({QString::fromStdString(visit.title), address});
    }
    startPage_->setContent(std::move(content));
    // Arguments win: the session only stands in for a start without any.
    if (!arguments.site.empty() || !arguments.entry.empty() || session_.site.empty()) return;
    arguments.site = session_.site;
    restorePending_ = true;
    restoreTabs();
}

void TMorvexMainForm::writeSession() {
    if (options_.sessionPath.empty()) return;
    SessionState state;
    if (const CatalogItem* item = controller_->CurrentItem()) state.site = item->name;
    const QUrl page = WebBrowser->LocationURL();
    if (!IsBlankAddress(page) && !StartPage::IsAddress(page)) {
        state.page = page.toString(QUrl::FullyEncoded).toStdString();
    } else if (restorePending_) {
        // Closed before the page of the last run could be shown again.
        state.page = session_.page;
    }
    state.zoomPercent = zoom_->levels();
    saveTabs(state);
    for (const StartPageVisit& visit : startPage_->content().visits) {
        state.visits.push_back({visit.address.toString(QUrl::FullyEncoded).toStdString(), visit.title.toStdString()});
    }
    WriteSessionFile(options_.sessionPath, state);
}

void TMorvexMainForm::siteShown() {
    const CatalogItem* item = controller_->CurrentItem();
    const std::string site = item ? item->name : std::string();
    zoom_->showSite(site);
    // The site of the last run came back: so does its page, the one
    // navigation of this start (no entry was asked for).
    const bool restoring = std::exchange(restorePending_, false) && !site.empty() &&
                           site == session_.site && !session_.page.empty();
    if (restoring) Navigate(session_.page);
    makeFirstNodeCurrent(!restoring);
}

void TMorvexMainForm::makeFirstNodeCurrent(bool notify) {
    // The outline was filled after the focus came; Qt gives the focus's
    // first node only when the focus arrives.
    if (!TreeView->hasFocus() || TreeView->currentIndex().isValid()) return;
    const QModelIndex first = outlineModel_->index(0, 0);
    if (!first.isValid()) return;
    const bool attached = std::exchange(outlineNotification_, outlineNotification_ && notify);
    TreeView->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    outlineNotification_ = attached;
}

// ---- View operations of the controller ----

void TMorvexMainForm::showAndPaint() {
    show();
    raise();
    activateWindow();
    // Paint before returning, once the window system shows the window; input
    // waits for the message loop. The loop sleeps until an event comes (the
    // exposure, or the wake-up that bounds the wait) instead of polling.
    QElapsedTimer waited;
    waited.start();
    QTimer wake;
    wake.start(20);
    while (windowHandle() && !windowHandle()->isExposed() && waited.elapsed() < 500) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::WaitForMoreEvents);
    }
    applyPendingOuterRect();
    // The pane was bounded against the window before its frame was known.
    setLeftPaneWidth(leftPaneWidth());
    repaint();
}

void TMorvexMainForm::fillSiteChooser(const std::vector<std::string>& captions) {
    QStringList items;
    items.reserve(qsizetype(captions.size()));
    for (const std::string& caption : captions) items << DecodeBytes(caption);
    // One insertion for the whole catalog; filling an empty list would select
    // its first item, and the chooser starts with none selected.
    SiteList->clear();
    SiteList->addItems(items);
    SiteList->setCurrentIndex(-1);
    startSearchIndexing();
    updateStartPageSites(true);
}

void TMorvexMainForm::reportCatalogProblems(const std::vector<CatalogProblem>& problems) {
    std::string text;
    for (const CatalogProblem& problem : problems) {
        if (!text.empty()) text += "\n";
        text += "ファイル " + problem.path + " は開けません: " + problem.reason;
    }
    // Shown once the start-up or the refresh has gone on: the box waits for
    // the user, the other sites do not.
    QTimer::singleShot(0, this, [text] { ReportFailure(EMorvexError(text)); });
}

void TMorvexMainForm::reportSiteNotice(const std::exception& notice) {
    showSiteNotice(MessageText(notice));
}

void TMorvexMainForm::showSiteNotice(const QString& text) {
    qCInfo(lcSites).noquote() << text;
    StatusBar->showNotice(text, kNoticeHoldMs);
}

void TMorvexMainForm::catalogReading(bool reading) {
    catalogReading_ = reading;
    updateBusyIndicator();
    // Once what the catalog's arrival starts (the first site) has begun.
    if (!reading) QTimer::singleShot(0, this, [this] { startupSettled(); });
}

void TMorvexMainForm::siteReading(bool reading) {
    siteReading_ = reading;
    updateBusyIndicator();
    TreeView->setPlaceholderText(reading ? QStringLiteral("読み込み中…") : QString());
    // Once the controller has put the site in place and run what follows.
    if (!reading) {
        QTimer::singleShot(0, this, [this] {
            RunHandler([this] { siteShown(); });
            startupSettled();
            emit siteReadingEnded();
        });
    }
}

int TMorvexMainForm::siteChooserIndex() const {
    return SiteList->currentIndex();
}

void TMorvexMainForm::selectSiteChooserIndex(int index) {
    SiteList->setCurrentIndex(index >= 0 && index < SiteList->count() ? index : -1);
}

void TMorvexMainForm::freezeOutline() {
    TreeView->setUpdatesEnabled(false);
}

void TMorvexMainForm::unfreezeOutline() {
    TreeView->setUpdatesEnabled(true);
}

void TMorvexMainForm::detachOutlineNotification() {
    outlineNotification_ = false;
}

void TMorvexMainForm::reattachOutlineNotification() {
    outlineNotification_ = true;
}

void TMorvexMainForm::selectOutlineNode(NodeId node) {
    const QModelIndex index = outlineModel_->indexOf(node);
    if (!index.isValid()) return;
    TreeView->scrollTo(index);  // expands its ancestors
    TreeView->setCurrentIndex(index);
}

void TMorvexMainForm::setSiteCaption(const std::string& caption) {
    StatusBar->setPanelText(0, DecodeBytes(caption));
}

void TMorvexMainForm::Navigate(const std::string& address) {
    const QUrl url = AddressToUrl(address, siteFolder());
    if (refusedAddress(url)) return;
    WebBrowser->SetLocalRoot(siteLocalRoot());
    WebBrowser->Navigate(url);
}

QString TMorvexMainForm::siteLocalRoot() const {
    // A local page of the site loads its parts from the site's folder only:
    // that of its base address (a book's is its folder), else the site
    // list's own folder, against which its entries' paths resolve.
    if (!controller_->CurrentItem()) return {};
    const std::string& baseUrl = controller_->CurrentSite().BaseURL;
    if (baseUrl.empty()) return siteFolder();
    const QUrl base = AddressToUrl(baseUrl, siteFolder());
    if (!base.isLocalFile()) return {};
    const QString path = base.toLocalFile();
    return path.endsWith(u'/') ? path : QFileInfo(path).path();
}

bool TMorvexMainForm::refusedAddress(const QUrl& address) {
    // A site list, a book or a session file is no place for script: it would
    // run inside whatever page is shown. Only the user types one in.
    if (!IsScriptAddress(address)) return false;
    SetBrowserStatus(QStringLiteral("このアドレスは開けません: javascript:"));
    return true;
}

QString TMorvexMainForm::siteFolder() const {
    const std::string& folder = controller_->SiteFolder();
    return folder.empty() ? programDir() : QString::fromStdString(folder);
}

// ---- Settings: the window's rectangle and the left pane ----

Rect TMorvexMainForm::outerRect() const {
    QRect outer = frameGeometry();
    if (isMinimized()) {
        // The rectangle it had before, with its frame.
        const QRect client = geometry();
        outer = normalGeometry().adjusted(outer.left() - client.left(), outer.top() - client.top(),
                                          outer.right() - client.right(),
                                          outer.bottom() - client.bottom());
    }
    return Rect{outer.left(), outer.top(), outer.left() + outer.width(),
                outer.top() + outer.height()};
}

void TMorvexMainForm::setOuterRect(const Rect& rect) {
    if (rect == outerRect()) return;  // nothing stored: the designed bounds stay
    pendingOuterRect_ = rect;
    hasPendingOuterRect_ = true;
    applyPendingOuterRect();
    // Before the window is shown its frame is unknown; showAndPaint applies
    // the rectangle again once the window system has framed it.
    hasPendingOuterRect_ = !isVisible();
}

void TMorvexMainForm::applyPendingOuterRect() {
    if (!hasPendingOuterRect_) return;
    hasPendingOuterRect_ = false;
    const QRect outer = frameGeometry();
    const QRect client = geometry();
    const int frameWidth = outer.width() - client.width();
    const int frameHeight = outer.height() - client.height();
    // Whatever the file says, the window stays usable and on a screen, and
    // never asks for more memory than the screens can show.
    const Rect rect = BoundWindowRect(pendingOuterRect_, windowLimits(frameWidth, frameHeight));
    move(rect.left, rect.top);
    resize(rect.right - rect.left - frameWidth, rect.bottom - rect.top - frameHeight);
}

std::int32_t TMorvexMainForm::leftPaneWidth() const {
    return windowLayout_->extent(WebPanel);
}

void TMorvexMainForm::setLeftPaneWidth(std::int32_t width) {
    windowLayout_->setExtent(WebPanel, BoundPaneWidth(width, this->width(), paneReserve()));
}

// ---- The site chooser and the outline ----

void TMorvexMainForm::SiteListSelect() {
    RunHandler([this] { controller_->SiteListSelect(); });
}

void TMorvexMainForm::UpdateSiteListClick() {
    RunHandler([this] { controller_->UpdateSiteListClick(true); });
}

void TMorvexMainForm::TreeViewChange(const QModelIndex& current) {
    if (!outlineNotification_) return;
    const NodeId node = outlineModel_->nodeAt(current);
    if (node == kNoNode) return;
    RunHandler([this, node] { controller_->TreeViewChange(node); });
}

// ---- The toolbar and the address box ----

void TMorvexMainForm::RefreshBtnClick() {
    RunHandler([this] {
        if (WebBrowser->Busy()) {
            WebBrowser->Stop();
        } else {
            WebBrowser->Refresh();
        }
    });
}

void TMorvexMainForm::HomeBtnClick() {
    RunHandler([this] { Navigate(controller_->CurrentSite().HomeURL); });
}

void TMorvexMainForm::URLBtnClick() {
    RunHandler([this] {
        const QString refused = OpenWithShell(WebBrowser->LocationURL().toString(), HandOffOrigin::OpenOutsideButton);
        if (!refused.isEmpty()) SetBrowserStatus(refused);
    });
}

void TMorvexMainForm::BackBtnClick() {
    RunHandler([this] { WebBrowser->GoBack(); });
}

void TMorvexMainForm::ForwardBtnClick() {
    RunHandler([this] { WebBrowser->GoForward(); });
}

void TMorvexMainForm::URLEditClick() {
    // Typed the way a browser's address bar takes it: a path is a local file
    // (relative ones under the program's folder), a bare host a web address.
    RunHandler([this] {
        WebBrowser->Navigate(QUrl::fromUserInput(URLEdit->currentText(), programDir()));
    });
}

// ---- The browser's events ----

void TMorvexMainForm::WebBrowserBeforeNavigate2(const QUrl& address) {
    URLEdit->setAddressText(UrlToDisplay(address));
}

void TMorvexMainForm::WebBrowserNavigateComplete2(const QUrl& address) {
    URLEdit->setAddressText(UrlToDisplay(address));
    URLEdit->appendAddress(URLEdit->currentText());
    // The page itself, not one of its frames.
    if (address == WebBrowser->LocationURL()) {
        findBar_->pageChanged();
        updateWindowTitle();
        recordVisit(address);
        RunHandler([this, &address] { followPage(address); });
    }
}

QString TMorvexMainForm::pageTitle() const {
    const QUrl address = WebBrowser->LocationURL();
    const QString title = WebBrowser->Title().simplified();
    // The engine gives a page without a title its address as the title.
    if (!title.isEmpty() && !(title.contains(QLatin1String("://")) && !title.contains(u' '))) return title;
    if (IsBlankAddress(address)) return {};
    const QString file = address.fileName();
    return file.isEmpty() ? UrlToDisplay(address) : file;
}

void TMorvexMainForm::updateWindowTitle() {
    const QString page = pageTitle();
    setWindowTitle(page.isEmpty() ? QStringLiteral("MorvexViewer") : page + QStringLiteral(" — MorvexViewer"));
}

void TMorvexMainForm::recordVisit(const QUrl& address) {
    if (IsBlankAddress(address) || StartPage::IsAddress(address) || IsScriptAddress(address)) return;
    startPage_->addVisit({pageTitle(), address});
}

void TMorvexMainForm::followPage(const QUrl& address) {
    if (!controller_->CurrentItem()) return;
    const std::string& baseUrl = controller_->CurrentSite().BaseURL;
    // Entries lead to base + path; without a base, their paths are whole
    // addresses or files of the site's folder.
    QList<QUrl> bases;
    if (!baseUrl.empty())
        bases = {AddressToUrl(baseUrl, siteFolder())};
    else
        bases = {QUrl(), QUrl::fromLocalFile(siteFolder())};
    const EntryTable& entries = controller_->Entries();
    const Outline& outline = controller_->outline();
    for (const QUrl& base : bases) {
        for (const std::string& path : EntryPathsFor(address, base)) {
            const NodeId node = entries.NodeForPage(path);
            if (node == kNoNode) continue;
            // An entry of the same page is selected already (one of several
            // anchors in it, say): it stays.
            const NodeId current = outlineModel_->nodeAt(TreeView->currentIndex());
            if (current != kNoNode && outline.imageIndex(current) == 1 &&
                WithoutFragment(entries.EntryPath(outline.text(current))) == WithoutFragment(path))
                return;
            detachOutlineNotification();
            selectOutlineNode(node);
            reattachOutlineNotification();
            return;
        }
    }
}

void TMorvexMainForm::WebBrowserStatusTextChange(const QString& text) {
    SetBrowserStatus(text);
}

void TMorvexMainForm::WebBrowserNewWindow2(const QUrl& address) {
    // No window opened; the address asked for opens in the default browser
    // instead, or the page shown when the request named none.
    RunHandler([this, &address] {
        const QUrl target = IsBlankAddress(address) ? WebBrowser->LocationURL() : address;
        if (IsScriptAddress(target)) return;
        const QString refused = OpenWithShell(target.toString(), HandOffOrigin::Page);
        if (!refused.isEmpty()) SetBrowserStatus(refused);
    });
}

void TMorvexMainForm::WebBrowserHistoryChange() {
    BackBtn->setEnabled(WebBrowser->CanGoBack());
    ForwardBtn->setEnabled(WebBrowser->CanGoForward());
}

void TMorvexMainForm::SetBrowserStatus(const QString& text) {
    StatusBar->setPanelText(1, text);
}

}  // namespace morvex
