// The main window's event handlers and the view operations that the
// controller drives; the building of the controls is in MorvexMainForm.cpp.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>
#include <algorithm>
#include <exception>

#include "AddressBox.h"
#include "Errors.h"
#include "BrowserPane.h"
#include "DockLayout.h"
#include "WindowBounds.h"
#include "FailureReport.h"
#include "MorvexMainForm.h"
#include "OpenWithShell.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SettingsPlace.h"
#include "SiteChooser.h"
#include "TextCodec.h"

namespace morvex {

// ---- Creation and destruction ----

void TMorvexMainForm::FormCreate() {
    RestoreWindowSettings(*this, options_.settingsPath);
    controller_->FormCreate(options_.arguments);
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
    controller_->FormDestroy();
    if (saveFailure) std::rethrow_exception(saveFailure);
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

void TMorvexMainForm::catalogReading(bool reading) {
    catalogReading_ = reading;
    updateBusyIndicator();
}

void TMorvexMainForm::siteReading(bool reading) {
    siteReading_ = reading;
    updateBusyIndicator();
    TreeView->setPlaceholderText(reading ? QStringLiteral("読み込み中…") : QString());
    if (!reading) QTimer::singleShot(0, this, [this] { emit siteReadingEnded(); });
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
    WebBrowser->Navigate(AddressToUrl(address, siteFolder()));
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
    RunHandler([this] { OpenWithShell(WebBrowser->LocationURL().toString()); });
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
}

void TMorvexMainForm::WebBrowserStatusTextChange(const QString& text) {
    SetBrowserStatus(text);
}

void TMorvexMainForm::WebBrowserNewWindow2() {
    // No window opened; the page that asked for one opens in the default
    // browser instead.
    RunHandler([this] { OpenWithShell(WebBrowser->LocationURL().toString()); });
}

void TMorvexMainForm::SetBrowserStatus(const QString& text) {
    StatusBar->setPanelText(1, text);
}

}  // namespace morvex
