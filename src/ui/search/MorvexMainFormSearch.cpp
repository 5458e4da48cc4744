// The main window's search: the field below the site chooser, the hit list
// that takes the outline's place while the field holds a query, the keys that
// reach the field from anywhere in the window, and the indexes built once the
// catalog has been read.
#include <QShortcut>
#include <QTimer>
#include <QTreeView>

#include "BrowserPane.h"
#include "DesignFont.h"
#include "DockLayout.h"
#include "FailureReport.h"
#include "MorvexMainForm.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "FullTextIndexer.h"
#include "SearchField.h"
#include "SearchResults.h"

namespace morvex {
namespace {

// Below the site chooser group, as high as a combo box and its frame.
constexpr int kSearchTop = 45;
constexpr int kSearchWidth = 189;
constexpr int kSearchHeight = 22;

}  // namespace

void TMorvexMainForm::createSearchField(DockLayout* layout) {
    SearchEdit = new SearchField(WebPanel);
    SearchEdit->setObjectName(QStringLiteral("SearchEdit"));
    layout->addDocked(SearchEdit, Dock::Top, design_.rect(0, kSearchTop, kSearchWidth, kSearchHeight));
    // Docked to fill the same place as the tree; only one of them shows.
    SearchList = new SearchResults(WebPanel);
    SearchList->setObjectName(QStringLiteral("SearchList"));
    layout->addDocked(SearchList, Dock::Fill, TreeView->geometry());
    SearchList->hide();

    SearchHooks hooks;
    hooks.catalog = [this]() -> const std::vector<CatalogItem>& { return controller_->Catalog(); };
    hooks.currentSite = [this] { return controller_->CurrentItem(); };
    hooks.showEntry = [this](std::size_t site, NodeId node, const std::string& name) {
        RunHandler([&] { controller_->ShowSiteEntry(site, node, name); });
    };
    hooks.showPage = [this](const std::string& sitePath, const QUrl& page, const QString& findText) {
        // The page's own site comes first, as an entry's does: the chooser,
        // panel 0 and the outline then tell which site the page is of.
        auto show = [this, page, findText] {
            WebBrowser->Navigate(page);
            WebBrowser->FindText(findText);
        };
        RunHandler([&] {
            const std::vector<CatalogItem>& catalog = controller_->Catalog();
            for (std::size_t i = 0; i < catalog.size(); ++i) {
                if (catalog[i].path == sitePath) return controller_->ShowSite(i, show);
            }
            show();
        });
    };
    hooks.showResults = [this](bool shown) { showSearchResults(shown); };
    hooks.fullTextProgress = [this] { updateBusyIndicator(); };
    hooks.fullTextRepairing = [this] {
        StatusBar->showNotice(QStringLiteral("本文の索引が壊れていたので、作り直しています"), 8000);
        updateBusyIndicator();
    };
    search_ = new SearchPresenter(SearchEdit, SearchList, std::move(hooks),
                                  options_.search ? *options_.search : SearchPlaces::Default(), this);

    for (const QKeySequence& keys : {QKeySequence(Qt::CTRL | Qt::Key_K), QKeySequence(Qt::Key_F6)}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, [this] { focusSearchField(); });
    }
}

void TMorvexMainForm::focusSearchField() {
    SearchEdit->setFocus(Qt::ShortcutFocusReason);
    SearchEdit->selectAll();
}

void TMorvexMainForm::showSearchResults(bool shown) {
    // The tree is only hidden, so its selection and scroll position are
    // there as they were when it comes back.
    if (SearchList->isVisible() == shown && TreeView->isVisible() == !shown) return;
    SearchList->setVisible(shown);
    TreeView->setVisible(!shown);
}

void TMorvexMainForm::startSearchIndexing() {
    // After the catalog is in place and the window has gone on: the indexes
    // are built on their own threads and never hold up the window.
    QTimer::singleShot(0, this, [this] {
        RunHandler([this] { search_->StartIndexing(provider_, controller_->Catalog()); });
    });
}

void TMorvexMainForm::updateBusyIndicator() {
    if (catalogReading_ || siteReading_) {
        StatusBar->setBusy(true);
        return;
    }
    const FullTextIndexer& fullText = search_->fullText();
    if (!fullText.Building()) {
        StatusBar->setBusy(false);
    } else if (fullText.Total() > 0) {
        StatusBar->setProgress(fullText.Done(), fullText.Total());
    } else {
        StatusBar->setBusy(true);
    }
}

}  // namespace morvex
