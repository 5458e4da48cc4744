// The start page through the real window: shown where the start-up would
// leave the page area empty and nowhere else; what it lists (the sites with
// their kind and entries, the three things to know, the pages visited lately,
// across runs too); its links; its colours, light and dark; its address, typed
// in the address box; its place in the history.

#include <QPdfWriter>
#include <QTextBrowser>
#include <QToolButton>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "ColorScheme.h"
#include "KeywordIndexBuilder.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SessionState.h"
#include "SiteChooser.h"
#include "StartPage.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

// Builds real windows over one shared program folder and checks when the start page appears, what
// it says and where its links lead. initTestCase writes two site lists and three pages first; the
// window cases then start from those files, except the empty catalog, which has a folder of its
// own. The engine stays off unless a case asks for it, and only visitsAndHistory does, because its
// history needs pages that really load. Sessions are kept apart by name, while the settings file
// is common to the windows made by window(). File kinds and colours are checked on StartPage
// directly, without a window.
class StartPageTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;

    QUrl page(const QString& name) const { return QUrl::fromLocalFile(folder_.path("html/" + name)); }
    // Each name gets its own folder, so a state written for one case or data row is not picked up
    // by the next. The folder is not created here; the path is only composed.
    std::string sessionPath(const QString& name) const {
        return folder_.path("state-" + name + "/session.ini").toStdString();
    }

    std::unique_ptr<TMorvexMainForm> window(StartupArguments arguments, const std::string& sessionPath = {},
                                            bool engine = false) {
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.arguments = std::move(arguments);
        options.settingsPath = folder_.settingsPath();
        options.sessionPath = sessionPath;
        options.startBrowserEngine = engine;
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        Settle(*form);
        return form;
    }

    // The cast gives null when the pane shows something other than a text browser, such as an
    // engine view. The text is then empty, so a check with contains() fails with a message instead
    // of dereferencing null.
    static QString shownText(const TMorvexMainForm& form) {
        const auto* view = qobject_cast<QTextBrowser*>(form.WebBrowser->pageWidget());
        return view ? view->toPlainText() : QString();
    }
    // True as soon as the page appears; false only after the whole two seconds. A case that
    // expects no start page therefore always takes the full wait, which is what gives a late page
    // the chance to be noticed.
    static bool showsStartPage(const TMorvexMainForm& form) {
        // Settled: the start page comes once the start-up has done its part.
        return QTest::qWaitFor([&form] { return form.WebBrowser->showsStartPage(); }, 2000);
    }

