#include "BrowserPage.h"

#include <QTimer>
#include <QWebEngineLoadingInfo>
#include <QWebEngineSettings>
#include <utility>

namespace morvex {

BrowserPage::BrowserPage(QObject* parent) : QWebEnginePage(parent) {
    // window.open must reach createWindow() to be reported; without this the
    // engine's pop-up blocker would drop the calls no user action started.
    settings()->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);

    connect(this, &QWebEnginePage::loadingChanged, this, &BrowserPage::onLoadingChanged);
    // The engine reports the hovered link's address and an empty text when the
    // pointer leaves it (and on every new document).
    connect(this, &QWebEnginePage::linkHovered, this, &BrowserPage::statusTextChanged);
}

bool BrowserPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame) {
    emit navigationStarting(url);
    if (!isMainFrame) {
        if (pageLoading_) {
            framesLoading_.append(url);
        } else {
            // Queued: the engine is still deciding on this navigation.
            QTimer::singleShot(0, this, [this, url] { emit navigationCompleted(url); });
        }
    }
    return true;
}

QWebEnginePage* BrowserPage::createWindow(WebWindowType) {
    // Reported once the engine's call is over: the handler may start another
    // program or show a message box, which must not run inside the engine.
    QMetaObject::invokeMethod(this, &BrowserPage::windowRequested, Qt::QueuedConnection);
    return nullptr;  // no window: the page stays where it is
}

void BrowserPage::onLoadingChanged(const QWebEngineLoadingInfo& info) {
    switch (info.status()) {
        case QWebEngineLoadingInfo::LoadStartedStatus:
            // A new page load drops whatever the previous one left unreported.
            pageLoading_ = true;
            framesLoading_.clear();
            if (!info.url().isEmpty())
                emit statusTextChanged(tr("%1 を開いています...").arg(info.url().toString()));
            return;
        case QWebEngineLoadingInfo::LoadSucceededStatus:
        case QWebEngineLoadingInfo::LoadFailedStatus: {
            // Taken out first: a handler may start the next navigation.
            const QList<QUrl> frames = std::exchange(framesLoading_, {});
            const bool page = std::exchange(pageLoading_, false);
            for (const QUrl& frame : frames) emit navigationCompleted(frame);
            if (page) emit navigationCompleted(info.url());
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

}  // namespace morvex
