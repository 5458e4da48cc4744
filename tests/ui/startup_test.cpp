// The window's start-up against program folders written for each test: the
// site named by argument 1, the entry named by argument 2, an empty catalog,
// site lists in UTF-8 and in Shift-JIS, and the settings restored and saved
// through the real window.

#include <QScreen>
#include <QToolButton>

#include "AddressBox.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SiteChooser.h"
#include "TextCodec.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

// Starts a fresh window in each case over a program folder of its own, so no site list or settings
// file passes from one case to another. The files are written first, then folder.window() runs the
// start-up with the given arguments, and the case reads the result from the site chooser, the
// tree, the status bar and the window's geometry. Settings are written back when the window is
// destroyed, so the saving case resets the form before reading the file. Only the empty catalog
// gets its sites after the start.
class StartupTest : public QObject {
    Q_OBJECT

private:
    // Three sites; the catalog lists them by upper-cased name: a, B, c.
    static void writeThreeSites(const ProgramFolder& folder) {
        folder.write("a.lst", Utf8(SiteText("エー")));
        // Upper case on purpose: in plain byte order "B" would come before "a", so index 1 holds
        // only if case is ignored in the sorting.
        folder.write("B.LST", Utf8(SiteText("ビー")));
        // The one site in Shift-JIS, so each case using the three sites meets both encodings in
        // one catalog.
        folder.write("c.lst", ShiftJis(SiteText("シー")));
    }

