// The window in step with what it shows, through the real window and its
// engine: a book read with links left out shows the page asked for and says so
// in status panel 1 (once, and in the log), never in the error box; the
// window's title names the page; the outline, focused before its site has
// been read, makes its first node current when the site arrives, so that
// Down, Right, Down opens the worked example's bold2.htm.

#include <QLoggingCategory>
#include <QSemaphore>

#include "BookProvider.h"
#include "BrowserPane.h"
#include "Errors.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SiteBuilder.h"
#include "SiteChooser.h"
#include "SiteListProvider.h"
#include "StartPage.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

// A book read whole but for a link that leads outside its folder, as
// Debian's Python book has one, beside the folder's site lists.
class BookWithALinkLeftOut : public SiteProvider {
public:
    explicit BookWithALinkLeftOut(std::string folder) : folder_(folder), lists_({std::move(folder)}) {}
    CatalogScan Scan() const override {
        CatalogScan scan = lists_.Scan();
        scan.items.insert(scan.items.begin(), {"python3.11.devhelp2", folder_ + "book/python3.11.devhelp2",
                                               folder_ + "book/", "Python", "python3.11"});
        return scan;
    }
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        if (item.stem.empty()) return lists_.Load(item);
        auto content = std::make_unique<SiteContent>();
        content->hasHeaderLine = false;
        content->caption = "Python";
        content->baseUrl = "file://" + item.folder;
        content->homeUrl = content->baseUrl + "index.html";
        SiteBuilder builder;
        builder.AddEntry(kNoNode, "What's new", "whatsnew.html");
        builder.AddEntry(kNoNode, "Tutorial", "tutorial/index.html");
        builder.Finish(content->outline, content->entries);
        content->outlineFailure = std::make_exception_ptr(EMorvexError(
            "本 ", item.path, " のリンクのうち 1 個は本のフォルダーの外を指しているため、目次から除きました"));
        return content;
    }

private:
    std::string folder_;
    SiteListProvider lists_;
};

// Reads its sites only once the test opens the gate.
class GatedSites : public SiteProvider {
public:
    explicit GatedSites(std::string folder) : real_({std::move(folder)}) {}
    CatalogScan Scan() const override { return real_.Scan(); }
    std::unique_ptr<SiteContent> Load(const CatalogItem& item) const override {
        gate.acquire();
        gate.release();
        return real_.Load(item);
    }
    mutable QSemaphore gate{0};

private:
    SiteListProvider real_;
};

// The messages of one logging category while it lives, its info ones on.
class CapturedLog {
public:
    explicit CapturedLog(const char* category) {
        QLoggingCategory::setFilterRules(QStringLiteral("%1.info=true").arg(QLatin1String(category)));
        category_ = category;
        captured_ = this;
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext& context, const QString& text) {
            if (captured_ && context.category && QByteArray(context.category) == captured_->category_)
                captured_->lines << text;
        });
    }
    ~CapturedLog() {
        qInstallMessageHandler(previous_);
        captured_ = nullptr;
        QLoggingCategory::setFilterRules({});
    }
    QStringList lines;

private:
    static inline CapturedLog* captured_ = nullptr;
    QByteArray category_;
    QtMessageHandler previous_;
};

}  // namespace

class WindowInStepTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;

    std::unique_ptr<TMorvexMainForm> window(std::shared_ptr<const SiteProvider> provider, StartupArguments arguments,
                                            bool settle = true) {
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.arguments = std::move(arguments);
        options.settingsPath = folder_.settingsPath();
        options.provider = std::move(provider);
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        if (settle) Settle(*form);
        return form;
    }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder_.path(name)); }
    static void activate(QWidget* window) {
        QApplication::setActiveWindow(window);
        QVERIFY(QTest::qWaitForWindowActive(window));
    }

