// Tabs in the real window with its engine: a window of one tab has no tab
// bar; Ctrl+T opens one with the start page, Ctrl+W closes the current one
// (the last one shows the start page), Ctrl+Tab, Ctrl+PgUp/PgDn and Alt+N
// step and choose; a middle click, a Ctrl+click and "新しいタブで開く" open
// a link in a tab behind the current one; each tab keeps its history, zoom,
// find bar and address, which the window's controls follow; the session
// brings every tab back with the one shown.

#include <QLineEdit>
#include <QMenu>
#include <QTabBar>
#include <QToolButton>

#include "AddressBox.h"
#include "EngineTestSupport.h"
#include "FindBar.h"
#include "OutlineTreeView.h"
#include "PageContextMenu.h"
#include "PanelStatusBar.h"
#include "SessionState.h"
#include "StartPage.h"
#include "TabbedBrowser.h"
#include "WindowTestSupport.h"
#include "ZoomControl.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

// Carries one window through the cases in the order they are written, each starting from the tabs
// the one before it left: one, then four, then one again, and at last three rebuilt from the
// session. pane() is the window's WebBrowser, which changes with the current tab, so it must be
// asked again after each switch. Mouse events go to the engine's input widget and keys to the
// window, and most results are waited for, since pages load outside the test's own thread of
// control.
constexpr QPoint kFirstLink(30, 20);
constexpr QPoint kSecondLink(30, 70);

// The box starts 10 pixels left of and above the given point, so a click there is well inside. For
// (30, 20) it covers 20 to 170 across and 10 to 40 down; the second link begins at 60, so the two
// do not overlap.
QByteArray LinkAt(QPoint at, const QString& href, const QString& label) {
    return QStringLiteral(
               "<a href='%1' style='position:absolute;display:block;width:150px;height:30px;"
               "left:%2px;top:%3px'>%4</a>\n")
        .arg(href)
        .arg(at.x() - 10)
        .arg(at.y() - 10)
        .arg(label)
        .toUtf8();
}

// The zero margin makes positions in the page equal to positions in the widget, which the link
// points rely on.
QByteArray Page(const QString& title, const QByteArray& body) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>" + title.toUtf8() +
           "</title></head><body style='margin:0'>\n" + body + "</body></html>\n";
}

}  // namespace

class TabsTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;
    // Declared after folder_ and so destroyed before it: the window writes its session and
    // settings on the way out and needs the folder to be there.
    std::unique_ptr<TMorvexMainForm> form_;

    // The same path for each window made here, which lets the last case start again from what the
    // window before it saved.
    std::string sessionPath() const { return folder_.path("state/morvexviewer/session.ini").toStdString(); }
    QUrl page(const QString& name) const { return QUrl::fromLocalFile(folder_.path("html/" + name)); }
    TabbedBrowser& tabs() const { return *form_->tabs(); }
    BrowserPane* pane() const { return form_->WebBrowser; }
    // A web engine view takes no input itself; its focus proxy is the widget that gets the mouse
    // events meant for the page.
    QWidget* input() const { return pane()->view()->focusProxy(); }
    QString currentEntry() const { return form_->TreeView->currentIndex().data().toString(); }

    std::unique_ptr<TMorvexMainForm> window(StartupArguments arguments) {
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.arguments = std::move(arguments);
        options.settingsPath = folder_.settingsPath();
        options.sessionPath = sessionPath();
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        Settle(*form);
        return form;
    }
    // The address alone may change while the page is still loading, so the pane must also have
    // stopped being busy.
    static bool shows(BrowserPane* pane, const QUrl& address) {
        return QTest::qWaitFor([&] { return pane->LocationURL() == address && !pane->Busy(); }, 20000);
    }
    // Returns once the status bar names the link, which proves that the page is laid out and the
    // engine knows what is under the mouse. A click sent earlier could hit nothing.
    bool pointAt(QPoint at, const QString& link) {
        int moves = 0;
        return QTest::qWaitFor(
            [&] {
                // The position switches between at and one pixel to its right, because a move to
                // the same place would not be a new event; if the first came too early, a later
                // one still reports the link.
                QTest::mouseMove(input(), at + QPoint(++moves % 2, 0));
                return form_->StatusBar->panelText(1) == link;
            },
            15000);
    }
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(form_.get(), Qt::Key(key), modifiers);
    }