private slots:
    void initTestCase() {
        folder_.write("a.lst", Utf8(SiteText("エー")));
        folder_.write("b.lst", Utf8(SiteText("ビー")));
        // The title is the file name followed by " page", so a later match on "h1.html page"
        // proves that the title was taken from the loaded page and not from its address.
        for (const char* name : {"index.html", "title.html", "h1.html"})
            folder_.write(QString("html/") + name,
                          QByteArray("<title>") + name + " page</title><p>" + name + "</p>");
    }

    // Site and entry are arguments 1 and 2, empty when not given. "remembered" writes a session
    // naming h1.html of b.lst before the start, and "shown" is whether the start page must come
    // up.
    void shownWhereNothingElseIs_data() {
        QTest::addColumn<QString>("site");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("remembered");
        QTest::addColumn<bool>("shown");
        QTest::newRow("first start") << "" << "" << false << true;
        QTest::newRow("argument 1 alone") << "b" << "" << false << true;
        // A category has no page of its own, so naming one leaves the page area empty, unlike the
        // entry "title" in the next row.
        QTest::newRow("argument 2 naming a category") << "b" << "要素" << false << true;
        QTest::newRow("argument 2 naming an entry") << "b" << "title" << false << false;
        QTest::newRow("a page remembered") << "" << "" << true << false;
        // The argument names a different site from the remembered b.lst, so the remembered page
        // does not belong to it and is not shown.
        QTest::newRow("argument 1 over a remembered page") << "a" << "" << true << true;
    }

    void shownWhereNothingElseIs() {
        QFETCH(QString, site);
        QFETCH(QString, entry);
        QFETCH(bool, remembered);
        QFETCH(bool, shown);
        // The row's tag names the session, so rows with nothing remembered do not find the file of
        // another row.
        const std::string session = sessionPath(QTest::currentDataTag());
        // Has to happen before the window is built, since the session is looked at during the
        // start-up.
        if (remembered) {
            SessionState state;
            state.site = "b.lst";
            state.page = page("h1.html").toString().toStdString();
            QVERIFY(WriteSessionFile(session, state));
        }
        // Set up before the window, so that failures reported while it is being built are
        // collected too.
        CapturedFailures failures;
        auto form = window({site.toStdString(), entry.toStdString()}, session);
        QCOMPARE(showsStartPage(*form), shown);
        QVERIFY(failures.texts.isEmpty());
        if (!shown) return;
        QCOMPARE(form->WebBrowser->LocationURL(), StartPage::Address());
        QCOMPARE(form->URLEdit->currentText(), QString("about:start"));
        QCOMPARE(form->windowTitle(), QString("スタートページ — MorvexViewer"));
        // Made here: it needs no engine and asks nobody for anything.
        QVERIFY(!form->WebBrowser->engineStarted());
        const QString text = shownText(*form);
        // The "(2)" counts a.lst and b.lst. The loop names the missing text in its failure
        // message, as a bare check would not tell which one was absent.
        for (const char* expected : {"使い方", "クリック", "Ctrl+K", "Alt+Home", "サイトと本 (2)", "エー", "ビー",
                                     "サイトリスト"})
            QVERIFY2(text.contains(QString::fromUtf8(expected)), expected);
        // Choosing a site still shows nothing by itself.
        form->SiteList->setCurrentIndex(1);
        emit form->SiteList->activated(1);
        QVERIFY(Settle(*form));
        QCOMPARE(form->StatusBar->panelText(0), QString("ビー"));
        QVERIFY(form->WebBrowser->showsStartPage());
    }

    void anEmptyCatalogSaysWhereSitesGo() {
        // Nothing is written to this folder, so the catalog has no site and the start-up's choice
        // ends at index -1, the number in the message below.
        ProgramFolder empty;
        CapturedFailures failures;
        auto form = empty.window({});
        // The seed's error box stays; the page says what to do.
        QCOMPARE(failures.texts, QStringList{"リストのインデックスが範囲を超えています (-1)"});
        QVERIFY(showsStartPage(*form));
        QVERIFY2(shownText(*form).contains("サイトも本も見つかりませんでした"), qPrintable(shownText(*form)));
    }

    // Printed and saved as PDF without the engine: the window has no printer
    // of its own, so the page is painted on any paged device it is given.
    void printedAndSavedAsPdf() {
        auto form = window({});
        QVERIFY(showsStartPage(*form));
        // Both spies must exist before the calls: the counts are compared right afterwards without
        // waiting, so the signals have to arrive while Print and SaveAsPdf are still running.
        QSignalSpy printed(form->WebBrowser, &BrowserPane::PrintFinished);
        QSignalSpy saved(form->WebBrowser, &BrowserPane::PdfSaved);
        const QString printedPath = folder_.path("printed.pdf");
        {
            // The block ends the writer's life before the file is read back; until the device is
            // finished, the end of the PDF may not be on disk.
            QPdfWriter device(printedPath);
            form->WebBrowser->Print(nullptr, &device);
        }
        QCOMPARE(printed.count(), 1);
        QCOMPARE(printed.at(0).at(0).toBool(), true);
        const QString savedPath = folder_.path("saved.pdf");
        form->WebBrowser->SaveAsPdf(savedPath);
        QCOMPARE(saved.count(), 1);
        // PdfSaved carries the path first and the success second, while PrintFinished has the
        // success as its first value.
        QCOMPARE(saved.at(0).at(0).toString(), savedPath);
        QCOMPARE(saved.at(0).at(1).toBool(), true);
        for (const QString& path : {printedPath, savedPath}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            const QByteArray pdf = file.readAll();
            // The header and the end marker together show that the file was written to its end and
            // not cut off halfway.
            QVERIFY2(pdf.startsWith("%PDF") && pdf.contains("%%EOF"), qPrintable(path));
            QVERIFY2(pdf.size() > 2000, qPrintable(path));  // the page's text, not an empty page
        }
        QVERIFY(!form->WebBrowser->engineStarted());
    }

    void countsTheEntriesOfEachSite() {
        auto form = window({});
        QVERIFY(showsStartPage(*form));
        // The entries are counted from work that goes on after the window is up, so the case waits
        // for the keyword builder to stop before it looks at the numbers.
        QTRY_VERIFY_WITH_TIMEOUT(!form->search().keywords().Building(), 20000);
        const StartPageContent& content = form->startPage()->content();
        QCOMPARE(content.sites.size(), std::size_t(2));
        QCOMPARE(content.sites[0].kind, QString("サイトリスト"));
        // The count is optional and the comparison is retried: a site that has no number yet does
        // not fail at once. SiteText gives each site 4 entries, the same 4 that the page must then
        // print as "4 項目".
        QTRY_COMPARE(content.sites[0].entries, std::optional<std::size_t>(4));
        QTRY_VERIFY(shownText(*form).contains("4 項目"));
    }

    // The rows cover what a simple look at the suffix would miss: upper-case endings, and
    // "python3.11.devhelp2.gz", whose last suffix is only "gz" and whose first dot belongs to a
    // version number.
    void kindsByFileName_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("site list") << "html.LST" << "サイトリスト";
        QTest::newRow("devhelp") << "python3.11.devhelp2.gz" << "Devhelp";
        QTest::newRow("old devhelp") << "x.devhelp" << "Devhelp";
        QTest::newRow("qt help") << "qtcore.qch" << "Qt ヘルプ";
        QTest::newRow("docset") << "Foo.docset" << "Docset";
        QTest::newRow("chm") << "a.CHM" << "CHM";
    }

    void kindsByFileName() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QCOMPARE(StartPage::KindOf(name.toStdString()), kind);
    }

    // The page's colours are the window's, whichever scheme it has; what
    // comes from a site or a page is text, never markup.
    void coloursAndEscapedTexts() {
        // Filled in by hand, so that the markup can be placed in a site's caption and in a visit's
        // title. The 3 is the site's entry count.
        StartPageContent content;
        content.catalogRead = true;
        content.sites = {{"<b>bold</b>", "サイトリスト", 3}};
        content.visits = {{"<img src=x>", QUrl("file:///a%20b/c.html")}};
        const QString dark = StartPage::Html(content, DarkPalette());
        QVERIFY(dark.contains(DarkPalette().color(QPalette::Base).name()));
        QVERIFY(dark.contains(DarkPalette().color(QPalette::Text).name()));
        QVERIFY(dark.contains(DarkPalette().color(QPalette::Link).name()));
        // Only Base and Text are set; the other roles keep the default palette's values, so the
        // light page is checked for white alone.
        QPalette light;
        light.setColor(QPalette::Base, Qt::white);
        light.setColor(QPalette::Text, Qt::black);
        QVERIFY(StartPage::Html(content, light).contains("#ffffff"));
        // Both halves are needed: the raw tag must be absent, and its escaped form present, or a
        // page that simply dropped the text would pass.
        QVERIFY(!dark.contains("<b>bold</b>") && dark.contains("&lt;b&gt;bold&lt;/b&gt;"));
        QVERIFY(!dark.contains("<img") && dark.contains("&lt;img src=x&gt;"));
        QVERIFY(dark.contains("最近見たページ"));
        QVERIFY(!StartPage::Html({}, light).contains("最近見たページ"));
    }

    void siteLinkChoosesTheSiteAndShowsItsTopPage() {
        auto form = window({});
        QVERIFY(showsStartPage(*form));
        // Emits what the pane sends when a link is clicked. The link carries the site's index, so
        // 1 leads to b.lst, whose caption is ビー.
        emit form->WebBrowser->StartPageLinkActivated(StartPage::SiteLink(1));
        QVERIFY(Settle(*form));
        QCOMPARE(form->SiteList->currentIndex(), 1);
        QCOMPARE(form->StatusBar->panelText(0), QString("ビー"));
        QVERIFY(!form->WebBrowser->showsStartPage());
        // The engine is off, so the page cannot load; the pane must still count it as its content,
        // being neither on the start page nor empty.
        QVERIFY(!form->WebBrowser->showsNothing());  // its top page, waiting for the engine
    }

    void addressBoxTakesItsAddress() {
        // Started with an entry, so the start page is not up already and must come from the typed
        // address.
        auto form = window({"a", "title"});
        QVERIFY(!form->WebBrowser->showsStartPage());
        form->URLEdit->setEditText("about:start");
        form->URLEditClick();
        QVERIFY(form->WebBrowser->showsStartPage());
    }

    // With the engine: pages visited are listed, the latest first, and come
    // back at the next start; Back from the first page returns to the start
    // page and Forward goes to the page again.
    void visitsAndHistory() {
        const std::string session = sessionPath("visits");
        auto form = window({}, session, true);
        // The start page has to be up before the first link, as it becomes the place that Back
        // returns to at the end.
        QVERIFY(showsStartPage(*form));
        QTRY_VERIFY_WITH_TIMEOUT(form->WebBrowser->engineStarted(), 20000);
        for (const char* name : {"title.html", "h1.html"}) {
            emit form->WebBrowser->StartPageLinkActivated(page(name));
            QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), page(name), 20000);
            const auto& visits = form->startPage()->content().visits;
            // Waited for apart from the address, since a visit may be recorded later than the
            // address changes. It also ensures that title.html is in the list before h1.html is
            // opened, which makes the order certain.
            QTRY_VERIFY_WITH_TIMEOUT(!visits.empty() && visits.front().address == page(name), 20000);
        }
        QCOMPARE(form->startPage()->content().visits.front().title, QString("h1.html page"));
        QCOMPARE(form->windowTitle(), QString("h1.html page — MorvexViewer"));

        form->BackBtnClick();
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), page("title.html"), 20000);
        // Still enabled on title.html, the first real page, because the start page lies before it.
        QTRY_VERIFY(form->BackBtn->isEnabled());
        form->BackBtnClick();
        QVERIFY(form->WebBrowser->showsStartPage());
        QCOMPARE(form->URLEdit->currentText(), QString("about:start"));
        QVERIFY(!form->BackBtn->isEnabled());
        QVERIFY(form->ForwardBtn->isEnabled());
        const QString text = shownText(*form);
        QVERIFY(text.contains("最近見たページ"));
        QVERIFY(text.contains("title.html page") && text.contains("h1.html page"));
        form->ForwardBtnClick();
        // One step forward from the start page is title.html, not h1.html, which was the last page
        // opened: Forward walks the history in order.
        QCOMPARE(form->WebBrowser->LocationURL(), page("title.html"));
        QCOMPARE(form->URLEdit->currentText(), page("title.html").toDisplayString());
        // Destroyed before the file is read, because the window writes its session when it goes.
        form.reset();

        // The next start, with nothing remembered to show but the visits.
        SessionState state = ReadSessionFile(session).value();
        // Two, although title.html was shown three times: by its link, by Back and by Forward. A
        // page seen again takes no second place in the list.
        QCOMPARE(state.visits.size(), std::size_t(2));
        // Without this the new window would return to the remembered page and the start page would
        // not appear.
        state.page.clear();
        QVERIFY(WriteSessionFile(session, state));
        // Started without the engine, so the titles on the page can only come from the session
        // file.
        auto again = window({}, session);
        QVERIFY(showsStartPage(*again));
        QVERIFY(shownText(*again).contains("h1.html page"));
    }
};

int main(int argc, char** argv) {
    return RunTests<StartPageTest>(argc, argv);
}

#include "startPage_test.moc"
