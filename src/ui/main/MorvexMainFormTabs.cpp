// The main window's part in the tabs: the window works on the current tab's
// pane (WebBrowser); switching tabs points the address box, the buttons, the
// find bar, the zoom, printing and the outline at the tab shown.
#include <QLineEdit>
#include <QTabBar>
#include <cmath>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "FailureReport.h"
#include "FindBar.h"
#include "MorvexMainForm.h"
#include "PageContextMenu.h"
#include "PagePrinter.h"
#include "StartPage.h"
#include "TabbedBrowser.h"
#include "TextCodec.h"
#include "ZoomControl.h"

namespace morvex {

namespace {

std::string SiteName(const ViewerActions& controller) {
    const CatalogItem* item = controller.CurrentItem();
    return item ? item->name : std::string();
}

int Percent(double factor) {
    return std::clamp(int(std::lround(factor * 100)), kMinZoomPercent, kMaxZoomPercent);
}

}  // namespace

void TMorvexMainForm::connectTabs() {
    connect(tabs_, &TabbedBrowser::paneAdded, this, [this](BrowserPane* pane) { connectPane(pane); });
    connect(tabs_, &TabbedBrowser::currentChanged, this,
            [this](BrowserPane* now, BrowserPane* before) { showTab(now, before); });
    connect(tabs_, &TabbedBrowser::engineFailed, this, [this](const QString& text) { SetBrowserStatus(text); });
    connect(contextMenu_, &PageContextMenu::openInNewTab, this, [this](const QUrl& link) { OpenInNewTab(link); });
}

void TMorvexMainForm::showTab(BrowserPane* now, BrowserPane* before) {
    if (before && tabs_->indexOf(before) >= 0) {
        TabMemo& left = tabs_->memo(before);
        const FindBar::State find = findBar_->state();
        left.findText = find.text;
        left.findOpen = find.open;
        left.findCaseSensitive = find.caseSensitive;
        left.site = SiteName(*controller_);
    }
    WebBrowser = now;
    TabMemo& memo = tabs_->memo(now);
    const std::string site = memo.site.empty() ? SiteName(*controller_) : memo.site;
    findBar_->setPane(now, FindBar::State{memo.findText, memo.findOpen, memo.findCaseSensitive});
    zoom_->setPane(now, site);
    printer_->setPane(now);
    contextMenu_->setPane(now);
    // A tab of the last session is loaded once it is first shown.
    if (const QUrl pending = std::exchange(memo.pending, QUrl()); !pending.isEmpty() && now->showsNothing()) {
        if (!refusedAddress(pending)) RunHandler([now, &pending] { now->Navigate(pending); });
    }
    const QUrl address = now->LocationURL();
    URLEdit->setAddressText(address.isEmpty() ? QString() : UrlToDisplay(address));
    WebBrowserHistoryChange();
    SetBrowserStatus(QString());
    updateWindowTitle();
    // The outline follows: the tab's site, then its page's entry.
    const std::vector<CatalogItem>& catalog = controller_->Catalog();
    for (std::size_t i = 0; i < catalog.size(); ++i) {
        if (catalog[i].name != site || site == SiteName(*controller_)) continue;
        RunHandler([this, i] {
            controller_->ShowSite(i, [this] { followPage(WebBrowser->LocationURL()); });
        });
        return;
    }
    RunHandler([this, &address] { followPage(address); });
}

void TMorvexMainForm::NewTab() {
    const double factor = WebBrowser->ZoomFactor();
    BrowserPane* pane = tabs_->addTab(true, true);
    pane->SetZoomFactor(factor);
    zoom_->setPane(pane, SiteName(*controller_));
    RunHandler([pane] { pane->Navigate(StartPage::Address()); });
    URLEdit->setFocus(Qt::ShortcutFocusReason);
    URLEdit->lineEdit()->selectAll();
}

void TMorvexMainForm::CloseTab() {
    if (tabs_->count() == 1) {
        RunHandler([this] { WebBrowser->Navigate(StartPage::Address()); });
        return;
    }
    tabs_->closeTab(tabs_->currentIndex());
}

void TMorvexMainForm::OpenInNewTab(const QUrl& link) {
    if (link.isEmpty() || refusedAddress(link)) return;
    const double factor = WebBrowser->ZoomFactor();
    BrowserPane* pane = tabs_->addTab(false, true);
    pane->SetZoomFactor(factor);
    tabs_->memo(pane).site = SiteName(*controller_);
    tabs_->memo(pane).asked = link;
    RunHandler([pane, &link] { pane->Navigate(link); });
}

// ---- The session's tabs ----

void TMorvexMainForm::restoreTabs() {
    const std::size_t current = session_.currentTab;
    if (session_.tabs.size() < 2 || current >= session_.tabs.size()) return;
    for (std::size_t i = 0; i < session_.tabs.size(); ++i) {
        if (i == current) continue;
        const SessionTab& tab = session_.tabs[i];
        const QUrl address(QString::fromStdString(tab.address));
        if (!address.isValid() || address.isEmpty()) continue;
        BrowserPane* pane = tabs_->addTab(false, false, i < current ? tabs_->currentIndex() : tabs_->count());
        pane->SetZoomFactor(tab.zoomPercent / 100.0);
        TabMemo& memo = tabs_->memo(pane);
        memo.site = tab.site;
        memo.pending = address;
        tabs_->tabBar()->setTabText(tabs_->indexOf(pane), address.fileName().isEmpty() ? address.toDisplayString()
                                                                                       : address.fileName());
    }
}

void TMorvexMainForm::saveTabs(SessionState& state) {
    state.tabs.clear();
    // One tab is what [Session] says already.
    if (tabs_->count() < 2) return;
    for (int i = 0; i < tabs_->count(); ++i) {
        BrowserPane* pane = tabs_->pane(i);
        const TabMemo& memo = tabs_->memo(pane);
        QUrl address = pane->LocationURL();
        if (address.isEmpty()) address = memo.pending.isEmpty() ? memo.asked : memo.pending;
        SessionTab tab;
        tab.address = address.toString(QUrl::FullyEncoded).toStdString();
        // Closed before the shown tab's page of the last run came back.
        if (pane == WebBrowser && address.isEmpty()) tab.address = state.page;
        tab.zoomPercent = Percent(pane->ZoomFactor());
        tab.site = pane == WebBrowser ? SiteName(*controller_) : memo.site;
        if (pane == WebBrowser) state.currentTab = state.tabs.size();
        state.tabs.push_back(std::move(tab));
    }
}

}  // namespace morvex
