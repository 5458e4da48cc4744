#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QStringList>
#include <QUrl>
#include <QWebEnginePage>

#include "BrowserEngine.h"

class QWebEngineLoadingInfo;
class QWebEngineNewWindowRequest;

namespace morvex {

class LocalContentPolicy;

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
// What a local or book page may start (LocalContentPolicy says what it may
// load). A web link clicked in it goes to the desktop's browser (reported as
// a window request), as the open-outside button would: these pages are read
// offline, and a web page shown in their place would be cut off from them. A
// page that goes to a web address by itself, with no click or key of the
// user's just before, is stopped: it would carry what the page read out in
// the address. Addresses of a scheme the engine does not show (mailto:,
// smb:, anything a program registered) are never opened by the engine: a
// user's click on one is reported as a window request, and the window
// decides (DecideHandOff). The program's own navigations, Back, Forward and
// reloads are never stopped, and web sites' pages navigate inside as ever.
//
// New windows. None is ever opened. A request is reported with the address it
// asked for (empty when it asked for none) only when the user started it (a
// click on a link with a target, a script run by a click, the context menu),
// and at most one each kWindowRequestIntervalMs, so that a page cannot launch
// other programs at will.
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    // `bookSchemes`: the schemes of pages inside book files.
    BrowserPage(const QStringList& bookSchemes, QObject* parent);

    // The user pressed a key or a mouse button in the page's view.
    void noteUserInput();
    // LocalContentPolicy::setLocalRoot of the page's policy.
    void setLocalRoot(const QString& folder);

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
    // Whether the engine shows pages of `address`'s scheme itself.
    bool shows(const QUrl& address) const;
    bool userActedLately() const;
    // Reports `address` as a window request unless one was reported just now.
    void requestOutside(const QUrl& address);
    QString dialogTitle(const QString& kind, const QUrl& securityOrigin) const;
    // The page that shows a box: its origin, or its file for a local page.
    QString asker(const QUrl& securityOrigin) const;
    QString dialogText(const QUrl& securityOrigin, const QString& message) const;

    // Whether a load of the page itself is under way.
    bool pageLoading_ = false;
    // Frames that started during that load, to complete when it ends.
    QList<QUrl> framesLoading_;
    // Since the last reported new-window request; invalid before the first.
    QElapsedTimer sinceWindowRequest_;
    // Since the user's last key or mouse button in the view.
    QElapsedTimer sinceUserInput_;
    QStringList bookSchemes_;
    LocalContentPolicy* policy_;
    // Whether the last main-frame navigation let through was to a web
    // address: only then does a redirect to one continue it.
    bool lastNavigationWeb_ = false;
};

}  // namespace morvex