private slots:
    void initTestCase() {
        folder_.write("html.lst", Utf8(SiteText("HTML sample")));
        folder_.write("html/title.html", "<html><head><title>The title element</title></head><p>t</p></html>");
        folder_.write("html/h1.html", "<p>no title here</p>");
        folder_.write("book/tutorial/index.html", "<title>The Python Tutorial</title><p>Tutorial</p>");
        folder_.write("book/whatsnew.html", "<title>What's new</title>");
    }

    void bookLinksLeftOutAreANoticeNotAFailure() {
        CapturedFailures failures;
        CapturedLog log("morvex.sites");
        auto form = window(std::make_shared<BookWithALinkLeftOut>(folder_.programDir()), {"python3.11", "Tutorial"});
        QCOMPARE(form->TreeView->currentIndex().data().toString(), QString("Tutorial"));
        QVERIFY2(form->StatusBar->panelText(1).contains("目次から除きました"), qPrintable(form->StatusBar->panelText(1)));
        QVERIFY(form->StatusBar->panelText(1).contains(folder_.path("book/python3.11.devhelp2")));
        // The page's own texts wait while the notice is read.
        form->SetBrowserStatus("ページが表示されました");
        QVERIFY(form->StatusBar->panelText(1).contains("目次から除きました"));
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), file("book/tutorial/index.html"), 20000);
        QCOMPARE(log.lines.size(), 1);

        // Chosen again, the book shows at once and says nothing more.
        form->SiteList->setCurrentIndex(1);
        emit form->SiteList->activated(1);
        QVERIFY(Settle(*form));
        form->controller().ShowSiteEntry(0, 0, "What's new");
        QVERIFY(Settle(*form));
        QCOMPARE(form->SiteList->currentIndex(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), file("book/whatsnew.html"), 20000);
        QCOMPARE(log.lines.size(), 1);
        QVERIFY2(failures.texts.isEmpty(), qPrintable(failures.texts.join('\n')));
    }

    // `morvexviewer python3.11 Tutorial` on Debian's own book.
    void debiansPythonBookShowsItsTutorial() {
        auto provider = std::make_shared<BookProvider>(BookRoots::ForProgram(folder_.programDir()));
        CapturedFailures failures;
        auto form = window(provider, {"python3.11", "Tutorial"});
        const CatalogItem* book = form->controller().CurrentItem();
        if (!book || book->stem != "python3.11") QSKIP("Debian's python3.11-doc is not installed");
        QCOMPARE(form->TreeView->currentIndex().data().toString(), QString("Tutorial"));
        QTRY_VERIFY_WITH_TIMEOUT(form->WebBrowser->LocationURL().toString().endsWith("tutorial/index.html"), 20000);
        QVERIFY2(failures.texts.isEmpty(), qPrintable(failures.texts.join('\n')));
        if (!form->StatusBar->panelText(1).contains("目次から除きました"))
            qInfo("this python3.11-doc has no link outside its folder");
        QTRY_VERIFY_WITH_TIMEOUT(form->windowTitle().startsWith("The Python Tutorial"), 20000);
    }

    void titleNamesThePage() {
        auto form = window(std::make_shared<SiteListProvider>(std::vector<std::string>{folder_.programDir()}),
                           {"html", "title"});
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), file("html/title.html"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("The title element — MorvexViewer"), 20000);
        // A page without a title goes by its file's name.
        form->WebBrowser->Navigate(file("html/h1.html"));
        QTRY_COMPARE_WITH_TIMEOUT(form->windowTitle(), QString("h1.html — MorvexViewer"), 20000);
        form->WebBrowser->Navigate(StartPage::Address());
        QCOMPARE(form->windowTitle(), QString("スタートページ — MorvexViewer"));
    }

    void titleIsTheProgramsWithNoPage() {
        ProgramFolder empty;
        CapturedFailures failures;
        auto form = empty.window();
        QCOMPARE(form->windowTitle(), QString("MorvexViewer"));
    }

    // The worked example: focus on the outline before its site is read, then
    // Down, Right, Down.
    void focusedOutlineTakesItsFirstNodeWhenTheSiteArrives() {
        ProgramFolder folder;
        folder.write("html.lst", "HTML tags|index.htm|ref/\r\nStructure\r\n html=html.htm\r\n head=head.htm\r\n"
                                 "  title=title.htm\r\n Body=body.htm\r\n  Text\r\n   b=b.htm\r\nInline\r\n"
                                 " B=bold2.htm\r\n br=\r\nNotes\r\n");
        folder.write("ref/bold2.htm", "<title>B</title><b>bold</b>");
        auto provider = std::make_shared<GatedSites>(folder.programDir());
        const auto open = qScopeGuard([provider] { provider->gate.release(); });
        MainFormOptions options;
        options.programDir = folder.programDir();
        options.arguments = {"html", {}};
        options.settingsPath = folder.settingsPath();
        options.provider = provider;
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        activate(form.get());
        form->TreeView->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form->TreeView);
        QCOMPARE(form->TreeView->model()->rowCount(), 0);  // the site is still being read
        provider->gate.release();
        QVERIFY(Settle(*form));
        QTRY_COMPARE(form->TreeView->currentIndex().data().toString(), QString("Structure"));
        for (Qt::Key key : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Down}) QTest::keyClick(form->TreeView, key);
        QCOMPARE(form->TreeView->currentIndex().data().toString(), QString("B"));
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(),
                                  QUrl::fromLocalFile(folder.path("ref/bold2.htm")), 20000);
    }
};

int main(int argc, char** argv) {
    return RunTests<WindowInStepTest>(argc, argv);
}

#include "windowInStep_test.moc"
