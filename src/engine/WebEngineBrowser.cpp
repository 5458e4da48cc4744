#include "WebEngineBrowser.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QWebEngineContextMenuRequest>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include "BookSchemeHandler.h"
#include "BrowserPage.h"
#include "LocalContentPolicy.h"
#include "LocalFileScheme.h"

namespace morvex {

namespace {

// Set on a profile once it has its LocalContentPolicy.
constexpr char kProfilePolicy[] = "morvexContentPolicy";

}  // namespace

WebEngineBrowser::WebEngineBrowser(const EngineSetup& setup, QWidget* parent, BrowserEngineEvents& events)
    : events_(events), view_(new QWebEngineView(parent)), page_(new BrowserPage(BookSchemeNames(setup), view_)) {
    view_->setObjectName(QStringLiteral("WebBrowser"));
    view_->setPage(page_);
    // Local files and the pages inside book files are served before the
    // first page is asked for.
    QWebEngineProfile* profile = page_->profile();
    LocalFileScheme::InstallOn(profile);
    BookSchemeHandler::InstallOn(profile, setup);
    // The page's own policy sees what its frames ask for; the profile's also
    // what no frame asks for (a worker's requests), by their origin.
    if (!profile->property(kProfilePolicy).toBool()) {
        profile->setUrlRequestInterceptor(new LocalContentPolicy(BookSchemeNames(setup), nullptr, profile));
        profile->setProperty(kProfilePolicy, true);
    }
    qApp->installEventFilter(this);
    view_->setContextMenuPolicy(Qt::CustomContextMenu);
    connectEvents();
}

bool WebEngineBrowser::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::KeyPress:
        case QEvent::TouchBegin:
            if (auto* widget = qobject_cast<QWidget*>(watched);
                widget && view_ && (widget == view_ || view_->isAncestorOf(widget)))
                page_->noteUserInput();
            break;
        default:
            break;
    }
    return false;
}

WebEngineBrowser::~WebEngineBrowser() {
    // The engine reports the end of a load while it is torn down; the pane
    // must not hear of it any more.
    if (view_) {
        QObject::disconnect(view_, nullptr, this, nullptr);
        QObject::disconnect(page_, nullptr, this, nullptr);
    }
    delete view_;
}

void WebEngineBrowser::connectEvents() {
    BrowserEngineEvents* events = &events_;
    connect(view_, &QWidget::customContextMenuRequested, this,
            [events](const QPoint& at) { events->contextMenuRequested(at); });
    connect(view_, &QWebEngineView::printFinished, this,
            [events](bool success) { events->printFinished(success); });
    connect(page_, &QWebEnginePage::printRequested, this, [events] { events->printRequested(); });
    connect(page_, &QWebEnginePage::pdfPrintingFinished, this,
            [events](const QString& path, bool success) { events->pdfSaved(path, success); });
    connect(page_, &QWebEnginePage::loadFinished, this,
            [events](bool success) { events->loadFinished(success); });
    connect(page_, &BrowserPage::navigationStarting, this,
            [events](const QUrl& address) { events->navigationStarting(address); });
    connect(page_, &BrowserPage::navigationCompleted, this,
            [events](const QUrl& address) { events->navigationCompleted(address); });
    connect(page_, &BrowserPage::statusTextChanged, this,
            [events](const QString& text) { events->statusTextChanged(text); });
    connect(page_, &BrowserPage::windowRequested, this,
            [events](const QUrl& address) { events->windowRequested(address); });
    connect(page_, &BrowserPage::found, this,
            [events](int active, int count) { events->found(active, count); });
    connect(page_, &BrowserPage::historyChanged, this, [events] { events->historyChanged(); });
}

QWidget* WebEngineBrowser::view() const {
    return view_;
}

void WebEngineBrowser::load(const QUrl& address) {
    view_->load(LocalFileScheme::ToEngine(address));
}

void WebEngineBrowser::reload() {
    view_->reload();
}

void WebEngineBrowser::stop() {
    view_->stop();
}

bool WebEngineBrowser::isLoading() const {
    return page_->isLoading();
}

QUrl WebEngineBrowser::url() const {
    return LocalFileScheme::FromEngine(page_->url());
}

QString WebEngineBrowser::title() const {
    return page_->title();
}

bool WebEngineBrowser::canGoBack() const {
    return page_->action(QWebEnginePage::Back)->isEnabled();
}

bool WebEngineBrowser::canGoForward() const {
    return page_->action(QWebEnginePage::Forward)->isEnabled();
}

void WebEngineBrowser::goBack() {
    page_->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowser::goForward() {
    page_->triggerAction(QWebEnginePage::Forward);
}

void WebEngineBrowser::setZoomFactor(double factor) {
    view_->setZoomFactor(factor);
}

void WebEngineBrowser::setLocalRoot(const QString& folder) {
    page_->setLocalRoot(folder);
}

void WebEngineBrowser::find(const QString& text, bool backward, bool caseSensitive) {
    QWebEnginePage::FindFlags flags;
    if (backward) flags |= QWebEnginePage::FindBackward;
    if (caseSensitive) flags |= QWebEnginePage::FindCaseSensitively;
    page_->findText(text, flags);
}

void WebEngineBrowser::print(QPrinter* printer) {
    view_->print(printer);
}

void WebEngineBrowser::saveAsPdf(const QString& path) {
    page_->printToPdf(path);
}

QMenu* WebEngineBrowser::createContextMenu() {
    QMenu* menu = view_->createStandardContextMenu();
    for (const QWebEnginePage::WebAction idle :
         {QWebEnginePage::SavePage, QWebEnginePage::DownloadLinkToDisk,
          QWebEnginePage::DownloadImageToDisk, QWebEnginePage::DownloadMediaToDisk,
          QWebEnginePage::ViewSource, QWebEnginePage::OpenLinkInNewTab}) {
        menu->removeAction(page_->action(idle));
    }
    return menu;
}

QUrl WebEngineBrowser::contextMenuLink() const {
    const QWebEngineContextMenuRequest* request = view_->lastContextMenuRequest();
    return request ? LocalFileScheme::FromEngine(request->linkUrl()) : QUrl();
}

}  // namespace morvex
