// The outline as the tree view is given it. A site list nested 30,000 levels
// deep is valid and loads whole, but a tree view given all of it lays it out
// with a stack frame for each expanded level and ends the program when its
// deepest entry is selected; the view gets the outline 100 levels deep at most,
// the deeper nodes listed under their ancestor on the level above, with a
// notice in status panel 1.

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>
#include <cstdio>
#include <string>

#include "EntryTable.h"
#include "Outline.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SiteList.h"
#include "WindowTestSupport.h"

namespace morvex::testing {
namespace {

constexpr int kDeep = 30000;
constexpr int kShownLevels = int(OutlineTree::kShownLevels);

// Line i is indented by i bytes, so the file is 450 MB: written a line at a
// time rather than made in memory first.
bool WriteDeepSite(const QString& path, int levels) {
    std::FILE* file = std::fopen(path.toLocal8Bit().constData(), "wb");
    if (!file) return false;
    bool ok = std::fputs("Deep|index.html|html/\n", file) >= 0;
    const std::string indent(std::size_t(levels), ' ');
    for (int i = 0; ok && i < levels; ++i) {
        ok = std::fwrite(indent.data(), 1, std::size_t(i), file) == std::size_t(i) &&
             std::fprintf(file, "n%d=p%d.html\n", i, i) > 0;
    }
    return std::fclose(file) == 0 && ok;
}

// How many levels above `index` the view shows.
int ShownDepth(QModelIndex index) {
    int depth = 0;
    for (index = index.parent(); index.isValid(); index = index.parent()) ++depth;
    return depth;
}

}  // namespace

class OutlineModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(WriteDeepSite(folder_.path("deep.lst"), kDeep)); }

    void deepestNodeSelectedInATreeView() {
        Outline loaded;
        EntryTable entries;
        LoadOutline(ReadSiteList(folder_.path("deep.lst").toStdString()), loaded, entries);
        QCOMPARE(loaded.size(), std::size_t(kDeep));

        Outline outline;
        OutlineModel model(outline, nullptr);
        outline.setObserver(&model);
        QSignalSpy notices(&model, &OutlineModel::deepLevelsFlattened);
        OutlineTreeView view(nullptr, 19);
        view.setModel(&model);
        view.resize(300, 400);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        outline.TakeFrom(loaded);

        // As the window selects an entry for a search hit, argument 2 or a
        // page the outline follows.
        const NodeId deepest = kDeep - 1;
        const QModelIndex index = model.indexOf(deepest);
        QVERIFY(index.isValid());
        view.scrollTo(index);
        view.setCurrentIndex(index);
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(model.nodeAt(view.currentIndex()), deepest);
        QCOMPARE(ShownDepth(view.currentIndex()), kShownLevels - 1);
        const QRect row = view.visualRect(index);
        QVERIFY(row.height() > 0 && row.top() >= 0 && row.bottom() <= view.viewport()->height());
        QCOMPARE(model.data(index, Qt::DisplayRole).toString(), QStringLiteral("n29999"));

        // Every level expanded at once, and drawn.
        view.expandAll();
        view.viewport()->repaint();
        QCoreApplication::processEvents();
        QCOMPARE(model.rowCount(index.parent()), kDeep - (kShownLevels - 1));
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), OutlineModel::DeepLevelsNotice());
    }

    void modelAgreesWithItselfOnADeepAndBushyOutline() {
        // 150 levels with siblings along the way, for Qt's own model checks.
        std::string text = "Bushy|index.html|html/\n";
        for (int i = 0; i < 150; ++i) {
            text += std::string(std::size_t(i), ' ') + "n" + std::to_string(i) + "\n";
            if (i % 7 == 3) text += std::string(std::size_t(i), '\t') + "s" + std::to_string(i) + "=s.html\n";
        }
        for (int i = 150; i-- > 0;)
            if (i % 11 == 0) text += std::string(std::size_t(i), ' ') + "back" + std::to_string(i) + "\n";
        Outline loaded;
        EntryTable entries;
        LoadOutline(SplitSiteList(text), loaded, entries);

        Outline outline;
        OutlineModel model(outline, nullptr);
        outline.setObserver(&model);
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        outline.TakeFrom(loaded);
        // The tester looks at the first rows only; walk every node as well.
        for (NodeId node = 0; node < outline.size(); ++node) {
            const QModelIndex index = model.indexOf(node);
            QCOMPARE(model.index(index.row(), 0, index.parent()), index);
            QVERIFY(ShownDepth(index) < kShownLevels);
        }
    }

    void argumentTwoSelectsTheDeepestEntryInTheWindow() {
        CapturedFailures failures;
        auto form = folder_.window(StartupArguments{"deep", "N29999"});
        QVERIFY(Settle(*form, 120000));
        form->show();
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();
        QCOMPARE(form->outlineModel().nodeAt(form->TreeView->currentIndex()), NodeId(kDeep - 1));
        QCOMPARE(ShownDepth(form->TreeView->currentIndex()), kShownLevels - 1);
        QCOMPARE(form->StatusBar->panelText(1), OutlineModel::DeepLevelsNotice());
        QVERIFY2(failures.texts.isEmpty(), qPrintable(failures.texts.join('\n')));
    }

private:
    ProgramFolder folder_;
};

}  // namespace morvex::testing

int main(int argc, char** argv) {
    return morvex::testing::RunTests<morvex::testing::OutlineModelTest>(argc, argv);
}

#include "outlineModel_test.moc"
