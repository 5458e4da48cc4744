#pragma once

#include <QObject>
#include <QRect>
#include <QUrl>
#include <map>
#include <string>
#include <vector>

#include "BrowserEngine.h"

class QTabBar;
class QWidget;

namespace morvex {

class BrowserPane;
class DockLayout;
class StartPage;

// What the window keeps of a tab while another one is shown: the find bar as
// it was, and the site its page belongs to.
struct TabMemo {
    QString findText;
    bool findOpen = false;
    bool findCaseSensitive = false;
    std::string site;  // the site's file name; empty: none
    QUrl pending;      // the page a tab not yet shown is to load (its title till then)
    QUrl asked;        // the page a tab behind was asked to load, till it has an address
};

// The browser's tabs: one BrowserPane each, with its own history, zoom and
// address, all docked in the page's place of the host (only the current one
// shown); the tab bar, docked above them, shows only with two tabs or more,
// so that a window of one tab is laid out exactly as it always was.
// The window works on the current pane (current()) as it worked on its one
// pane; the panes behind it keep their pages but report nothing the window
// shows until they are current again.
class TabbedBrowser : public QObject {
    Q_OBJECT
public:
    // Panes go into `host` through its `layout`, filling `pageBox` (at the
    // designed size) and what is left of it.
    TabbedBrowser(QWidget* host, DockLayout* layout, QRect pageBox, EngineSetup setup);
    ~TabbedBrowser() override;
    // Docks the tab bar at the top of what is left, after what is docked
    // there already (the toolbar).
    void placeTabBar(QRect box);

    int count() const { return int(panes_.size()); }
    int currentIndex() const;
    BrowserPane* current() const { return current_; }
    BrowserPane* pane(int index) const { return panes_.at(std::size_t(index)); }
    int indexOf(const BrowserPane* pane) const;
    QTabBar* tabBar() const { return bar_; }
    TabMemo& memo(const BrowserPane* pane) { return memos_[pane]; }

    // The start page every tab shows for StartPage::Address().
    void setStartPage(StartPage* page);
    // The engine is there (the first pane has started it): later tabs start
    // their own at once, and panes not yet shown as they are shown.
    void enginesReady();

    // A new tab at `at` (-1: right after the current one), showing nothing
    // yet; made current when `show`. A tab behind the current one starts its
    // engine at once only when `loadNow`, else when first shown.
    BrowserPane* addTab(bool show, bool loadNow, int at = -1);
    // Closes a tab; the last one is never closed. The tab on its right (else
    // on its left) becomes current if it was.
    void closeTab(int index);
    void setCurrentIndex(int index);
    // One tab on, or back, round at the ends.
    void step(int steps);

signals:
    // A pane was made; the window connects to it.
    void paneAdded(BrowserPane* pane);
    // The current pane changed (`before` may be about to be deleted).
    void currentChanged(BrowserPane* now, BrowserPane* before);
    // A pane's engine could not start.
    void engineFailed(const QString& message);

private:
    void startEngineOf(BrowserPane* pane);
    void updateTitle(BrowserPane* pane);
    void updateBar();

    QWidget* host_;
    DockLayout* layout_;
    QRect pageBox_;
    EngineSetup setup_;
    QTabBar* bar_;
    std::vector<BrowserPane*> panes_;
    std::map<const BrowserPane*, TabMemo> memos_;
    BrowserPane* current_ = nullptr;
    StartPage* startPage_ = nullptr;
    bool enginesReady_ = false;
    bool switching_ = false;
};

}  // namespace morvex
