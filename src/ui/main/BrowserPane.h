#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QStackedLayout;

namespace morvex {

class BrowserPage;

// The window's one way to the browser engine. The engine is slow to start, so
// the pane shows nothing until startEngine() (called after the window's first
// paint) creates the QWebEngineView "WebBrowser"; a Navigate asked for before
// then is kept and done once the engine is there.
class BrowserPane : public QWidget {
    Q_OBJECT
public:
    explicit BrowserPane(QWidget* parent);
    ~BrowserPane() override;

    // Creates the engine view; throws std::runtime_error if it cannot start.
    void startEngine();
    bool engineStarted() const;
    QWebEngineView* view() const;  // nullptr before startEngine()

    void Navigate(const QUrl& address);
    void Refresh();
    void Stop();
    bool Busy() const;
    QUrl LocationURL() const;

    // ---- Search: a page opened from a full-text hit ----
    // Highlights the first match of `text` in the page once the load under
    // way (or the one just asked for) has finished; nothing before the
    // engine has started.
    void FindText(const QString& text);

signals:
    // Before every navigation, main frame and sub-frames alike; never cancelled.
    void BeforeNavigate2(const QUrl& address);
    // At every completed navigation, frames included.
    void NavigateComplete2(const QUrl& address);
    // Every status text the engine reports: hovered links, "" when cleared.
    void StatusTextChange(const QString& text);
    // A page asked for a new window; none was opened.
    void NewWindow2();

private:
    QStackedLayout* layout_;
    QWebEngineView* view_ = nullptr;
    BrowserPage* page_ = nullptr;
    // The last address asked for before the engine was there.
    QUrl pending_;
    bool hasPending_ = false;
    // Search: the highlight waiting for the page to load.
    QMetaObject::Connection pendingFind_;
};

}  // namespace morvex
