#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QUrl>
#include <QWebEnginePage>

#include "BrowserEngine.h"

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace morvex {

// The page behind the pane's view. It turns what the engine reports into the
// window's browser events: a navigation about to start (never refused), a
// navigation completed, a status text, a request for a new window, a change
// of where the history can go, and the result of a search in the page. Local
// files are shown through LocalFileScheme; every address reported here is the
// file: address again.
//
// When a navigation counts as completed. The engine reports the end of a load
// of the page as a whole (loadingChanged: succeeded, or failed with its error
// page shown); that is the page's completed navigation, also when the address
// is the one already shown, so visiting a page twice completes twice. A load
// that was stopped or replaced completes nothing. The engine reports no end for
// a frame, only the start of its navigation (acceptNavigationRequest with
// isMainFrame false), so:
// - frames that start while the page loads complete with the page, just before
//   it and in the order they started, so that the page's address is the last
//   one reported and the address box ends on it;
// - a frame navigated on its own once the page is there (a link aimed at a
//   frame) has no page load to wait for and completes as soon as it started.
// Navigations inside a document (a jump to an anchor) start no navigation in
// the engine and complete nothing.
//
// New windows. None is ever opened. A request is reported with the address it
// asked for (empty when it asked for none) only when the user started it (a
// click on a link with a target, a script run by a click, the context menu),
// and at most one each kWindowRequestIntervalMs, so that a page cannot launch
// other programs at will.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QObject* parent);

signals:
    void navigationStarting(const QUrl& address);
    void navigationCompleted(const QUrl& address);
    void statusTextChanged(const QString& text);
    // A link with a target, window.open or the context menu asked for a
    // window; none was made.
    void windowRequested(const QUrl& address);
    // Going back or forward became possible or impossible.
    void historyChanged();
    // The search in the page: the match shown (from 1; 0 with none) of all.
    void found(int activeMatch, int numberOfMatches);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptConfirm(const QUrl& securityOrigin, const QString& message) override;
    bool javaScriptPrompt(const QUrl& securityOrigin, const QString& message,
                          const QString& defaultValue, QString* result) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);
    void onNewWindowRequested(QWebEngineNewWindowRequest& request);
    QString dialogTitle(const QString& kind, const QUrl& securityOrigin) const;

    // Whether a load of the page itself is under way.
    bool pageLoading_ = false;
    // Frames that started during that load, to complete when it ends.
    QList<QUrl> framesLoading_;
    // Since the last reported new-window request; invalid before the first.
    QElapsedTimer sinceWindowRequest_;
};

}  // namespace morvex
