#include "BrowserPage.h"

#include <QAction>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QWebEngineFindTextResult>
#include <QWebEngineLoadingInfo>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <utility>

#include "LocalContentPolicy.h"
#include "LocalFileScheme.h"

namespace morvex {

BrowserPage::BrowserPage(QObject* parent) : QWebEnginePage(parent) {
    // window.open must reach the new-window request to be reported; without
    // this the engine's pop-up blocker would drop the calls no user action
    // started, before the page could tell them apart.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
    // A local page must not read the user's files. Local pages are shown
    // through LocalFileScheme, which keeps their own files working.
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    setUrlRequestInterceptor(new LocalContentPolicy(this));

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

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) {
    // A local file's request moved onto the file's own origin goes on with the
    // navigation that asked for it; it is not another one.
    if (type == NavigationTypeRedirect && LocalFileScheme::IsInternal(url)) return true;
    const QUrl address = LocalFileScheme::FromEngine(url);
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
    if (sinceWindowRequest_.isValid() && sinceWindowRequest_.elapsed() < kWindowRequestIntervalMs)
        return;
    sinceWindowRequest_.start();
    // Reported once the engine's call is over: the handler may start another
    // program or show a message box, which must not run inside the engine.
    const QUrl address = LocalFileScheme::FromEngine(request.requestedUrl());
    QTimer::singleShot(0, this, [this, address] { emit windowRequested(address); });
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

// The engine's own boxes for these carry English titles; these say the same
// in Japanese and name the page that asks (a local page's origin would name
// no file).
QString BrowserPage::dialogTitle(const QString& kind, const QUrl& securityOrigin) const {
    const QUrl asker = LocalFileScheme::IsInternal(securityOrigin) ? url() : securityOrigin;
    return QStringLiteral("%1 - %2").arg(kind, LocalFileScheme::FromEngine(asker).toString());
}

void BrowserPage::javaScriptAlert(const QUrl& securityOrigin, const QString& message) {
    QMessageBox::information(QWebEngineView::forPage(this),
                             dialogTitle(tr("ページからのお知らせ"), securityOrigin), message);
}

bool BrowserPage::javaScriptConfirm(const QUrl& securityOrigin, const QString& message) {
    return QMessageBox::question(QWebEngineView::forPage(this),
                                 dialogTitle(tr("ページからの確認"), securityOrigin), message,
                                 QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

bool BrowserPage::javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                                   const QString& defaultValue, QString* result) {
    bool accepted = false;
    const QString text =
        QInputDialog::getText(QWebEngineView::forPage(this),
                              dialogTitle(tr("ページからの入力"), securityOrigin), message,
                              QLineEdit::Normal, defaultValue, &accepted);
    if (accepted && result) *result = text;
    return accepted;
}

}  // namespace morvex
