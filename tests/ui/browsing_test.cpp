// Browsing in the real window with its engine, driven by keys and the mouse:
// the outline following links clicked in a page, back and forward (buttons,
// Alt+Left/Right, the mouse's buttons), find in page with its count, zoom
// levels and their limits, new windows handed to the desktop with the link's
// address, the Japanese context menu with its own items, the shortcut keys,
// and javascript: addresses from a site refused. Pages are written into a
// temporary program folder; one window serves the class, in order.

#include <QCheckBox>
#include <QDesktopServices>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QToolButton>

#include "AddressBox.h"
#include "EngineTestSupport.h"
#include "FindBar.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PagePrinter.h"
#include "PanelStatusBar.h"
#include "SiteChooser.h"
#include "WindowTestSupport.h"
#include "ZoomControl.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

// Links sit at fixed places of the pages so that the pointer can find them.
constexpr QPoint kFirstLink(30, 20);
constexpr QPoint kSecondLink(30, 70);
constexpr QPoint kThirdLink(30, 120);
// Right of the links, whose boxes run from x = 20 to x = 170.
constexpr QPoint kEmptySpot(300, 200);

// The box starts 10 pixels up and left of the point: kSecondLink (30, 70) gives (20, 60) to (170,
// 90). Each arg() call replaces the lowest marker left in the text, the attributes included. An
// escape such as %97 or %20 there counts as marker 97 or 20 and is left alone, as 2, 3 and 4 are
// filled first. Attributes with %2F would break this, since that reads as marker 2.
QByteArray LinkAt(QPoint at, const QString& attributes, const QString& label) {
    return QStringLiteral(
               "<a %1 style='position:absolute;display:block;width:150px;height:30px;"
               "left:%2px;top:%3px'>%4</a>\n")
        .arg(attributes)
        .arg(at.x() - 10)
        .arg(at.y() - 10)
        .arg(label)
        .toUtf8();
}

// The charset is needed for the Japanese text. The title "t" is the same on each page, and later
// tests rely on it: for the name of the PDF and to see that no script changed it.
QByteArray Page(const QByteArray& body) {
    return "<!DOCTYPE html><html><head><meta charset='utf-8'><title>t</title></head>"
           "<body style='margin:0'>\n" +
           body + "</body></html>\n";
}

}  // namespace

// Stands in for the desktop's handler of addresses.
class DesktopCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // Called by QDesktopServices through its name, so it must stay a slot named open.
    void open(const QUrl& url) { opened << url.toString(); }
};

// The tests build on each other: the page shown, its history, the zoom and the focus carry over
// from one to the next. Moving or removing a test can break those after it.
class BrowsingTest : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so the folder is still there while the window is being
    // destroyed.
    ProgramFolder folder_;
    std::unique_ptr<TMorvexMainForm> form_;
    DesktopCatcher desktop_;
    // Navigations started, by address.
    QStringList started_;

    QUrl page(const QString& name) const { return QUrl::fromLocalFile(folder_.path("html/" + name)); }
    BrowserPane* pane() const { return form_->WebBrowser; }
    // The inner widget of the engine's view, which takes the mouse events meant for the page.
    QWidget* input() const { return pane()->view()->focusProxy(); }
    QString currentEntry() const { return form_->TreeView->currentIndex().data().toString(); }

    // Waits for both conditions, as the address alone may match while the page is still loading.
    // False after 20 seconds.
    bool showsPage(const QUrl& address) {
        return QTest::qWaitFor([&] { return pane()->LocationURL() == address && !pane()->Busy(); },
                               20000);
    }
    // Moves the pointer there until the status bar shows the link expected,
    // which also tells that the page is drawn and takes clicks.
    bool pointAt(QPoint at, const QString& link) {
        int moves = 0;
        return QTest::qWaitFor(
            [&] {
                // The target alternates between one pixel to the right and the point itself, so
                // each try is a real move. A pointer put where it already is might send nothing,
                // and a page drawn late would never notice it.
                QTest::mouseMove(input(), at + QPoint(++moves % 2, 0));
                return form_->StatusBar->panelText(1) == link;
            },
            15000);
    }
    // The link is the address the status bar must show before the click, which need not be where
    // the click leads.
    bool clickLink(QPoint at, const QUrl& link) {
        if (!pointAt(at, link.toString())) return false;
        QTest::mouseClick(input(), Qt::LeftButton, {}, at);
        return true;
    }
    // Keys go to the widget that has the focus, as a user's would, so a test that cares where a
    // key lands sets the focus first.
    void press(int key, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), modifiers);
    }
    QStringList menuTexts(const QMenu* menu) const {
        QStringList texts;
        for (const QAction* action : menu->actions()) {
            if (!action->isSeparator()) texts << action->text();
        }
        return texts;
    }
    // The menu comes some time after the click, so this waits for a popup that is a QMenu. Gives
    // null when none shows within 10 seconds.
    QMenu* contextMenuAt(QPoint at) {
        QTest::mouseClick(input(), Qt::RightButton, {}, at);
        QMenu* menu = nullptr;
        const bool shown = QTest::qWaitFor(
            [&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())); }, 10000);
        return shown ? menu : nullptr;
    }

