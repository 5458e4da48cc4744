#include "BrowserPane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QStackedLayout>
#include <QWebEngineProfile>
#include <QWebEngineView>
#include <QWheelEvent>
#include <stdexcept>
#include <utility>

#include "BookSchemeHandler.h"
#include "BrowserPage.h"
#include "LocalFileScheme.h"

namespace morvex {

namespace {

// The engine's limit on the length of an address it will load.
constexpr qsizetype kMaxAddressLength = 2 * 1024 * 1024;

std::runtime_error failure(const QString& message) {
    return std::runtime_error(message.toStdString());
}

// The engine runs its pages in a helper program and ends this process without
// a word when it cannot find it. Looking in the places the engine looks first
// turns that into a failure the window can report; the list is on the generous
// side, since a false alarm would keep a working engine from starting.
QString missingEngineHelper() {
    const QString name = QStringLiteral("QtWebEngineProcess");
    const QString fromEnvironment = qEnvironmentVariable("QTWEBENGINEPROCESS_PATH");
    if (!fromEnvironment.isEmpty())
        return QFileInfo::exists(fromEnvironment) ? QString() : fromEnvironment;
    const QString appDir = QCoreApplication::applicationDirPath();
    const QStringList candidates = {
        QLibraryInfo::path(QLibraryInfo::LibraryExecutablesPath) + u'/' + name,
        QLibraryInfo::path(QLibraryInfo::BinariesPath) + u'/' + name,
        appDir + u'/' + name,
        appDir + QStringLiteral("/libexec/") + name,
    };
    for (const QString& candidate : candidates) {
        if (QFileInfo::exists(candidate)) return QString();
    }
    return candidates.front();
}

constexpr int kWheelNotch = 120;  // one notch of a wheel, in eighths of a degree

}  // namespace

BrowserPane::BrowserPane(QWidget* parent) : QWidget(parent), layout_(new QStackedLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
}

BrowserPane::~BrowserPane() {
    // The engine reports the end of a load while it is torn down; the window's
    // handlers must not hear of it from a pane that is half gone.
    if (page_) page_->disconnect(this);
    delete view_;
}

void BrowserPane::startEngine() {
    if (view_) return;
    if (const QString helper = missingEngineHelper(); !helper.isEmpty())
        throw failure(tr("ブラウザーを起動できません: %1 が見つかりません").arg(helper));
    // Before the first engine object: the engine takes schemes only until it starts.
    if (!LocalFileScheme::Register())
        throw failure(tr("ブラウザーを起動できません: ローカルファイルを表示できません"));
    LocalFileScheme::InstallOn(QWebEngineProfile::defaultProfile());

    auto* view = new QWebEngineView(this);
    view->setObjectName(QStringLiteral("WebBrowser"));
    auto* page = new BrowserPage(view);
    view->setPage(page);
    // Pages inside book files are served before the first one is asked for.
    InstallBookSchemes(page->profile());
    view->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(view, &QWidget::customContextMenuRequested, this, &BrowserPane::ContextMenuRequested);
    connect(view, &QWebEngineView::printFinished, this, &BrowserPane::PrintFinished);
    connect(page, &QWebEnginePage::printRequested, this, &BrowserPane::PrintRequested);
    connect(page, &QWebEnginePage::pdfPrintingFinished, this, &BrowserPane::PdfSaved);
    connect(page, &BrowserPage::navigationStarting, this, &BrowserPane::BeforeNavigate2);
    connect(page, &BrowserPage::navigationCompleted, this, &BrowserPane::NavigateComplete2);
    connect(page, &BrowserPage::statusTextChanged, this, &BrowserPane::StatusTextChange);
    connect(page, &BrowserPage::windowRequested, this, &BrowserPane::NewWindow2);
    connect(page, &BrowserPage::historyChanged, this, &BrowserPane::HistoryChanged);
    connect(page, &BrowserPage::found, this, &BrowserPane::FoundInPage);
    layout_->addWidget(view);
    setFocusProxy(view);
    watchInput(view);
    view_ = view;
    page_ = page;

    view_->setZoomFactor(zoomFactor_);
    if (std::exchange(hasPending_, false)) Navigate(std::exchange(pending_, QUrl()));
    emit HistoryChanged();
}

bool BrowserPane::engineStarted() const {
    return view_ != nullptr;
}

QWebEngineView* BrowserPane::view() const {
    return view_;
}

void BrowserPane::Navigate(const QUrl& address) {
    // An empty address goes on to the engine, which shows an empty page; one
    // that is not an address at all would be turned into that same empty page
    // without a word, so it is refused here with the reason.
    if (!address.isEmpty() && !address.isValid()) {
        throw failure(
            tr("アドレス \"%1\" は開けません: %2").arg(address.toString(), address.errorString()));
    }
    // The engine drops longer addresses without a word; say why instead.
    if (const qsizetype length = address.toEncoded().size(); length > kMaxAddressLength) {
        emit StatusTextChange(tr("このアドレスは長すぎて開けません (%1 文字、開けるのは %2 文字まで)")
                                  .arg(length)
                                  .arg(kMaxAddressLength));
        return;
    }
    if (!view_) {
        pending_ = address;
        hasPending_ = true;
        return;
    }
    view_->load(LocalFileScheme::ToEngine(address));
}

void BrowserPane::Refresh() {
    if (view_) view_->reload();
}

void BrowserPane::Stop() {
    if (view_) view_->stop();
}

bool BrowserPane::Busy() const {
    return page_ && page_->isLoading();
}

QUrl BrowserPane::LocationURL() const {
    return page_ ? LocalFileScheme::FromEngine(page_->url()) : QUrl();
}

QString BrowserPane::Title() const {
    return page_ ? page_->title() : QString();
}

bool BrowserPane::CanGoBack() const {
    return page_ && page_->action(QWebEnginePage::Back)->isEnabled();
}

bool BrowserPane::CanGoForward() const {
    return page_ && page_->action(QWebEnginePage::Forward)->isEnabled();
}

void BrowserPane::GoBack() {
    if (CanGoBack()) page_->triggerAction(QWebEnginePage::Back);
}

void BrowserPane::GoForward() {
    if (CanGoForward()) page_->triggerAction(QWebEnginePage::Forward);
}

double BrowserPane::ZoomFactor() const {
    return zoomFactor_;
}

void BrowserPane::SetZoomFactor(double factor) {
    zoomFactor_ = factor;
    if (view_) view_->setZoomFactor(factor);
}

void BrowserPane::FindInPage(const QString& text, bool backward, bool caseSensitive) {
    if (!page_) return;
    QWebEnginePage::FindFlags flags;
    if (backward) flags |= QWebEnginePage::FindBackward;
    if (caseSensitive) flags |= QWebEnginePage::FindCaseSensitively;
    page_->findText(text, flags);
}

void BrowserPane::Print(QPrinter* printer) {
    if (view_) view_->print(printer);
}

void BrowserPane::SaveAsPdf(const QString& path) {
    if (page_) page_->printToPdf(path);
}

// The view draws through a child widget that takes the input, and it may
// replace that child; each one is watched as it comes.
void BrowserPane::watchInput(QObject* widget) {
    widget->installEventFilter(this);
    for (QObject* child : widget->children()) {
        if (child->isWidgetType()) watchInput(child);
    }
}

bool BrowserPane::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::ChildAdded: {
            QObject* child = static_cast<QChildEvent*>(event)->child();
            if (child->isWidgetType()) watchInput(child);
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const Qt::MouseButton button = static_cast<QMouseEvent*>(event)->button();
            if (button != Qt::BackButton && button != Qt::ForwardButton) break;
            // On the press, as browsers do; the engine sees neither half, so
            // that it cannot go back a second time.
            if (event->type() == QEvent::MouseButtonPress) {
                if (button == Qt::BackButton)
                    GoBack();
                else
                    GoForward();
            }
            return true;
        }
        case QEvent::Wheel: {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (!(wheel->modifiers() & Qt::ControlModifier)) break;
            wheelRest_ += wheel->angleDelta().y();
            const int steps = wheelRest_ / kWheelNotch;
            wheelRest_ -= steps * kWheelNotch;
            if (steps != 0) emit ZoomStepRequested(steps);
            return true;
        }
        default:
            break;
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Search: a page opened from a full-text hit ----

void BrowserPane::FindText(const QString& text) {
    if (!page_ || text.isEmpty()) return;
    // The load of the page was asked for just now and has not begun yet, so
    // the highlight waits for the next load to finish, whatever its outcome.
    disconnect(pendingFind_);  // a hit opened before the last one's page was there
    pendingFind_ = connect(
        page_, &QWebEnginePage::loadFinished, this,
        [page = page_, text](bool) { page->findText(text); }, Qt::SingleShotConnection);
}

}  // namespace morvex
