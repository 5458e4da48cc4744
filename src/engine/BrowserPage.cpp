#include "BrowserPage.h"

#include <QAction>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>

#include "ConfinedPageGuard.h"
#include "LocalContentPolicy.h"
#include "LocalFileScheme.h"

namespace morvex {

namespace {

// A link followed within this long of a click or a key counts as the user's.
constexpr qint64 kUserActionMs = 2000;

bool IsWeb(const QUrl& address) {
    return address.scheme() == QLatin1String("http") || address.scheme() == QLatin1String("https");
}

}  // namespace

BrowserPage::BrowserPage(const QStringList& bookSchemes, QObject* parent)
    : QWebEnginePage(parent), bookSchemes_(bookSchemes) {
    // window.open must reach the new-window request to be reported; without
    // this the engine's pop-up blocker would drop the calls no user action
    // started, before the page could tell them apart.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // A local page must not read the user's files, nor reach the network.
    // Local pages are shown through LocalFileScheme, which keeps their own
    // files working; these two only concern schemes the engine takes as
    // local (file: itself), and no scheme of the program is one.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    // No name of a link is looked up before it is followed: a hostile page
    // would carry data out in the names it has looked up.
    settings()->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    // A page may not read or write the clipboard by script, nor run
    // plug-ins, nor load plain-http parts into an https page.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings()->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings()->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    settings()->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    policy_ = new LocalContentPolicy(bookSchemes, this, this);
    setUrlRequestInterceptor(policy_);
    GuardConfinedPages(*this, bookSchemes);

    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::onLoadingChanged);
    connect(this, &QWebEnginePage::newWindowRequested, this, &BrowserPage::onNewWindowRequested);
    // The engine reports the hovered link's address and an empty text when the
    // pointer leaves it (and on every new document).
    connect(this, &QWebEnginePage::linkHovered, this, [this](const QString& link) {
        emit statusTextChanged(link.isEmpty() ? link
                                              : LocalFileScheme::FromEngine(QUrl(link)).toString());
    });
    // The engine keeps its Back and Forward actions enabled as the history allows.
    for (WebAction action : {Back, Forward}) {
        connect(this->action(action), &QAction::changed, this, &BrowserPage::historyChanged);
    }
    connect(this, &QWebEnginePage::findTextFinished, this,
            [this](const QWebEngineFindTextResult& result) {
                emit found(result.activeMatch(), result.numberOfMatches());
            });
}

bool BrowserPage::shows(const QUrl& address) const {
    static const QStringList engine = {"http", "https", "file", "data", "blob", "about", "qrc", "view-source"};
    const QString scheme = address.scheme();
    return engine.contains(scheme) || LocalFileScheme::IsInternal(address) || bookSchemes_.contains(scheme);
}

void BrowserPage::setLocalRoot(const QString& folder) {
    policy_->setLocalRoot(folder);
}

void BrowserPage::noteUserInput() {
    sinceUserInput_.start();
}

bool BrowserPage::userActedLately() const {
    return sinceUserInput_.isValid() && sinceUserInput_.elapsed() < kUserActionMs;
}

void BrowserPage::requestOutside(const QUrl& address) {
    if (sinceWindowRequest_.isValid() && sinceWindowRequest_.elapsed() < kWindowRequestIntervalMs) return;
    sinceWindowRequest_.start();
    // Reported once the engine's call is over: the handler may start another
    // program or show a message box, which must not run inside the engine.
    QTimer::singleShot(0, this, [this, address] { emit windowRequested(address); });
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A local file's request moved onto the file's own origin goes on with the
    // navigation that asked for it; it is not another one.
    if (type == NavigationTypeRedirect && LocalFileScheme::IsInternal(url)) return true;
    const QUrl address = LocalFileScheme::FromEngine(url);
    if (!shows(url)) {
        // Never opened by the engine itself; the window decides on a click.
        if (userActedLately()) requestOutside(address);
        else emit statusTextChanged(tr("ページが求めたアドレスは開きません: %1").arg(address.scheme() + QLatin1Char(':')));
        return false;
    }
    if (isMainFrame) {
        const bool own = type == NavigationTypeTyped || type == NavigationTypeBackForward ||
                         type == NavigationTypeReload || (type == NavigationTypeRedirect && lastNavigationWeb_);
        if (!own && IsWeb(url) && LocalContentPolicy::IsConfined(this->url(), bookSchemes_)) {
            if (userActedLately()) {
                requestOutside(address);
            } else {
                emit statusTextChanged(tr("ページが自分から Web のアドレスへ移ろうとしたので止めました: %1")
                                           .arg(address.toDisplayString().left(200)));
            }
            return false;
        }
        lastNavigationWeb_ = IsWeb(url);
    }
    emit navigationStarting(address);
    if (!isMainFrame) {
        if (pageLoading_) {
            framesLoading_.append(address);
        } else {
            // Queued: the engine is still deciding on this navigation.
            QTimer::singleShot(0, this, [this, address] { emit navigationCompleted(address); });
        }
    }
    return true;
}

