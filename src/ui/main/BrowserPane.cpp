#include "BrowserPane.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QMouseEvent>
#include <QPdfWriter>
#include <QStackedLayout>
#include <QTextBrowser>
#include <QThread>
#include <QWheelEvent>
#include <stdexcept>
#include <utility>

#include "EngineModule.h"
#include "FailureReport.h"
#include "StartPage.h"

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

BrowserPane::BrowserPane(QWidget* parent, EngineSetup setup)
    : QWidget(parent), layout_(new QStackedLayout(this)), blank_(new QWidget(this)), setup_(std::move(setup)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->addWidget(blank_);
}

BrowserPane::~BrowserPane() {
    // A load under way ends first: the process must not end in the middle of it.
    if (loading_) loading_->wait();
    // The engine reports the end of a load while it is torn down; it stops
    // reporting as its deletion begins, before the pane is half gone.
    engine_.reset();
}

void BrowserPane::startEngine() {
    if (engine_) return;
    if (loading_) finishLoading();
    if (const QString helper = missingEngineHelper(); !helper.isEmpty())
        throw failure(tr("ブラウザーを起動できません: %1 が見つかりません").arg(helper));
    const CreateBrowserEngine create = LoadEngineModule(EngineModulePath());
    QString reason;
    std::unique_ptr<BrowserEngine> engine(create(kBrowserEngineVersion, setup_, this, *this, reason));
    if (!engine) throw failure(tr("ブラウザーを起動できません: %1").arg(reason));
    QWidget* view = engine->view();
    layout_->addWidget(view);
    watchInput(view);
    engine_ = std::move(engine);
    if (!startShown_) {
        layout_->setCurrentWidget(view);
        setFocusProxy(view);
    }

    engine_->setZoomFactor(zoomFactor_);
    engine_->setLocalRoot(localRoot_);
    if (std::exchange(hasPending_, false)) Navigate(std::exchange(pending_, QUrl()));
    emit HistoryChanged();
    emit EngineStarted();
}

void BrowserPane::startEngineInBackground() {
    if (engine_ || loading_) return;
    // Mapping and relocating the engine's libraries is most of its start and
    // needs no window; the engine itself is then made on the window's thread.
    loading_.reset(QThread::create([path = EngineModulePath()] {
        try {
            LoadEngineModule(path);
        } catch (const std::exception&) {
            // startEngine() tries again and reports why.
        }
    }));
    connect(loading_.get(), &QThread::finished, this, [this] {
        finishLoading();
        try {
            startEngine();
        } catch (const std::exception& failure) {
            emit EngineFailed(FailureText(failure));
        }
    });
    loading_->start();
}

void BrowserPane::finishLoading() {
    if (!loading_) return;
    loading_->wait();
    loading_.reset();
}

bool BrowserPane::engineStarted() const {
    return engine_ != nullptr;
}

QWidget* BrowserPane::view() const {
    return engine_ ? engine_->view() : nullptr;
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
    if (StartPage::IsAddress(address)) {
        showStartPage(!LocationURL().isEmpty());
        return;
    }
    navigated_ = true;
    if (startShown_) {
        // Left for the engine's first page: Back from it comes back here.
        if (!engine_ || engine_->url().isEmpty()) startFirst_ = true;
        leaveStartPage();
    }
    if (!engine_) {
        pending_ = address;
        hasPending_ = true;
        return;
    }
    engine_->load(address);
}

void BrowserPane::Refresh() {
    if (startShown_) {
        renderStartPage();
    } else if (engine_) {
        engine_->reload();
    }
}

void BrowserPane::Stop() {
    if (engine_ && !startShown_) engine_->stop();
}

bool BrowserPane::Busy() const {
    return engine_ && !startShown_ && engine_->isLoading();
}

QUrl BrowserPane::LocationURL() const {
    if (startShown_) return StartPage::Address();
    return engine_ ? engine_->url() : QUrl();
}

QString BrowserPane::Title() const {
    if (startShown_) return StartPage::Title();
    return engine_ ? engine_->title() : QString();
}

bool BrowserPane::CanGoBack() const {
    if (startShown_) return startOverPage_;
    return (engine_ && engine_->canGoBack()) || startFirst_;
}

bool BrowserPane::CanGoForward() const {
    if (startShown_) return !startOverPage_ && engine_ && !engine_->url().isEmpty();
    return engine_ && engine_->canGoForward();
}

void BrowserPane::GoBack() {
    if (startShown_) {
        if (startOverPage_) reportEnginePage();
    } else if (engine_ && engine_->canGoBack()) {
        engine_->goBack();
    } else if (startFirst_) {
        showStartPage(false);
    }
}