private slots:
    void initTestCase() {
        folder_.write("site.lst", Utf8(QStringLiteral("site|html/index.html|html/\n"
                                                      "pages\n"
                                                      " index=index.html\n"
                                                      " one=one.html\n"
                                                      " two=two.html\n")));
        folder_.write("html/index.html", Page("index", LinkAt(kFirstLink, "one.html", "one") +
                                                           LinkAt(kSecondLink, "two.html", "two")));
        // The word stands here twice for the find bar, which must later count "1 / 2".
        folder_.write("html/one.html", Page("one", "<p>apple apple</p>"));
        folder_.write("html/two.html", Page("two", "<p>pear</p>"));
        form_ = window({"site", "index"});
        QVERIFY(shows(pane(), page("index.html")));
        // Shortcuts only work in the active window, and the cases below depend on them.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    void oneTabShowsNoTabBar() {
        QCOMPARE(tabs().count(), 1);
        QVERIFY(!tabs().tabBar()->isVisible());
        // The page right below the toolbar, as without tabs.
        QCOMPARE(pane()->geometry().top(), form_->ToolBarPanel->geometry().bottom() + 1);
    }

    void linksOpenInTabsBehindTheCurrentOne() {
        // Middle click: a tab right after the current one, which stays.
        QVERIFY(pointAt(kFirstLink, page("one.html").toString()));
        QTest::mouseClick(input(), Qt::MiddleButton, {}, kFirstLink);
        // Retried, as the engine handles the click in its own time and asks for the tab
        // afterwards.
        QTRY_COMPARE(tabs().count(), 2);
        QVERIFY(tabs().tabBar()->isVisible());
        // The bar between the toolbar and the page.
        QTRY_COMPARE(tabs().tabBar()->geometry().top(), form_->ToolBarPanel->geometry().bottom() + 1);
        // QRect::bottom() is the last row inside the bar, so the page begins one below it.
        QCOMPARE(pane()->geometry().top(), tabs().tabBar()->geometry().bottom() + 1);
        QCOMPARE(tabs().currentIndex(), 0);
        QVERIFY(shows(tabs().pane(1), page("one.html")));
        // The click never reached the page: it still shows the index.
        QCOMPARE(pane()->LocationURL(), page("index.html"));
        QCOMPARE(form_->URLEdit->currentText(), page("index.html").toString());
        QTRY_COMPARE(tabs().tabBar()->tabText(1), QString("one"));

        // Ctrl+click: the next one goes right after the current tab too.
        QVERIFY(pointAt(kSecondLink, page("two.html").toString()));
        QTest::mouseClick(input(), Qt::LeftButton, Qt::ControlModifier, kSecondLink);
        // The order is now index, two, one: a new tab goes directly behind the current one and
        // pushes the earlier one along.
        QTRY_COMPARE(tabs().count(), 3);
        QVERIFY(shows(tabs().pane(1), page("two.html")));
        QCOMPARE(tabs().currentIndex(), 0);

        // The context menu's item on a link.
        QSignalSpy asked(form_->contextMenu(), &PageContextMenu::openInNewTab);
        QVERIFY(pointAt(kFirstLink, page("one.html").toString()));
        QTest::mouseClick(input(), Qt::RightButton, {}, kFirstLink);
        QMenu* menu = nullptr;
        // The menu opens after the engine has answered the right click, so the case waits for a
        // popup and keeps a pointer to it.
        QVERIFY(QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); },
                                10000));
        QAction* item = menu->findChild<QAction*>("OpenLinkInNewTab");
        QVERIFY(item);
        QCOMPARE(item->text(), QString("新しいタブで開く"));
        // Closed first, since an open popup holds the mouse and keyboard; the item is then
        // triggered directly and not by a click on it.
        menu->close();
        item->trigger();
        QTRY_COMPARE(tabs().count(), 4);
        QCOMPARE(asked.count(), 1);
        QCOMPARE(tabs().currentIndex(), 0);
        QVERIFY(shows(tabs().pane(1), page("one.html")));
    }

    void keysStepAndChooseAndTheWindowFollows() {
        QCOMPARE(tabs().count(), 4);  // index, one, two, one
        press(Qt::Key_Tab, Qt::ControlModifier);
        QCOMPARE(tabs().currentIndex(), 1);
        // The window's WebBrowser must be the pane of the new tab, not the one it was before the
        // switch.
        QCOMPARE(pane(), tabs().pane(1));
        QCOMPARE(form_->URLEdit->currentText(), page("one.html").toString());
        QTRY_COMPARE(currentEntry(), QString("one"));
        QCOMPARE(form_->windowTitle(), QString("one — MorvexViewer"));
        // Its own history: nothing to go back to.
        QVERIFY(!form_->BackBtn->isEnabled());
        press(Qt::Key_PageDown, Qt::ControlModifier);
        QCOMPARE(tabs().currentIndex(), 2);
        QTRY_COMPARE(currentEntry(), QString("two"));
        press(Qt::Key_PageUp, Qt::ControlModifier);
        QCOMPARE(tabs().currentIndex(), 1);
        // Qt reports Shift+Tab as the key Backtab, so the step backwards is sent in that form.
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs().currentIndex(), 0);
        press(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(tabs().currentIndex(), 3);  // round to the last
        press(Qt::Key_1, Qt::AltModifier);
        QCOMPARE(tabs().currentIndex(), 0);
        // There are only four tabs, so 9 cannot be a position; it goes to index 3, while Alt+3
        // below goes to the third tab, index 2.
        press(Qt::Key_9, Qt::AltModifier);
        QCOMPARE(tabs().currentIndex(), 3);  // Alt+9: the last one
        press(Qt::Key_3, Qt::AltModifier);
        QCOMPARE(tabs().currentIndex(), 2);
        QCOMPARE(form_->URLEdit->currentText(), page("two.html").toString());
    }

    void eachTabKeepsItsZoomAndFindBar() {
        press(Qt::Key_1, Qt::AltModifier);
        form_->zoom()->zoomIn();
        // One step up from 100.
        QCOMPARE(form_->zoom()->percent(), 110);
        form_->findBar()->open();
        form_->findBar()->field()->setText("index");
        press(Qt::Key_2, Qt::AltModifier);
        QCOMPARE(form_->zoom()->percent(), 100);
        QCOMPARE(pane()->ZoomFactor(), 1.0);
        // The bar opened in the first tab must not follow into the second, nor may its text.
        QVERIFY(form_->findBar()->isHidden());
        QCOMPARE(form_->findBar()->field()->text(), QString());
        form_->findBar()->open();
        form_->findBar()->field()->setText("apple");
        // Shows that the search runs in this tab's page, the one with two apples. The count comes
        // back later, hence the retry.
        QTRY_COMPARE(form_->findBar()->countText(), QString("1 / 2"));
        press(Qt::Key_1, Qt::AltModifier);
        QCOMPARE(form_->zoom()->percent(), 110);
        // Asks the engine's own view, as the control could show 110 while the page was drawn at
        // another size.
        QCOMPARE(EngineView(*pane())->zoomFactor(), 1.1);
        QVERIFY(!form_->findBar()->isHidden());
        QCOMPARE(form_->findBar()->field()->text(), QString("index"));
        form_->findBar()->close();
    }

    void newAndClosedTabs() {
        press(Qt::Key_1, Qt::AltModifier);
        press(Qt::Key_T, Qt::ControlModifier);
        QCOMPARE(tabs().count(), 5);
        QCOMPARE(tabs().currentIndex(), 1);  // right after the one it was opened from
        QTRY_VERIFY(pane()->showsStartPage());
        QCOMPARE(form_->URLEdit->currentText(), StartPage::Address().toString());
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs().count(), 4);
        // Tab 1 was closed, and the one to its right moved into its place and became current.
        QCOMPARE(pane()->LocationURL(), page("one.html"));  // the tab on its right
        while (tabs().count() > 1) press(Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!tabs().tabBar()->isVisible());
        // The last tab stays, with the start page.
        press(Qt::Key_W, Qt::ControlModifier);
        QCOMPARE(tabs().count(), 1);
        QTRY_VERIFY(pane()->showsStartPage());
    }

    void sessionKeepsEveryTab() {
        // Destroyed before the file is removed; the other way round, the closing window would
        // write the old session again.
        form_.reset();
        QFile::remove(QString::fromStdString(sessionPath()));
        auto form = window({});
        form_ = std::move(form);
        QTRY_VERIFY_WITH_TIMEOUT(pane()->engineStarted(), 20000);
        pane()->Navigate(page("index.html"));
        QVERIFY(shows(pane(), page("index.html")));
        form_->OpenInNewTab(page("one.html"));
        // Both are opened from index, so the later one lands directly behind it and "one" moves to
        // the third place.
        form_->OpenInNewTab(page("two.html"));  // index, two, one
        QTRY_COMPARE(tabs().count(), 3);
        press(Qt::Key_3, Qt::AltModifier);
        QVERIFY(shows(pane(), page("one.html")));
        // Changes the third tab only, so the saved 110 must turn up at tabs[2].
        form_->zoom()->zoomIn();
        form_.reset();

        const auto session = ReadSessionFile(sessionPath());
        QVERIFY(session);
        QCOMPARE(session->tabs.size(), std::size_t(3));
        // Counted from zero: the third tab was the one shown.
        QCOMPARE(session->currentTab, std::size_t(2));
        QCOMPARE(QString::fromStdString(session->tabs[1].address), page("two.html").toString());
        QCOMPARE(session->tabs[2].zoomPercent, 110);
        // The shown tab is also what a version without tabs reads.
        QCOMPARE(QString::fromStdString(session->page), page("one.html").toString());

        form_ = window({});
        QCOMPARE(tabs().count(), 3);
        QCOMPARE(tabs().currentIndex(), 2);
        QVERIFY(shows(pane(), page("one.html")));
        // The file name and not the title "two": this page has not been loaded yet, so its title
        // is not known.
        QCOMPARE(tabs().tabBar()->tabText(1), QString("two.html"));
        // Choosing the tab is what starts its loading, so the wait begins only after the key.
        press(Qt::Key_2, Qt::AltModifier);
        QVERIFY(shows(pane(), page("two.html")));  // loaded once it is shown
        press(Qt::Key_1, Qt::AltModifier);
        QVERIFY(shows(pane(), page("index.html")));
    }

    void cleanupTestCase() { form_.reset(); }
};

int main(int argc, char** argv) {
    return RunTests<TabsTest>(argc, argv);
}

#include "tabs_test.moc"