void BrowserPage::onNewWindowRequested(QWebEngineNewWindowRequest& request) {
    if (!request.isUserInitiated()) return;
    requestOutside(LocalFileScheme::FromEngine(request.requestedUrl()));
}

void BrowserPage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    const QUrl address = LocalFileScheme::FromEngine(info.url());
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // A new page load drops whatever the previous one left unreported.
            pageLoading_ = true;
            framesLoading_.clear();
            if (!address.isEmpty())
                emit statusTextChanged(tr("%1 を開いています...").arg(address.toString()));
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            // Taken out first: a handler may start the next navigation.
            const QList<QUrl> frames = std::exchange(framesLoading_, {});
            const bool page = std::exchange(pageLoading_, false);
            for (const QUrl& frame : frames) emit navigationCompleted(frame);
            if (page) emit navigationCompleted(address);
            if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus)
                emit statusTextChanged(tr("ページが表示されました"));
            else
                emit statusTextChanged(tr("ページを表示できません: %1").arg(info.errorString()));
            return;
        }
        case QWebEngineLoadingInfo::LoadStoppedStatus:
            pageLoading_ = false;
            framesLoading_.clear();
            emit statusTextChanged(QString());
            return;
    }
}

// The engine's own boxes for these carry English titles and show the page's
// text as rich text: a page could style the box and show pictures of local
// files in what looks like the viewer's own. These say in Japanese which page
// asks (a local page's origin would name no file), and show its text as it is.
QString BrowserPage::dialogTitle(const QString& kind, const QUrl& securityOrigin) const {
    return QStringLiteral("%1 - %2").arg(kind, asker(securityOrigin));
}

QString BrowserPage::asker(const QUrl& securityOrigin) const {
    const bool named = !securityOrigin.isEmpty() && securityOrigin.toString() != QLatin1String("null");
    const QUrl asker = !named || LocalFileScheme::IsInternal(securityOrigin) ? url() : securityOrigin;
    return LocalFileScheme::FromEngine(asker).toDisplayString(QUrl::RemoveQuery | QUrl::RemoveFragment);
}

QString BrowserPage::dialogText(const QUrl& securityOrigin, const QString& message) const {
    // A page's whole novel would make a box taller than the screen.
    constexpr qsizetype kMostShown = 4000;
    const QString shown = message.size() > kMostShown ? message.left(kMostShown) + QStringLiteral("…") : message;
    return tr("%1 のページから:").arg(asker(securityOrigin)) + QStringLiteral("\n\n") + shown;
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    QMessageBox box(QMessageBox::Information, dialogTitle(tr("ページからのお知らせ"), securityOrigin),
                    QString(), QMessageBox::Ok, QWebEngineView::forPage(this));
    box.setTextFormat(Qt::PlainText);
    box.setText(dialogText(securityOrigin, message));
    box.exec();
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    QMessageBox box(QMessageBox::Question, dialogTitle(tr("ページからの確認"), securityOrigin), QString(),
                    QMessageBox::Ok | QMessageBox::Cancel, QWebEngineView::forPage(this));
    box.setTextFormat(Qt::PlainText);
    box.setText(dialogText(securityOrigin, message));
    return box.exec() == QMessageBox::Ok;
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                   const QString& defaultValue, QString* result) {
    QInputDialog dialog(QWebEngineView::forPage(this));
    dialog.setWindowTitle(dialogTitle(tr("ページからの入力"), securityOrigin));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(defaultValue);
    dialog.setLabelText(dialogText(securityOrigin, message));
    // The dialog's label takes rich text when it looks like it.
    for (QLabel* label : dialog.findChildren<QLabel*>()) label->setTextFormat(Qt::PlainText);
    const bool accepted = dialog.exec() == QDialog::Accepted;
    if (accepted && result) *result = dialog.textValue();
    return accepted;
}

}  // namespace morvex