    // Flattens the tree from the top down, each label followed by those below it, so two trees can
    // be compared as lists. The recursion ends where a node has no rows.
    static QStringList labels(const QAbstractItemModel* model, const QModelIndex& parent = {}) {
        QStringList all;
        for (int row = 0; row < model->rowCount(parent); ++row) {
            const QModelIndex index = model->index(row, 0, parent);
            all << index.data().toString() << labels(model, index);
        }
        return all;
    }

private slots:
    void siteChosenByArgument1_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::newRow("none") << "" << 0 << "エー";
        QTest::newRow("without extension, other case") << "b" << 1 << "ビー";
        QTest::newRow("with extension") << "C.lst" << 2 << "シー";
        // An extension that is given is not exchanged for .lst: "b.txt" finds no site although "b"
        // does, and the window falls back to the first one.
        QTest::newRow("another extension") << "b.txt" << 0 << "エー";
        // The dot counts as an extension too, if an empty one, so "b." does not become B.LST.
        QTest::newRow("ends in a dot") << "b." << 0 << "エー";
        QTest::newRow("unknown") << "zzz" << 0 << "エー";
    }

    void siteChosenByArgument1() {
        QFETCH(QString, argument);
        QFETCH(int, index);
        QFETCH(QString, caption);
        ProgramFolder folder;
        writeThreeSites(folder);
        CapturedFailures failures;
        auto form = folder.window({argument.toStdString(), {}});
        // An argument that matches nothing is not an error: the first site is taken without a
        // message.
        QVERIFY(failures.texts.isEmpty());
        QVERIFY(form->isVisible());
        QCOMPARE(form->SiteList->count(), 3);
        QCOMPARE(form->SiteList->currentIndex(), index);
        QCOMPARE(form->SiteList->currentText(), caption);
        QCOMPARE(form->StatusBar->panelText(0), caption);
        QCOMPARE(form->TreeView->model()->rowCount(), 2);
        QVERIFY(!form->TreeView->currentIndex().isValid());  // no entry without argument 2
    }

    void entryChosenByArgument2() {
        ProgramFolder folder;
        writeThreeSites(folder);
        // The entry is written "h1" in the list and "H1" here, so the name is found whatever its
        // case.
        auto form = folder.window({"b", "H1"});
        OutlineTreeView* tree = form->TreeView;
        const QModelIndex current = tree->currentIndex();
        QCOMPARE(current.data().toString(), QString("h1"));
        // Current and selected are separate states in a Qt view, and a row may be one without the
        // other.
        QVERIFY(tree->selectionModel()->isSelected(current));
        // The entry lies two levels deep, and both levels above it must be open or the chosen row
        // would not be visible.
        QVERIFY(tree->isExpanded(current.parent()));
        QVERIFY(tree->isExpanded(current.parent().parent()));
        QCOMPARE(form->outlineModel().nodeAt(current), NodeId(5));
        // The site's base address is relative; joined with the page's name it must resolve against
        // the program folder and not the current directory.
        QCOMPARE(
            AddressToUrl(form->controller().CurrentSite().BaseURL + "h1.html", form->programDir()),
            QUrl::fromLocalFile(folder.path("html/h1.html")));
    }

    void argument2NamingACategoryOrNothingSelectsNothing() {
        ProgramFolder folder;
        writeThreeSites(folder);
        // The first is a category's label, the second is in no site; in both cases the tree must
        // be left without a current row.
        for (const char* entry : {"要素", "nothing"}) {
            auto form = folder.window({"a", entry});
            QVERIFY(!form->TreeView->currentIndex().isValid());
        }
    }

    void emptyCatalogIsReportedOnceAndTheWindowWorks() {
        ProgramFolder folder;
        CapturedFailures failures;
        // Arguments are given though there is no site to apply them to, and that must not add a
        // second message.
        auto form = folder.window({"a", "title"});
        QCOMPARE(failures.texts, QStringList{"リストのインデックスが範囲を超えています (-1)"});
        QVERIFY(form->isVisible());
        QCOMPARE(form->SiteList->count(), 0);
        QCOMPARE(form->SiteList->currentIndex(), -1);
        QCOMPARE(form->TreeView->model()->rowCount(), 0);
        QCOMPARE(form->StatusBar->panelText(0), QString());
        // The layout must have been carried out in spite of the reported failure, which the
        // address box shows by filling its panel.
        QCOMPARE(form->URLEdit->geometry().width(), form->Panel1->width());
        // Site lists put there later are found by the refresh button.
        writeThreeSites(folder);
        QTest::mouseClick(form->UpdateSiteList, Qt::LeftButton);
        QVERIFY(Settle(*form));
        // Still the single message of the start: the refresh reports nothing new.
        QCOMPARE(failures.texts.size(), 1);
        QCOMPARE(form->SiteList->count(), 3);
        QCOMPARE(form->SiteList->currentIndex(), 0);
        QCOMPARE(form->StatusBar->panelText(0), QString("エー"));
        QCOMPARE(form->TreeView->model()->rowCount(), 2);
    }

    void shiftJisAndUtf8SiteListsLookTheSame() {
        ProgramFolder folder;
        const QString text = SiteText("同じサイト");
        folder.write("sjis.lst", ShiftJis(text));
        folder.write("utf8.lst", Utf8(text));
        // "sjis" sorts before "utf8", so the Shift-JIS list is row 0 and the UTF-8 one row 1.
        auto form = folder.window({"sjis", {}});
        QCOMPARE(form->SiteList->itemText(0), form->SiteList->itemText(1));
        // Being equal is not enough, as both captions could be wrong in the same way.
        QCOMPARE(form->SiteList->itemText(0), QString("同じサイト"));
        // Taken before the other site is chosen, because the tree's model then holds that site
        // instead.
        const QStringList sjisLabels = labels(form->TreeView->model());
        form->SiteList->setCurrentIndex(1);
        emit form->SiteList->activated(1);
        QCOMPARE(form->StatusBar->panelText(0), QString("同じサイト"));
        QCOMPARE(labels(form->TreeView->model()), sjisLabels);
        // Guards against two equal but empty lists, and shows that the Japanese labels were
        // decoded.
        QVERIFY(sjisLabels.contains("見出し"));
    }

    void settingsRestoredAndSaved() {
        ProgramFolder folder;
        writeThreeSites(folder);
        // WindowSize holds top, left, bottom and right. Here 60,70,460,870 gives left 70 and top
        // 60, a width of 870 - 70 = 800 and a height of 460 - 60 = 400. The foreign section must
        // survive the saving.
        folder.write(
            "morvexviewer.ini",
            "[Other]\r\nkept=yes\r\n\r\n[General]\r\nWindowSize=60,70,460,870\r\nStripPos=250\r\n");
        auto form = folder.window();
        QCOMPARE(form->frameGeometry(), QRect(70, 60, 800, 400));
        QCOMPARE(form->leftPaneWidth(), 250);
        QCOMPARE(form->WebPanel->width(), 250);

        form->resize(form->width() + 100, form->height() + 50);
        form->setLeftPaneWidth(120);
        // Noted while the window still exists; the reset in the next line destroys it and thereby
        // writes the file.
        const QRect outer = form->frameGeometry();
        form.reset();
        const QByteArray saved = folder.read("morvexviewer.ini");
        QVERIFY(saved.contains("[Other]\r\nkept=yes\r\n"));
        // The far edges are top plus height and left plus width, because QRect::bottom() and
        // right() are one less. A frame at 70,60 grown to 900 by 450 is saved as 60,70,510,970.
        QVERIFY2(saved.contains(QStringLiteral("WindowSize=%1,%2,%3,%4\r\n")
                                    .arg(outer.top())
                                    .arg(outer.left())
                                    .arg(outer.top() + outer.height())
                                    .arg(outer.left() + outer.width())
                                    .toLatin1()),
                 saved.constData());
        QVERIFY2(saved.contains("StripPos=120\r\n"), saved.constData());
    }

    // Argument 2 as the terminal types it (UTF-8) finds the entry of a
    // Shift-JIS site list, as the program converts it at the start.
    void utf8ArgumentFindsAShiftJisEntry() {
        ProgramFolder folder;
        writeThreeSites(folder);
        StartupArguments arguments{"c", QStringLiteral("目次").toStdString()};
        // The start-up takes the converted bytes beside the UTF-8 text, so they must be filled in
        // before the window is made.
        arguments.entryShiftJis = ShiftJisBytes(QStringLiteral("目次"));
        QCOMPARE(QByteArray::fromStdString(arguments.entryShiftJis), ShiftJis(QStringLiteral("目次")));
        auto form = folder.window(arguments);
        QCOMPARE(form->TreeView->currentIndex().data().toString(), QStringLiteral("目次"));
        // One character without a Shift-JIS form makes the whole result empty, rather than a name
        // with a piece missing.
        QCOMPARE(ShiftJisBytes(QStringLiteral("\U0001F4D6")), std::string());  // no Shift-JIS form
    }

    // A label of ten megabytes is drawn by its start only, while the name
    // itself still finds its entry; an address longer than the engine takes
    // is not loaded, and the status bar says why.
    void hugeNamesAndAddresses() {
        ProgramFolder folder;
        // 10 << 20 is 10,485,760 characters, and the path below has 3,145,728.
        const QByteArray name(10 << 20, 'n');
        const QByteArray path(3 << 20, 'p');
        // The first line gives the site's caption, home and base; "Top" is a category, and the
        // lines indented by one space are its entries, each a name and an address.
        folder.write("a.lst", "A|h|html/\nTop\n " + name + "=page.html\n long=" + path + "\n");
        auto form = folder.window({"a", name.toStdString()});
        const QModelIndex top = form->outlineModel().index(0, 0);
        const QString label = form->outlineModel().index(0, 0, top).data().toString();
        QVERIFY2(label.size() < 5000, qPrintable(QString::number(label.size())));
        QVERIFY(label.endsWith(QStringLiteral("…")));
        // The full name is the key, so shortening the label for drawing must not touch what the
        // lookup uses.
        QCOMPARE(form->controller().Entries().EntryPath(name.toStdString()), "page.html");
        QCOMPARE(form->TreeView->currentIndex(), form->outlineModel().index(0, 0, top));

        // Making the second entry current is what asks for its page, and so brings the refusal to
        // the status bar.
        form->TreeView->setCurrentIndex(form->outlineModel().index(1, 0, top));
        QVERIFY2(form->StatusBar->panelText(1).contains(QStringLiteral("長すぎて開けません")),
                 qPrintable(form->StatusBar->panelText(1)));
    }

    // Saved rectangles that no window can have: bounded to the screen and
    // to a usable size, moved onto the screen, and the pane kept inside the
    // window; the saved edges that make sense stay.
    void impossibleSavedWindowsAreBounded_data() {
        QTest::addColumn<QByteArray>("general");
        QTest::addColumn<QRect>("expected");  // left, top, width, height; -1: any
        QTest::addColumn<int>("pane");
        // The limits come from the screen of the machine that runs the test, so the row "huge" is
        // right for any size.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QTest::newRow("huge") << QByteArray("WindowSize=0,0,100000,100000\r\nStripPos=189\r\n")
                              << QRect(0, 0, screen.width(), screen.height()) << 189;
        // Top equals bottom and left equals right, so both sizes are 0. The corner still makes
        // sense and stays at left 60, top 50; the sizes are only held to the general limits.
        QTest::newRow("zero size") << QByteArray("WindowSize=50,60,50,60\r\n") << QRect(60, 50, -1, -1)
                                   << -1;
        QTest::newRow("negative size") << QByteArray("WindowSize=500,500,0,0\r\n")
                                       << QRect(-1, -1, -1, -1) << -1;
        // The size itself is good: 90000 - 89200 = 800 wide and 90000 - 89600 = 400 high. Only the
        // place is changed, to the corner of the screen.
        QTest::newRow("off every screen")
            << QByteArray("WindowSize=-90000,-90000,-89600,-89200\r\n") << QRect(0, 0, 800, 400) << -1;
        QTest::newRow("pane wider than the window")
            << QByteArray("WindowSize=10,10,410,610\r\nStripPos=100000\r\n") << QRect(10, 10, 600, 400)
            << -2;
        QTest::newRow("negative pane") << QByteArray("StripPos=-40\r\n") << QRect(-1, -1, -1, -1) << 0;
    }

    void impossibleSavedWindowsAreBounded() {
        QFETCH(QByteArray, general);
        QFETCH(QRect, expected);
        QFETCH(int, pane);  // -1: any; -2: the widest the window allows
        ProgramFolder folder;
        writeThreeSites(folder);
        folder.write("morvexviewer.ini", "[General]\r\n" + general);
        auto form = folder.window();
        const QRect got = form->frameGeometry();
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QVERIFY(form->isVisible());
        QVERIFY2(got.width() >= 320 && got.height() >= 200, qPrintable(QString::number(got.width())));
        QVERIFY(got.width() <= screen.width() && got.height() <= screen.height());
        // A piece of 100 by 50 at the top left corner must be on the screen, so that the window
        // can still be seen and taken hold of.
        QVERIFY(screen.contains(QRect(got.topLeft(), QSize(100, 50))));
        // Negative numbers in the expected rectangle mean "not checked", so a row can fix the
        // place without the size.
        if (expected.x() >= 0) QCOMPARE(got.x(), expected.x());
        if (expected.y() >= 0) QCOMPARE(got.y(), expected.y());
        if (expected.width() >= 0) QCOMPARE(got.width(), expected.width());
        if (expected.height() >= 0) QCOMPARE(got.height(), expected.height());
        if (pane >= 0) QCOMPARE(form->leftPaneWidth(), pane);
        // The pane may take the window's width less two lengths that go through design(). If
        // design() leaves them as they are, a window 600 wide allows 600 - 30 - 2 = 568.
        if (pane == -2) QCOMPARE(form->leftPaneWidth(), form->width() - form->design()(30) - form->design()(2));
        QVERIFY(form->leftPaneWidth() >= 0 && form->leftPaneWidth() <= form->width() - 32);
    }
};

int main(int argc, char** argv) {
    return RunTests<StartupTest>(argc, argv);
}

#include "startup_test.moc"
