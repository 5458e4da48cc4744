// The search field driven by the keyboard, as a user would: Ctrl+K, a few
// letters, Down, Enter shows the entry's page with its site chosen and the
// entry selected in the tree; clearing the field brings the tree back as it
// was; full-text hits open their page, with their site chosen for it; hits
// come from the sites already indexed while the others are being built;
// Escape in the field clears what it holds, and in the empty field still
// ends the program.

#include <QLabel>
#include <QListView>
#include <QScrollBar>
#include <QSemaphore>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "EngineTestSupport.h"
#include "FullTextIndexer.h"
#include "HitListModel.h"
#include "KeywordIndexBuilder.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SearchField.h"
#include "SearchResults.h"
#include "SiteChooser.h"
#include "SiteListProvider.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

// Lets the second site of the catalog be read only when the test says so;
// the window reads the first, the indexes both.
class GatedProvider : public SiteProvider {
public:
    explicit GatedProvider(std::string folder) : real_({std::move(folder)}) {}
    CatalogScan Scan() const override { return real_.Scan(); }
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        if (item.name == "more.lst") {
            gate.acquire();
            gate.release();
        }
        return real_.Load(item);
    }
    mutable QSemaphore gate{0};

private:
    SiteListProvider real_;
};

}  // namespace

class SearchFieldTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;
    std::unique_ptr<TMorvexMainForm> form_;

    QWidget* focused() const { return QApplication::focusWidget(); }
    QUrl page(const QString& name) const { return QUrl::fromLocalFile(folder_.path(name)); }

    // `cache`: the folder of this window's indexes.
    std::unique_ptr<TMorvexMainForm> window(std::shared_ptr<const SiteProvider> provider, bool engine,
                                            const QString& cache) {
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.settingsPath = folder_.settingsPath();
        options.startBrowserEngine = engine;
        options.provider = std::move(provider);
        options.search = SearchPlaces{folder_.path(cache + "/keywords/").toStdString(),
                                      folder_.path(cache + "/fulltext.sqlite").toStdString(), {}};
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        Settle(*form);
        return form;
    }

    QStringList hitTexts() const {
        QStringList texts;
        const HitListModel& model = form_->SearchList->model();
        for (int r = 0; r < model.rowCount(); ++r) texts << model.hit(r).text;
        return texts;
    }

    void activate() {
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

private slots:
    void initTestCase() {
        folder_.write("html.lst", Utf8(SiteText("HTML sample")));
        folder_.write("html/title.html", "<title>title element</title><p>The document's title.</p>");
        folder_.write("more.lst", Utf8(QStringLiteral("More sample|more/index.html|more/\n"
                                                      "Containers\n"
                                                      " push_back=push_back.html\n"
                                                      " pop_back=pop_back.html\n"
                                                      "Other\n"
                                                      " title=other-title.html\n"
                                                      " pop_back=other-pop.html\n")));
        folder_.write("more/push_back.html",
                      "<title>push_back</title><h1>push_back</h1><p>Appends the given element to the end.</p>");
        folder_.write("more/pop_back.html", "<title>pop_back</title><p>Removes the last element.</p>");
    }

    void typingShowsHitsAndEnterOpensTheEntry() {
        CapturedFailures failures;
        form_ = window(std::make_shared<SiteListProvider>(std::vector<std::string>{folder_.programDir()}),
                       true, "cache");
        QTRY_VERIFY_WITH_TIMEOUT(form_->search().keywords().Total() == 2 &&
                                     !form_->search().keywords().Building(), 20000);
        QCOMPARE(form_->SiteList->currentIndex(), 0);
        activate();

        QTest::keyClick(focused(), Qt::Key_K, Qt::ControlModifier);
        QTRY_COMPARE(focused(), form_->SearchEdit);
        QTest::keyClicks(form_->SearchEdit, "pushb");
        QVERIFY(form_->SearchList->isVisible());
        QVERIFY(!form_->TreeView->isVisible());
        // Matched away from the window's thread: the answer comes in a moment.
        QTRY_COMPARE(hitTexts().value(0), QString("push_back"));
        QCOMPARE(form_->SearchList->model().hit(0).detail, QString("More sample"));

        QTest::keyClick(form_->SearchEdit, Qt::Key_Down);
        QCOMPARE(form_->SearchList->currentRow(), 0);
        QTest::keyClick(form_->SearchEdit, Qt::Key_Return);
        Settle(*form_);
        QCOMPARE(form_->SiteList->currentIndex(), 1);  // the hit's site, chosen for it
        QCOMPARE(form_->TreeView->currentIndex().data().toString(), QString("push_back"));
        QTRY_COMPARE_WITH_TIMEOUT(form_->WebBrowser->LocationURL(), page("more/push_back.html"), 20000);
        QCOMPARE(focused(), form_->SearchEdit);

        // Cleared, the tree is back with the entry selected.
        form_->SearchEdit->clear();
        QVERIFY(form_->TreeView->isVisible());
        QVERIFY(!form_->SearchList->isVisible());
        QCOMPARE(form_->TreeView->currentIndex().data().toString(), QString("push_back"));
        QVERIFY(failures.texts.isEmpty());
    }

    void ambiguousNamesShowWhereTheyAre() {
        QVERIFY(form_);
        const HitListModel& model = form_->SearchList->model();
        form_->SearchEdit->setText("title");
        QTRY_COMPARE(hitTexts().mid(0, 2), QStringList({"title", "title"}));
        // The current site's first; one of a site is told apart by its site.
        QCOMPARE(model.hit(0).detail, QString("More sample"));
        QCOMPARE(model.hit(1).detail, QString("HTML sample"));
        // Twice in one site: where in the site each one is.
        form_->SearchEdit->setText("pop_back");
        QTRY_COMPARE(hitTexts().mid(0, 2), QStringList({"pop_back", "pop_back"}));
        QCOMPARE(model.hit(0).detail, QString("More sample › Containers"));
        QCOMPARE(model.hit(1).detail, QString("More sample › Other"));
        form_->SearchEdit->setText("site:html title");
        QTRY_VERIFY(form_->search().keywordsAnswered());
        QCOMPARE(hitTexts().value(0), QString("title"));
        QCOMPARE(form_->SearchList->model().keywordCount(), 1);
        form_->SearchEdit->clear();
    }

    void fullTextHitOpensItsPage() {
        QVERIFY(form_);
        QVERIFY(form_->search().fullText().WaitForDone(20000));
        form_->SearchEdit->setFocus();
        QTest::keyClicks(form_->SearchEdit, "appends");
        const HitListModel& model = form_->SearchList->model();
        QTRY_VERIFY_WITH_TIMEOUT(model.pageCount() == 1, 10000);
        QCOMPARE(model.keywordCount(), 0);
        QCOMPARE(model.hit(0).text, QString("本文"));
        QCOMPARE(model.hit(1).text, QString("push_back"));
        QCOMPARE(model.hit(1).detail, QString("More sample"));
        QVERIFY(model.hit(1).snippet.contains("Appends", Qt::CaseInsensitive));
        form_->WebBrowser->Navigate(page("html/title.html"));
        QTRY_COMPARE_WITH_TIMEOUT(form_->WebBrowser->LocationURL(), page("html/title.html"), 20000);
        QTest::keyClick(form_->SearchEdit, Qt::Key_Down);  // past the heading
        QCOMPARE(form_->SearchList->currentRow(), 1);
        QSignalSpy found(EngineView(*form_->WebBrowser)->page(), &QWebEnginePage::findTextFinished);
        QTest::keyClick(form_->SearchEdit, Qt::Key_Enter);
        QTRY_COMPARE_WITH_TIMEOUT(form_->WebBrowser->LocationURL(), page("more/push_back.html"), 20000);
        // The match is highlighted in the page.
        QVERIFY(found.count() > 0 || found.wait(20000));
        QCOMPARE(found.first().first().value<QWebEngineFindTextResult>().numberOfMatches(), 1);
        form_->SearchEdit->clear();
    }

    // A full-text hit into another site chooses that site, as an entry's
    // hit does: the chooser, panel 0 and the outline tell where the page is.
    void fullTextHitSwitchesToItsSite() {
        QVERIFY(form_);
        form_->SiteList->setCurrentIndex(0);
        emit form_->SiteList->activated(0);
        QVERIFY(Settle(*form_));
        QCOMPARE(form_->StatusBar->panelText(0), QString("HTML sample"));
        form_->WebBrowser->Navigate(page("html/title.html"));
        QTRY_COMPARE_WITH_TIMEOUT(form_->WebBrowser->LocationURL(), page("html/title.html"), 20000);
        form_->SearchEdit->setFocus();
        QTest::keyClicks(form_->SearchEdit, "appends");
        QTRY_VERIFY_WITH_TIMEOUT(form_->SearchList->model().pageCount() == 1, 10000);
        QTest::keyClick(form_->SearchEdit, Qt::Key_Down);
        QTest::keyClick(form_->SearchEdit, Qt::Key_Enter);
        QVERIFY(Settle(*form_));
        QCOMPARE(form_->SiteList->currentIndex(), 1);
        QCOMPARE(form_->StatusBar->panelText(0), QString("More sample"));
        QTRY_COMPARE_WITH_TIMEOUT(form_->WebBrowser->LocationURL(), page("more/push_back.html"), 20000);
        form_->SearchEdit->clear();
        QTRY_COMPARE(form_->TreeView->currentIndex().data().toString(), QString("push_back"));
    }

    void clearingKeepsTheTreeAsItWas() {
        QVERIFY(form_);
        const QSize size = form_->size();
        form_->resize(size.width(), form_->design()(120));  // a tree that scrolls
        OutlineTreeView* tree = form_->TreeView;
        tree->expandAll();
        const QModelIndex chosen = tree->model()->index(1, 0, tree->model()->index(0, 0));
        tree->setCurrentIndex(chosen);
        tree->scrollToBottom();
        const int scrolled = tree->verticalScrollBar()->value();
        QVERIFY(scrolled > 0);
        tree->setFocus();
        QTRY_COMPARE(focused(), tree);
        QTest::keyClick(tree, Qt::Key_F6);
        QTRY_COMPARE(focused(), form_->SearchEdit);
        QTest::keyClicks(form_->SearchEdit, "zzz");
        QVERIFY(!form_->TreeView->isVisible());
        // Once the full-text answer is in too.
        QTRY_COMPARE(form_->SearchList->footer()->text(), QString("見つかりません"));
        QTest::keyClick(form_->SearchEdit, Qt::Key_Return);  // nothing to open
        form_->SearchEdit->clear();
        QVERIFY(tree->isVisible());
        QCOMPARE(tree->currentIndex(), chosen);
        QCOMPARE(tree->verticalScrollBar()->value(), scrolled);
        form_->resize(size);
    }

    void f6SelectsWhatWasTyped() {
        QVERIFY(form_);
        form_->SearchEdit->setText("title");
        form_->SearchEdit->deselect();
        form_->URLEdit->setFocus();
        QTRY_VERIFY(focused() != form_->SearchEdit);
        QTest::keyClick(focused(), Qt::Key_F6);
        QTRY_COMPARE(focused(), form_->SearchEdit);
        QCOMPARE(form_->SearchEdit->selectedText(), QString("title"));
        form_->SearchEdit->clear();
    }

    // Escape with text in the field clears it and gives the outline back;
    // the program goes on, the focus stays in the field.
    void escapeClearsTheFieldFirst() {
        QVERIFY(form_);
        form_->SearchEdit->setFocus();
        QTRY_COMPARE(focused(), form_->SearchEdit);
        QTest::keyClicks(form_->SearchEdit, "title");
        QVERIFY(!form_->TreeView->isVisible());
        constexpr int kGoesOn = 7;
        const int code = RunLoop([this] { QTest::keyClick(form_->SearchEdit, Qt::Key_Escape); }, kGoesOn, 500);
        QCOMPARE(code, kGoesOn);
        QCOMPARE(form_->SearchEdit->text(), QString());
        QVERIFY(form_->TreeView->isVisible());
        QVERIFY(!form_->SearchList->isVisible());
        QCOMPARE(focused(), form_->SearchEdit);
    }

    void escapeInTheFieldEnds() {
        QVERIFY(form_);
        form_->SearchEdit->setFocus();
        QTRY_COMPARE(focused(), form_->SearchEdit);
        const int code = RunLoop([this] { QTest::keyClick(form_->SearchEdit, Qt::Key_Escape); });
        QCOMPARE(code, 0);
        form_.reset();
    }

    void hitsComeFromWhatIsIndexedWhileTheRestIsBuilt() {
        auto provider = std::make_shared<GatedProvider>(folder_.programDir());
        // However the test ends, the indexers are not left waiting.
        const auto open = qScopeGuard([provider] { provider->gate.release(); });
        form_ = window(provider, false, "gated-cache");
        QTRY_COMPARE_WITH_TIMEOUT(form_->search().keywords().Done(), 1, 10000);
        form_->SearchEdit->setText("title");
        QTRY_VERIFY(form_->search().keywordsAnswered());
        QCOMPARE(hitTexts(), QStringList({"title"}));  // html.lst only, so far
        QCOMPARE(form_->SearchList->footer()->text(), QString("索引を作成中… 1/2"));
        provider->gate.release();
        QTRY_COMPARE_WITH_TIMEOUT(hitTexts().mid(0, 2), QStringList({"title", "title"}), 10000);
        QVERIFY(!form_->search().keywords().Building());
        QVERIFY(form_->SearchList->footer()->text() != QString("索引を作成中… 1/2"));
        form_.reset();
    }
};

int main(int argc, char** argv) {
    return RunTests<SearchFieldTest>(argc, argv);
}

#include "searchField_test.moc"