void BrowserPane::GoForward() {
    if (startShown_) {
        if (CanGoForward()) reportEnginePage();
    } else if (CanGoForward()) {
        engine_->goForward();
    }
}

double BrowserPane::ZoomFactor() const {
    return zoomFactor_;
}

void BrowserPane::SetZoomFactor(double factor) {
    zoomFactor_ = factor;
    if (engine_) engine_->setZoomFactor(factor);
    if (startView_) renderStartPage();
}

void BrowserPane::SetLocalRoot(const QString& folder) {
    localRoot_ = folder;
    if (engine_) engine_->setLocalRoot(folder);
}

void BrowserPane::FindInPage(const QString& text, bool backward, bool caseSensitive) {
    if (startShown_) {
        findInStartPage(text, backward, caseSensitive);
    } else if (engine_) {
        engine_->find(text, backward, caseSensitive);
    }
}

void BrowserPane::Print(QPrinter* printer, QPagedPaintDevice* device) {
    if (startShown_) {
        startView_->print(device);
        emit PrintFinished(true);
    } else if (engine_) {
        engine_->print(printer);
    }
}

void BrowserPane::SaveAsPdf(const QString& path) {
    if (startShown_) {
        {
            QPdfWriter writer(path);
            writer.setResolution(1200);  // as a printer at high resolution
            startView_->print(&writer);
        }  // the file is complete once the writer is gone
        emit PdfSaved(path, QFileInfo(path).size() > 0);
    } else if (engine_) {
        engine_->saveAsPdf(path);
    }
}

QMenu* BrowserPane::CreateContextMenu() {
    return engine_ && !startShown_ ? engine_->createContextMenu() : nullptr;
}

QUrl BrowserPane::ContextMenuLink() const {
    return engine_ ? engine_->contextMenuLink() : QUrl();
}

// ---- What the engine reports ----

void BrowserPane::navigationStarting(const QUrl& address) {
    emit BeforeNavigate2(address);
}

void BrowserPane::navigationCompleted(const QUrl& address) {
    emit NavigateComplete2(address);
}

void BrowserPane::loadFinished(bool /*success*/) {
    // The highlight of a full-text hit, whatever the load's outcome.
    if (!pendingFind_.isEmpty() && engine_) engine_->find(std::exchange(pendingFind_, QString()), false, false);
}

void BrowserPane::statusTextChanged(const QString& text) {
    // The engine reports a hovered link as its whole address, and nothing
    // else it reports is one.
    const QUrl link(text, QUrl::StrictMode);
    hoveredLink_ = link.isValid() && !link.scheme().isEmpty() && !text.contains(u' ') ? link : QUrl();
    emit StatusTextChange(text);
}

void BrowserPane::windowRequested(const QUrl& address) {
    emit NewWindow2(address);
}

void BrowserPane::historyChanged() {
    emit HistoryChanged();
}

void BrowserPane::found(int activeMatch, int numberOfMatches) {
    emit FoundInPage(activeMatch, numberOfMatches);
}

void BrowserPane::contextMenuRequested(const QPoint& at) {
    emit ContextMenuRequested(at);
}

void BrowserPane::printRequested() {
    emit PrintRequested();
}

void BrowserPane::printFinished(bool success) {
    emit PrintFinished(success);
}

void BrowserPane::pdfSaved(const QString& path, bool success) {
    emit PdfSaved(path, success);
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
            if (takesTabClick(event)) return true;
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

bool BrowserPane::takesTabClick(QEvent* event) {
    const auto* mouse = static_cast<QMouseEvent*>(event);
    const bool tabClick = mouse->button() == Qt::MiddleButton ||
                          (mouse->button() == Qt::LeftButton && (mouse->modifiers() & Qt::ControlModifier));
    if (!tabClick) return false;
    if (event->type() == QEvent::MouseButtonPress && !hoveredLink_.isEmpty()) {
        swallowRelease_ = true;
        emit TabRequested(hoveredLink_);
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && swallowRelease_) {
        swallowRelease_ = false;
        return true;
    }
    return false;
}

// ---- Search: a page opened from a full-text hit ----

void BrowserPane::FindText(const QString& text) {
    // The load of the page was asked for just now and has not begun yet, so
    // the highlight waits for the next load to finish; a hit opened before
    // the last one's page was there replaces it.
    if (engine_ && !text.isEmpty()) pendingFind_ = text;
}

}  // namespace morvex