private slots:
    void initTestCase() {
        // Indented lines are entries under "pages", so "index" is the first child of the first
        // row. The page two.html has two entries, one plain and one with #b, to show which of them
        // the outline picks.
        folder_.write("site.lst", Utf8(QStringLiteral(
                                      "site|html/index.html|html/\n"
                                      "pages\n"
                                      " index=index.html\n"
                                      " one=one.html\n"
                                      " two=two.html\n"
                                      " two again=two.html#b\n"
                                      " 日本語=日本 語.html\n")));
        // Both the home address and the first entry are scripts that would change the title, each
        // to a word of its own. The second entry is a real page, needed to have something such a
        // script could act on.
        folder_.write("scripts.lst",
                      Utf8("scripts|javascript:void(document.title='home')|\n"
                           "run=javascript:void(document.title='entry')\n"
                           "plain=" +
                           QUrl::fromLocalFile(folder_.path("html/one.html")).toString() + "\n"));
        folder_.write("html/index.html",
                      Page(LinkAt(kFirstLink, "href='one.html'", "one") +
                           LinkAt(kSecondLink, "href='two.html' target='_blank'", "two, elsewhere") +
                           LinkAt(kThirdLink, "href='one.html' onclick='window.open(); return false'",
                                  "nothing, elsewhere")));
        // The first link names the file 日本 語.html in percent-encoded form, while site.lst writes
        // the name as it is; the outline has to match the two.
        folder_.write("html/one.html",
                      Page(LinkAt(kFirstLink, "href='%E6%97%A5%E6%9C%AC%20%E8%AA%9E.html'", "日本語") +
                           LinkAt(kSecondLink, "href='two.html#b'", "two, part b")));
        // Twelve words, with a capital at i = 0 and i = 6: a search finds 12 when letter case does
        // not count and 2 "Apple" when it does.
        QByteArray apples = "<div style='position:absolute;top:160px'>";
        for (int i = 0; i < 12; ++i) apples += i % 6 == 0 ? "Apple " : "apple ";
        folder_.write("html/two.html", Page(apples + "<p id='b'>b</p></div>"));
        folder_.write("html/日本 語.html", Page("<p>日本語</p>"));

        // Covers each scheme the tests might hand out, so that no real browser opens.
        for (const char* scheme : {"file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &desktop_, "open");

        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.arguments = {"site", "index"};
        options.settingsPath = folder_.settingsPath();
        form_ = std::make_unique<TMorvexMainForm>(std::move(options));
        QVERIFY(Settle(*form_));
        QVERIFY(showsPage(page("index.html")));
        // The pages have no frames: every navigation is the page's.
        connect(pane(), &BrowserPane::BeforeNavigate2, this,
                [this](const QUrl& address) { started_ << address.toString(); });
        // Without an active window there is no focus widget for press() to send keys to.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    // Clears the records only; the page shown and the state of the window stay as the last test
    // left them.
    void init() {
        started_.clear();
        desktop_.opened.clear();
    }

    // The window goes first, while addresses would still reach the catcher and not the desktop.
    void cleanupTestCase() {
        form_.reset();
        for (const char* scheme : {"file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
    }

    void outlineFollowsLinksClickedInThePage() {
        QCOMPARE(currentEntry(), QString("index"));
        // Counts the changes of the current entry, so that a selection flickering through another
        // entry on the way is noticed.
        int treeChanges = 0;
        const QMetaObject::Connection counting =
            connect(form_->TreeView->selectionModel(), &QItemSelectionModel::currentChanged, this,
                    [&treeChanges] { ++treeChanges; });

        QVERIFY(clickLink(kFirstLink, page("one.html")));
        QVERIFY(showsPage(page("one.html")));
        QTRY_COMPARE(currentEntry(), QString("one"));
        // Selected without being shown a second time.
        QTest::qWait(300);
        // One navigation, the click's own. If following the link in the outline also opened the
        // selected entry, the address would be here twice.
        QCOMPARE(started_, QStringList{page("one.html").toString()});

        // A name that the address carries percent-encoded.
        QVERIFY(clickLink(kFirstLink, page("日本 語.html")));
        QTRY_COMPARE(currentEntry(), QString("日本語"));
        QVERIFY(showsPage(page("日本 語.html")));

        // An anchor in another page: the first entry of that page.
        QVERIFY(QTest::qWaitFor([this] { pane()->GoBack(); return showsPage(page("one.html")); }, 20000));
        QUrl partB = page("two.html");
        partB.setFragment("b");
        QVERIFY(clickLink(kSecondLink, partB));
        QVERIFY(showsPage(partB));
        // The entry "two again" has this very address, #b included, yet the one expected is "two",
        // which comes first.
        QTRY_COMPARE(currentEntry(), QString("two"));
        disconnect(counting);
        QCOMPARE(treeChanges, 4);  // one, 日本語, one again, two
    }

    // Starts where the test before ended: on two.html#b, with one.html behind it and nothing
    // ahead.
    void backAndForward() {
        QUrl partB = page("two.html");
        partB.setFragment("b");
        QVERIFY(showsPage(partB));
        QTRY_VERIFY(form_->BackBtn->isEnabled());
        QVERIFY(!form_->ForwardBtn->isEnabled());

        QTest::mouseClick(form_->BackBtn, Qt::LeftButton);
        QVERIFY(showsPage(page("one.html")));
        QTRY_VERIFY(form_->ForwardBtn->isEnabled());
        QTRY_COMPARE(currentEntry(), QString("one"));

        // The focus is in the outline, so the keys are shown to work outside the page too.
        form_->TreeView->setFocus();
        press(Qt::Key_Right, Qt::AltModifier);
        QVERIFY(showsPage(partB));
        QTRY_VERIFY(!form_->ForwardBtn->isEnabled());
        press(Qt::Key_Left, Qt::AltModifier);
        QVERIFY(showsPage(page("one.html")));

        // The mouse's own buttons, over the page and over the outline.
        QTest::mouseClick(input(), Qt::ForwardButton, {}, kEmptySpot);
        QVERIFY(showsPage(partB));
        QTest::mouseClick(form_->TreeView->viewport(), Qt::BackButton, {}, QPoint(5, 5));
        QVERIFY(showsPage(page("one.html")));
        // Followed by the outline; the click itself selected nothing there.
        QTRY_COMPARE(currentEntry(), QString("one"));
    }

    void findInPage() {
        // Without the fragment, so this is a navigation of its own and not the page left by the
        // test before.
        pane()->Navigate(page("two.html"));
        QVERIFY(showsPage(page("two.html")));
        FindBar* bar = form_->findBar();
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), bar->field());
        QTest::keyClicks(bar->field(), "apple");
        QTRY_COMPARE(bar->countText(), QString("1 / 12"));
        // From here the count is followed step by step: F3 twice goes from 1 to 3, Shift+F3 back
        // to 2, Return to 3, Shift+Return to 2, and the button to 3.
        press(Qt::Key_F3);
        press(Qt::Key_F3);
        QTRY_COMPARE(bar->countText(), QString("3 / 12"));
        press(Qt::Key_F3, Qt::ShiftModifier);
        QTRY_COMPARE(bar->countText(), QString("2 / 12"));
        press(Qt::Key_Return);
        QTRY_COMPARE(bar->countText(), QString("3 / 12"));
        press(Qt::Key_Return, Qt::ShiftModifier);
        QTRY_COMPARE(bar->countText(), QString("2 / 12"));
        QTest::mouseClick(bar->nextButton(), Qt::LeftButton);
        QTRY_COMPARE(bar->countText(), QString("3 / 12"));

        // Letter case, when asked for: "Apple" twice.
        bar->field()->setText("Apple");
        QTest::mouseClick(bar->caseToggle(), Qt::LeftButton);
        // Only the total is checked, since which match is the current one after the switch is not
        // the point here.
        QTRY_VERIFY2(bar->countText().endsWith(" / 2"), qPrintable(bar->countText()));
        QTest::mouseClick(bar->caseToggle(), Qt::LeftButton);
        QTRY_VERIFY2(bar->countText().endsWith(" / 12"), qPrintable(bar->countText()));

        // Selects the old text so that the typed word replaces it and is not added to it.
        bar->field()->selectAll();
        QTest::keyClicks(bar->field(), "pear");
        QTRY_COMPARE(bar->countText(), QString("見つかりません"));

        // Escape closes the bar and gives the page the focus; the program goes on.
        press(Qt::Key_Escape);
        QVERIFY(bar->isHidden());
        QTRY_VERIFY(pane()->view()->isAncestorOf(QApplication::focusWidget()) ||
                    QApplication::focusWidget() == pane()->view());
        // Escape can also end the program; with the bar open it must do no more than close it.
        QVERIFY(!App().endRequested());
    }

    // Rows give a start, a number of steps (negative for down) and the level reached. A start
    // between two levels goes to the neighbour in that direction: 105 gives 110 or 100. Steps past
    // an end stop at 25 or 500. A start of 900 counts as 500 first, so one step down gives 400.
    void zoomLevels_data() {
        QTest::addColumn<int>("percent");
        QTest::addColumn<int>("steps");
        QTest::addColumn<int>("expected");
        QTest::newRow("up from 100") << 100 << 1 << 110;
        QTest::newRow("down from 100") << 100 << -1 << 90;
        QTest::newRow("between levels, up") << 105 << 1 << 110;
        QTest::newRow("between levels, down") << 105 << -1 << 100;
        QTest::newRow("three down from 100") << 100 << -3 << 75;
        QTest::newRow("at the top") << 500 << 1 << 500;
        QTest::newRow("at the bottom") << 25 << -1 << 25;
        QTest::newRow("far up") << 100 << 40 << 500;
        QTest::newRow("far down") << 100 << -40 << 25;
        QTest::newRow("out of range") << 900 << -1 << 400;
    }

    void zoomLevels() {
        QFETCH(int, percent);
        QFETCH(int, steps);
        QFETCH(int, expected);
        QCOMPARE(ZoomControl::SteppedLevel(percent, steps), expected);
    }

    void zoomByKeysAndWheel() {
        ZoomControl* zoom = form_->zoom();
        // Reads the factor from the engine. It may follow the control with a delay, so it is
        // waited for, while percent() must be right at once.
        const auto factor = [this] { return EngineView(*pane())->zoomFactor(); };
        form_->TreeView->setFocus();
        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 100);
        press(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 110);
        QCOMPARE(form_->StatusBar->panelText(1), QString("表示倍率 110%"));
        press(Qt::Key_Equal, Qt::ControlModifier);  // plus without Shift
        QCOMPARE(zoom->percent(), 125);
        QTRY_COMPARE(factor(), 1.25);
        // More presses than there are levels left, so the last ones must change nothing at 500;
        // the 30 presses down do the same for 25.
        for (int i = 0; i < 20; ++i) press(Qt::Key_Plus, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 500);
        QTRY_COMPARE(factor(), 5.0);
        for (int i = 0; i < 30; ++i) press(Qt::Key_Minus, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 25);
        QTRY_COMPARE(factor(), 0.25);

        // Ctrl and the wheel over the page: one level a notch, the engine's
        // own steps not taken.
        const QPointF at(kEmptySpot);
        // An angle of 120 is one notch of a common wheel. From 25 that leads to the next level,
        // 33.
        QWheelEvent up(at, input()->mapToGlobal(at), {}, QPoint(0, 120), Qt::NoButton,
                       Qt::ControlModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(input(), &up);
        QCOMPARE(zoom->percent(), 33);
        QTRY_COMPARE(factor(), 0.33);
        // The level is kept under the name of the site's list file.
        QCOMPARE(zoom->levels().at("site.lst"), 33);

        press(Qt::Key_0, Qt::ControlModifier);
        QCOMPARE(zoom->percent(), 100);
        QTRY_COMPARE(factor(), 1.0);
        // At 100 the site's entry is removed, not stored as 100.
        QVERIFY(zoom->levels().empty());
    }

    void newWindowsHandOutTheLink() {
        // Selects "index", the first child of the first row, which loads its page.
        form_->TreeView->setCurrentIndex(form_->TreeView->model()->index(0, 0, form_->TreeView->model()->index(0, 0)));
        QVERIFY(showsPage(page("index.html")));
        // target="_blank": the link, not the page shown; a local file is no
        // address a page may hand to the desktop, and status panel 1 says so.
        QVERIFY(clickLink(kSecondLink, page("two.html")));
        QTRY_VERIFY(form_->StatusBar->panelText(1).contains("ローカルファイル"));
        QVERIFY(form_->StatusBar->panelText(1).contains(page("two.html").path()));
        // window.open() naming no address: the page shown, refused the same way.
        QTest::qWait(int(kWindowRequestIntervalMs));
        // The status shows one.html, the link's href, but the script opens a window without an
        // address. The refusal must therefore name index.html, the page shown.
        QVERIFY(clickLink(kThirdLink, page("one.html")));
        QTRY_VERIFY(form_->StatusBar->panelText(1).contains(page("index.html").path()));
        // Neither of the two requests may have reached the desktop.
        QCOMPARE(desktop_.opened, QStringList{});
        QCOMPARE(pane()->LocationURL(), page("index.html"));
        // The reason took the hovered link's place in panel 1: off the link.
        QVERIFY(pointAt(kEmptySpot, QString()));
    }

    void contextMenuOfALink() {
        // Lets the interval since the last window request pass, so that opening the link is not
        // dropped for coming too soon.
        QTest::qWait(int(kWindowRequestIntervalMs));
        QVERIFY(pointAt(kFirstLink, page("one.html").toString()));
        QMenu* menu = contextMenuAt(kFirstLink);
        QVERIFY(menu);
        const QStringList texts = menuTexts(menu);
        QCOMPARE(texts.first(), QString("既定のブラウザーでリンクを開く"));
        QVERIFY2(texts.contains("リンクを新しいウィンドウで開く"), qPrintable(texts.join('|')));
        QVERIFY2(texts.contains("リンクのアドレスをコピー"), qPrintable(texts.join('|')));
        QVERIFY2(!texts.contains("名前を付けてリンク先を保存"), qPrintable(texts.join('|')));
        // Triggers the item directly, which does not close the menu as a click would; hence the
        // close() after it.
        menu->actions().first()->trigger();
        menu->close();
        // A local file only goes out by the open-outside button.
        QCOMPARE(desktop_.opened, QStringList{});
        // The refusal names the file, which also shows that the item took the link's address and
        // not the page's.
        QVERIFY(form_->StatusBar->panelText(1).contains(page("one.html").path()));
    }

    void contextMenuOfThePageSavesAsPdf() {
        QMenu* menu = contextMenuAt(kEmptySpot);
        QVERIFY(menu);
        const QStringList texts = menuTexts(menu);
        for (const char* text : {"戻る", "進む", "再読み込み", "印刷…", "PDF として保存…"})
            QVERIFY2(texts.contains(QString::fromUtf8(text)), qPrintable(texts.join('|')));
        QVERIFY2(!texts.contains("ページのソースを表示"), qPrintable(texts.join('|')));

        const QString pdf = folder_.path("saved/page.pdf");
        // The folder must exist, as the chooser that answers here only returns a path.
        QDir().mkpath(folder_.path("saved"));
        QString suggested;
        // Takes the place of the file dialog, which would block the test. It holds references to
        // this test's locals, so a later test that saves has to set a chooser of its own.
        form_->printer()->setFileChooser([&](QWidget*, const QString& start) {
            suggested = start;
            return pdf;
        });
        // Found by its object name, which does not depend on the language of the menu.
        menu->findChild<QAction*>("SaveAsPdf")->trigger();
        menu->close();
        QCOMPARE(QFileInfo(suggested).fileName(), QString("t.pdf"));  // the page's title
        // The PDF is written after the call returns; the message in the status bar tells when it
        // is done.
        QTRY_COMPARE_WITH_TIMEOUT(form_->StatusBar->panelText(1), "PDF を保存しました: " + pdf, 30000);
        QVERIFY(folder_.read("saved/page.pdf").startsWith("%PDF"));
    }

    void printKeyOpensThePrintDialog() {
        int dialogs = 0;
        // Replaces the real dialog, which would wait for a user. False means cancelled, so nothing
        // is printed.
        form_->printer()->setPrintDialog([&dialogs](QWidget*, QPrinter&) {
            ++dialogs;
            return false;  // cancelled
        });
        form_->TreeView->setFocus();
        press(Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(dialogs, 1);
    }

    void refreshAndAddressKeys() {
        form_->TreeView->setFocus();
        press(Qt::Key_L, Qt::ControlModifier);
        QTRY_VERIFY(form_->URLEdit->isAncestorOf(QApplication::focusWidget()));
        // The whole address is selected, so that typing replaces it.
        QCOMPARE(form_->URLEdit->lineEdit()->selectedText(), form_->URLEdit->currentText());
        // Takes the focus away again; otherwise the check after Alt+D would pass without the key
        // doing anything.
        form_->TreeView->setFocus();
        press(Qt::Key_D, Qt::AltModifier);
        QTRY_VERIFY(form_->URLEdit->isAncestorOf(QApplication::focusWidget()));

        for (const auto& [key, modifiers] : {std::pair{Qt::Key_F5, Qt::NoModifier},
                                             std::pair{Qt::Key_R, Qt::ControlModifier}}) {
            // Cleared for each key, so that each must cause exactly one load of its own.
            started_.clear();
            press(key, modifiers);
            QTRY_COMPARE(started_, QStringList{page("index.html").toString()});
            QVERIFY(showsPage(page("index.html")));
        }

        // Alt+Home: the site's home page.
        QVERIFY(clickLink(kFirstLink, page("one.html")));
        QVERIFY(showsPage(page("one.html")));
        press(Qt::Key_Home, Qt::AltModifier);
        QVERIFY(showsPage(page("index.html")));
    }

    void errorPagesAreJapanese() {
        // This page is never written, so the engine shows its own error page, under the address
        // that was asked for.
        pane()->Navigate(page("missing.html"));
        QVERIFY(QTest::qWaitFor([this] { return pane()->LocationURL() == page("missing.html") && !pane()->Busy(); }, 20000));
        const QString text = RunScript(*pane(), "document.body.innerText").toString();
        // The range covers hiragana and katakana, which the message of an English error page would
        // not contain.
        QVERIFY2(text.contains(QRegularExpression("[\\x{3040}-\\x{30ff}]")), qPrintable(text));
    }

    void scriptAddressesFromASiteAreRefused() {
        // The message ends at the scheme: the script itself is not repeated in the status bar.
        const QString refused = "このアドレスは開けません: javascript:";
        form_->SiteList->setCurrentIndex(form_->SiteList->findText("scripts"));
        // Setting the index in code does not emit activated, which a user's choice would, so it is
        // emitted here.
        emit form_->SiteList->activated(form_->SiteList->currentIndex());
        QVERIFY(Settle(*form_));
        // A page of the site, to see that nothing runs inside it.
        QCOMPARE(form_->TreeView->model()->index(1, 0).data().toString(), QString("plain"));
        form_->TreeView->setCurrentIndex(form_->TreeView->model()->index(1, 0));
        QVERIFY(showsPage(page("one.html")));
        QTRY_COMPARE(pane()->Title(), QString("t"));

        form_->SetBrowserStatus(QString());
        // The first of three ways to reach a script address of the site: the home button, then the
        // entry "run" in row 0, then Alt+Home. The status is emptied before each, so that an
        // earlier refusal cannot pass for the next one.
        QTest::mouseClick(form_->HomeBtn, Qt::LeftButton);
        QCOMPARE(form_->StatusBar->panelText(1), refused);
        form_->SetBrowserStatus(QString());
        form_->TreeView->setCurrentIndex(form_->TreeView->model()->index(0, 0));
        QCOMPARE(form_->StatusBar->panelText(1), refused);
        form_->SetBrowserStatus(QString());
        form_->TreeView->setFocus();
        press(Qt::Key_Home, Qt::AltModifier);
        QCOMPARE(form_->StatusBar->panelText(1), refused);
        // Time for a script that did start to change the title; it would then read "home" or
        // "entry".
        QTest::qWait(500);
        QCOMPARE(RunScript(*pane(), "document.title").toString(), QString("t"));

        // Typed by the user, it runs, as in any browser.
        form_->URLEdit->setFocus();
        form_->URLEdit->setAddressText("javascript:void(document.title='typed')");
        press(Qt::Key_Return);
        QTRY_COMPARE(RunScript(*pane(), "document.title").toString(), QString("typed"));
    }
};

int main(int argc, char** argv) {
    return RunTests<BrowsingTest>(argc, argv);
}

#include "browsing_test.moc"
