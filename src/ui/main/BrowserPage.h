#pragma once

#include <QList>
#include <QUrl>
#include <QWebEnginePage>

class QWebEngineLoadingInfo;

namespace morvex {

// The page behind the pane's view. It turns what the engine reports into the
// window's four browser events: a navigation about to start (never refused), a
// navigation completed, a status text, and a request for a new window.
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
class BrowserPage : public QWebEnginePage {
    Q_OBJECT
public:
    explicit BrowserPage(QObject* parent);

signals:
    void navigationStarting(const QUrl& address);
    void navigationCompleted(const QUrl& address);
    void statusTextChanged(const QString& text);
    // A link with a target, or window.open, asked for a window; none was made.
    void windowRequested();

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;

private:
    void onLoadingChanged(const QWebEngineLoadingInfo& info);

    // Whether a load of the page itself is under way.
    bool pageLoading_ = false;
    // Frames that started during that load, to complete when it ends.
    QList<QUrl> framesLoading_;
};

}  // namespace morvex
