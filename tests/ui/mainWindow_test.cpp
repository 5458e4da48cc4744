// The main window as laid out: designed places and sizes, what follows a
// resize, the splitter's limits, the outline tree's settings, the buttons, the
// focus cycle, Alt+S and the site chooser's type-ahead. The browser engine
// stays off here; browserWindow_test covers the parts that need it.

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QToolButton>
#include <QToolTip>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "SearchField.h"
#include "SearchResults.h"
#include "PaneSplitter.h"
#include "PanelStatusBar.h"
#include "SiteChooser.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

// Checks the main window against its design, with a fresh program folder and window built by init
// for every test and every data row. Expected places are written in designed units and turned into
// pixels by d(), so the same numbers hold at whatever scale the window runs. The _data tables are
// filled before init runs, when there is no window yet, so they hold plain designed numbers and
// the test bodies scale them. Tests that depend on focus first activate the window, and results
// that arrive through the event loop are waited for with the QTRY macros.
class MainWindowTest : public QObject {
    Q_OBJECT

private:
    // Declared before the window, so that member destruction, which runs in reverse, also takes
    // the window down first.
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<TMorvexMainForm> form_;

    // Needs a live form_, as the scale belongs to the window. The result is in whole pixels, so
    // d(45) + d(22) need not equal d(67); expected values therefore add up the scaled parts in the
    // same way the layout stacks them.
    int d(int designed) const { return form_->design()(designed); }
    // Looks a child up by object name at any depth and gives null when there is none, so callers
    // check the result before using it.
    QWidget* control(const char* name) const {
        return form_->findChild<QWidget*>(QString::fromLatin1(name));
    }
    // Drags the splitter by `dx` with the left button, checking the line
    // that stands for it on the way.
    void dragSplitter(int dx) {
        PaneSplitter* splitter = form_->Splitter;
        const int widthBefore = form_->leftPaneWidth();
        // Both points are in the splitter's own coordinates. The splitter is d(2) wide, so x = 1
        // still hits it, while the end point lies outside and is delivered to the splitter all the
        // same. What counts is the difference, dx.
        const QPoint start(1, 10);
        const QPoint end = start + QPoint(dx, 0);
        QTest::mousePress(splitter, Qt::LeftButton, {}, start);
        QTest::mouseMove(splitter, end);
        QVERIFY(splitter->dragLine() && splitter->dragLine()->isVisible());
        // The line must already stand where the pane's edge will end up, limits included. With a
        // width of 189 and dx = -50 that is 139; a drag to the minimum or below puts it at 0.
        QCOMPARE(
            splitter->dragLine()->x(),
            PaneSplitter::NewPaneWidth(widthBefore, dx, form_->width(), d(30), splitter->width()));
        QCOMPARE(form_->leftPaneWidth(), widthBefore);  // only the line moved so far
        QTest::mouseRelease(splitter, Qt::LeftButton, {}, end);
        QVERIFY(!splitter->dragLine());
    }

private slots:
    // The sites have to be on disk before window() builds the form, as the tests expect a filled
    // chooser and outline from the start. Waiting for exposure lets the first layout finish before
    // any geometry is read.
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        folder_->write("alpha.lst", Utf8(SiteText("alpha")));
        folder_->write("html.lst", Utf8(SiteText("html")));
        // "table" and "text" share their first letter, which the type-ahead test needs to tell a
        // growing prefix from a new one.
        folder_->write("table.lst", Utf8(SiteText("table")));
        folder_->write("text.lst", Utf8(SiteText("text")));
        form_ = folder_->window();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    }

    void cleanup() {
        // The window goes first, while the folder it was opened on still exists.
        form_.reset();
        folder_.reset();
    }

    // Each rectangle is relative to the control's parent, which is why several start at 0,0. The
    // numbers interlock: 189 + 2 + 502 gives the window's 693, 324 + 19 its 343, and 25 + 299 the
    // main panel's 324. Changing one size means changing its neighbours too.
    void controlsAtTheirDesignedPlaces_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("designed");
        QTest::newRow("WebPanel") << "WebPanel" << QRect(0, 0, 189, 324);
        QTest::newRow("Splitter") << "Splitter" << QRect(189, 0, 2, 324);
        QTest::newRow("MainPanel") << "MainPanel" << QRect(191, 0, 502, 324);
        QTest::newRow("StatusBar") << "StatusBar" << QRect(0, 324, 693, 19);
        QTest::newRow("SiteGroup") << "SiteGroup" << QRect(0, 0, 189, 45);
        QTest::newRow("SearchEdit") << "SearchEdit" << QRect(0, 45, 189, 22);
        QTest::newRow("UpdateSiteList") << "UpdateSiteList" << QRect(160, 14, 21, 21);
        QTest::newRow("SiteList") << "SiteList" << QRect(8, 16, 149, 20);
        QTest::newRow("ToolBarPanel") << "ToolBarPanel" << QRect(0, 0, 502, 25);
        QTest::newRow("RefreshBtn") << "RefreshBtn" << QRect(0, 0, 25, 25);
        QTest::newRow("HomeBtn") << "HomeBtn" << QRect(28, 0, 25, 25);
        QTest::newRow("URLBtn") << "URLBtn" << QRect(56, 0, 25, 25);
        QTest::newRow("BackBtn") << "BackBtn" << QRect(84, 0, 25, 25);
        QTest::newRow("ForwardBtn") << "ForwardBtn" << QRect(112, 0, 25, 25);
        QTest::newRow("Panel1") << "Panel1" << QRect(140, 1, 361, 23);
        // The row's label differs from the object name looked up here.
        QTest::newRow("browser") << "WebBrowserPane" << QRect(0, 25, 502, 299);
    }

    void controlsAtTheirDesignedPlaces() {
        QFETCH(QString, name);
        QFETCH(QRect, designed);
        QWidget* widget = form_->findChild<QWidget*>(name);
        QVERIFY(widget);
        // Each of the four numbers is scaled by itself, so a right edge is the scaled left plus
        // the scaled width, not a scaled sum.
        QCOMPARE(widget->geometry(), QRect(d(designed.x()), d(designed.y()), d(designed.width()),
                                           d(designed.height())));
    }

    void windowAndFixedSizes() {
        QCOMPARE(form_->objectName(), QString("MorvexMainForm"));
        QCOMPARE(form_->windowTitle(), QString("MorvexViewer"));
        QCOMPARE(form_->size(), QSize(d(693), d(343)));
        QCOMPARE(form_->StatusBar->panel(0)->width(), d(140));
        // The tree fills what the site chooser and the search field leave.
        QCOMPARE(form_->TreeView->geometry(), QRect(0, d(45) + d(22), d(189), d(324) - d(45) - d(22)));
        // The hit list takes the tree's place once it shows.
        form_->TreeView->hide();
        form_->SearchList->show();
        // Waited for, since the layout gives the list its new place only when the event loop runs.
        // At scale 1 the area is 189 by 324 - 45 - 22 = 257.
        QTRY_COMPARE(form_->SearchList->geometry(), QRect(0, d(45) + d(22), d(189), d(324) - d(45) - d(22)));
        form_->SearchList->hide();
        form_->TreeView->show();
        QCOMPARE(form_->URLEdit->geometry(), QRect(0, 0, form_->Panel1->width(), d(20)));
        // A design font 12 pixels high gives scale 1, one 18 pixels high gives 1.5.
        QCOMPARE(form_->design().scale(), QFontMetrics(DesignFont()).height() / 12.0);
    }

    void narrowerWindowShrinksOnlyTheRightPane() {
        // These sizes are real pixels and are not scaled; only the fixed parts subtracted from
        // them are. At scale 1 the 400 by 260 window leaves the main panel 400 - 191 = 209 wide
        // and 260 - 19 = 241 high.
        for (const QSize size : {QSize(400, 260), QSize(1000, 600)}) {
            form_->resize(size);
            QCOMPARE(form_->WebPanel->geometry(), QRect(0, 0, d(189), size.height() - d(19)));
            QCOMPARE(form_->MainPanel->geometry(),
                     QRect(d(191), 0, size.width() - d(191), size.height() - d(19)));
            QCOMPARE(form_->StatusBar->geometry(),
                     QRect(0, size.height() - d(19), size.width(), d(19)));
            QCOMPARE(form_->TreeView->height(), size.height() - d(19) - d(45) - d(22));
            // The address box keeps its left edge, reaches the bevel, and
            // shows its drop-down button at its right end.
            const QRect panel = form_->Panel1->geometry();
            QCOMPARE(panel.left(), d(140));
            // QRect::right() is left + width - 1, so this leaves one pixel free at the edge: in
            // the design, 140 + 361 - 1 = 500 = 502 - 2.
            QCOMPARE(panel.right(), form_->ToolBarPanel->width() - 2);
            QCOMPARE(form_->URLEdit->width(), panel.width());
            QCOMPARE(form_->RefreshBtn->pos(), QPoint(0, 0));
            QCOMPARE(form_->URLBtn->pos(), QPoint(d(56), 0));
            QCOMPARE(form_->ForwardBtn->pos(), QPoint(d(112), 0));
        }
    }

    // The chooser stretches while the button moves. At scale 1 the chooser's right() is 156, a
    // margin of 33, so at width 300 it must reach 267 with its left edge still at 8. The button's
    // right() goes from 180 to 291 with its width unchanged. The 300 is in real pixels.
    void widerPaneCarriesTheSiteControls() {
        const QRect chooser = form_->SiteList->geometry();
        const QRect button = form_->UpdateSiteList->geometry();
        const int rightMargin = d(189) - chooser.right();
        const int buttonMargin = d(189) - button.right();
        form_->setLeftPaneWidth(300);
        QCOMPARE(form_->SiteGroup->width(), 300);
        QCOMPARE(form_->TreeView->width(), 300);
        QCOMPARE(form_->SiteList->x(), chooser.x());
        QCOMPARE(300 - form_->SiteList->geometry().right(), rightMargin);
        QCOMPARE(300 - form_->UpdateSiteList->geometry().right(), buttonMargin);
        QCOMPARE(form_->UpdateSiteList->width(), button.width());
        QCOMPARE(form_->Splitter->x(), 300);
    }

    // Drags are written as target minus the starting width of 189: 31 - 189 = -158 leads to 31,
    // while one pixel further reaches the minimum of 30 and yields 0, not 30. On the other side
    // the largest width is 693 - 30 - 2 = 661, and the last row, one less, must come through
    // unclamped at 660.
    void splitterRule_data() {
        QTest::addColumn<int>("dragged");
        QTest::addColumn<int>("expected");
        QTest::newRow("to 31 stays open") << 31 - 189 << 31;
        QTest::newRow("to 30 closes") << 30 - 189 << 0;
        QTest::newRow("past the edge closes") << -400 << 0;
        QTest::newRow("right pane keeps 30") << 1000 << 693 - 30 - 2;
        QTest::newRow("just short of that") << 693 - 32 - 1 - 189 << 693 - 32 - 1;
    }

    void splitterRule() {
        QFETCH(int, dragged);
        QFETCH(int, expected);
        // The rule is a static function of plain numbers, so it is tested without d() and gives
        // the same results at any scale.
        QCOMPARE(PaneSplitter::NewPaneWidth(189, dragged, 693, 30, 2), expected);
    }

    void draggingTheSplitter() {
        const int start = form_->leftPaneWidth();
        dragSplitter(-50);
        QCOMPARE(form_->leftPaneWidth(), start - 50);
        // Starts from the width the last drag left. At scale 1 that is 139, so the drag is -139 +
        // 30 = -109 and ends exactly on 30, the largest width that still closes.
        dragSplitter(-(start - 50) + d(30));  // to the minimum: closes
        QCOMPARE(form_->leftPaneWidth(), 0);
        QCOMPARE(form_->Splitter->x(), 0);
        dragSplitter(120);  // and open again from the edge
        QCOMPARE(form_->leftPaneWidth(), 120);
        dragSplitter(5000);
        // The limit uses the window's actual width, like the rule itself.
        QCOMPARE(form_->leftPaneWidth(), form_->width() - d(30) - d(2));
    }

    void outlineTreeSettings() {
        OutlineTreeView* tree = form_->TreeView;
        QCOMPARE(tree->indentation(), d(19));
        QVERIFY(tree->isHeaderHidden());
        QVERIFY(tree->rootIsDecorated());
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(!tree->isSortingEnabled());
        // The selected entry keeps its colour when the focus is elsewhere, so the reader's place
        // in the outline stays visible.
        QCOMPARE(tree->palette().color(QPalette::Inactive, QPalette::Highlight),
                 tree->palette().color(QPalette::Active, QPalette::Highlight));
        // Entries and categories alike: no picture, not editable, in file order.
        const QAbstractItemModel* model = tree->model();
        QCOMPARE(model->rowCount(), 2);
        QCOMPARE(model->index(0, 0).data().toString(), QString("概要"));
        QCOMPARE(model->index(1, 0).data().toString(), QString("要素"));
        const QModelIndex title = model->index(1, 0, model->index(0, 0));
        QCOMPARE(title.data().toString(), QString("title"));
        for (const QModelIndex& index : {model->index(0, 0), title}) {
            QVERIFY(!index.data(Qt::DecorationRole).isValid());
            QVERIFY(!(index.flags() & Qt::ItemIsEditable));
        }
    }

    void cutOffLabelShowsWhole() {
        OutlineTreeView* tree = form_->TreeView;
        // An entry inside a collapsed branch has no visual rectangle, so without this there would
        // be no point to aim the tooltip at.
        tree->expandAll();
        // The path is second category, its first entry, then that entry's first two children, one
        // with a short label and one too long for the pane. It depends on the outline that
        // SiteText writes.
        const QModelIndex headings = tree->model()->index(0, 0, tree->model()->index(1, 0));
        const QModelIndex shortLabel = tree->model()->index(0, 0, headings);
        const QModelIndex longLabel = tree->model()->index(1, 0, headings);
        QVERIFY(!tree->isLabelCutOff(shortLabel));
        QVERIFY(tree->isLabelCutOff(longLabel));
        const QPoint at = tree->visualRect(longLabel).center();
        // Sent straight to the viewport in place of a resting mouse, which avoids the hover delay.
        // The event takes the point twice, in viewport and in screen coordinates.
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), longLabel.data().toString());
        // The tooltip belongs to the application, not to this window, so it is put away before the
        // next test.
        QToolTip::hideText();
    }

    void buttons_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hint");
        QTest::newRow("UpdateSiteList") << "UpdateSiteList"
                                        << "サイトリストを更新します。";
        QTest::newRow("RefreshBtn") << "RefreshBtn"
                                    << "ページを再読込します。\nページ読み込み中なら、中止します。";
        QTest::newRow("HomeBtn") << "HomeBtn"
                                 << "このサイトのトップページに移動します。";
        QTest::newRow("URLBtn") << "URLBtn"
                                << "このページをブラウザで開きなおします。";
        QTest::newRow("BackBtn") << "BackBtn"
                                 << "前のページに戻ります。";
        QTest::newRow("ForwardBtn") << "ForwardBtn"
                                    << "次のページに進みます。";
    }

    void buttons() {
        QFETCH(QString, name);
        QFETCH(QString, hint);
        auto* button = form_->findChild<QToolButton*>(name);
        QVERIFY(button);
        QCOMPARE(button->toolTip(), hint);
        QVERIFY(button->autoRaise());
        // Clicking a button leaves the focus where it was, and Tab passes the buttons by, which
        // the order in tabCyclesWithoutTheBrowser counts on.
        QCOMPARE(button->focusPolicy(), Qt::NoFocus);
        QVERIFY(button->text().isEmpty());
        QCOMPARE(button->iconSize(), QSize(16, 16));
        QVERIFY(!button->icon().pixmap(16, 16).toImage().isNull());
    }

    void historyButtonsWaitForAHistory() {
        // Without the engine there is nowhere to go; the keys do nothing either.
        QVERIFY(!form_->BackBtn->isEnabled());
        QVERIFY(!form_->ForwardBtn->isEnabled());
        QTest::keyClick(form_->TreeView, Qt::Key_Left, Qt::AltModifier);
        QVERIFY(form_->isVisible());
    }

    void findBarTakesRoomOnlyWhileOpen() {
        const QRect browser = form_->WebBrowser->geometry();
        QWidget* bar = control("FindBar");
        QVERIFY(bar && bar->isHidden());
        // Key presses reach shortcuts and focusWidget() is set only while the window is active.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        QTest::keyClick(form_->TreeView, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        // The bar takes its height from the bottom of the browser. At scale 1 the browser shrinks
        // from 299 to 274, and the bar starts at 323 + 1 - 25 = 299, ending where the browser used
        // to end. Once this wait succeeds, the layout has placed the bar as well.
        QTRY_COMPARE(form_->WebBrowser->geometry(), browser.adjusted(0, 0, 0, -d(25)));
        QCOMPARE(bar->geometry(), QRect(0, browser.bottom() + 1 - d(25), browser.width(), d(25)));
        QVERIFY(bar->isAncestorOf(QApplication::focusWidget()));
        QTest::mouseClick(bar->findChild<QWidget*>("FindClose"), Qt::LeftButton);
        QVERIFY(bar->isHidden());
        QTRY_COMPARE(form_->WebBrowser->geometry(), browser);
    }

    void fonts() {
        QCOMPARE(form_->TreeView->font().family(), DesignFont().family());
        // The ampersand makes S the group's access key, which altSGoesToTheSiteChooser uses.
        QCOMPARE(form_->SiteGroup->title(), QString("サイト選択(&S)"));
        QCOMPARE(form_->StatusBar->font().family(),
                 QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
    }

    void tabCyclesWithoutTheBrowser() {
        // Without the engine the browser has nothing to focus and is passed over.
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // The tree has the focus at the start, so the cycle below begins with the control after it
        // and must end on the tree again.
        QTRY_COMPARE(QApplication::focusWidget(), form_->TreeView);
        const QList<QWidget*> cycle = {form_->SiteList, form_->SearchEdit, form_->URLEdit,
                                       form_->TreeView};
        for (QWidget* next : cycle) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            // A compound control may hand the focus to a child widget inside it, so either counts
            // as having arrived.
            QVERIFY(next == QApplication::focusWidget() ||
                    next->isAncestorOf(QApplication::focusWidget()));
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        QVERIFY(form_->URLEdit->isAncestorOf(QApplication::focusWidget()) ||
                QApplication::focusWidget() == form_->URLEdit);
    }

    void altSGoesToTheSiteChooser() {
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        // Starts away from the chooser, so that the shortcut has to move the focus.
        form_->URLEdit->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::AltModifier);
        QTRY_COMPARE(QApplication::focusWidget(), form_->SiteList);
    }

    void typeAheadInTheSiteChooser() {
        SiteChooser* chooser = form_->SiteList;
        QCOMPARE(chooser->currentText(), QString("alpha"));
        QTest::keyClick(chooser, Qt::Key_H);
        QCOMPARE(chooser->currentText(), QString("html"));
        QTRY_COMPARE(form_->StatusBar->panelText(0), QString("html"));  // the site was selected
        // Outlasts the pause after which the chooser forgets what was typed. Without it the T
        // would extend the H to "ht", which still matches html, and the selection would not move.
        QTest::qWait(600);
        QTest::keyClick(chooser, Qt::Key_T);  // a new prefix, not "ht"
        QCOMPARE(chooser->currentText(), QString("table"));
        // Typed without a pause, so the prefix grows from "t" to "te" and "tex". Only "text"
        // matches that; taken as separate letters, E and X would match no site.
        QTest::keyClick(chooser, Qt::Key_E);
        QTest::keyClick(chooser, Qt::Key_X);
        QCOMPARE(chooser->currentText(), QString("text"));
        QTRY_COMPARE(form_->StatusBar->panelText(0), QString("text"));
    }
};

int main(int argc, char** argv) {
    return RunTests<MainWindowTest>(argc, argv);
}

#include "mainWindow_test.moc"
