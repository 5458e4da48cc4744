// The session through the real window and its engine: a shut-down records the
// site, the page and the zoom levels; a start without arguments shows that
// site and page again with one navigation and the site's zoom; arguments win
// over it; a corrupt or missing session file starts as if there were none
// (with the start page, as a first start).


#include "BrowserPane.h"
#include "EngineTestSupport.h"
#include "OutlineModel.h"
#include "OutlineTreeView.h"
#include "SessionState.h"
#include "SiteChooser.h"
#include "StartPage.h"
#include "WindowTestSupport.h"
#include "ZoomControl.h"

using namespace morvex;
using namespace morvex::testing;

class SessionTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;
    QStringList started_;

    std::string sessionPath() const { return folder_.path("state/morvexviewer/session.ini").toStdString(); }
    QUrl page(const QString& name) const { return QUrl::fromLocalFile(folder_.path("html/" + name)); }

    // A window on the folder with the session, its navigations counted from
    // the very start.
    std::unique_ptr<TMorvexMainForm> window(StartupArguments arguments) {
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.arguments = std::move(arguments);
        options.settingsPath = folder_.settingsPath();
        options.sessionPath = sessionPath();
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        started_.clear();
        connect(form->WebBrowser, &BrowserPane::BeforeNavigate2, this,
                [this](const QUrl& address) { started_ << address.toString(); });
        Settle(*form);
        return form;
    }
    static bool engineUp(const TMorvexMainForm& form) {
        return QTest::qWaitFor([&form] { return form.WebBrowser->engineStarted(); }, 20000);
    }
    static std::optional<SessionState> saved(const std::string& path) { return ReadSessionFile(path); }

private slots:
    void initTestCase() {
        folder_.write("a.lst", Utf8(SiteText("エー")));
        folder_.write("b.lst", Utf8(SiteText("ビー")));
        for (const char* name : {"index.html", "title.html", "h1.html"})
            folder_.write(QString("html/") + name, QByteArray("<p>") + name + "</p>");
    }

    void shutDownRecordsTheSession() {
        auto form = window({});
        QCOMPARE(form->SiteList->currentIndex(), 0);  // no session yet
        form->SiteList->setCurrentIndex(1);
        emit form->SiteList->activated(1);
        QVERIFY(Settle(*form));
        const NodeId h1 = form->controller().Entries().NodeForPage("h1.html");
        form->TreeView->setCurrentIndex(form->outlineModel().indexOf(h1));
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), page("h1.html"), 20000);
        form->zoom()->zoomIn();
        form->zoom()->zoomIn();
        QCOMPARE(form->zoom()->percent(), 125);
        form.reset();

        const auto session = saved(sessionPath());
        QVERIFY(session);
        QCOMPARE(session->site, std::string("b.lst"));
        QCOMPARE(QString::fromStdString(session->page), page("h1.html").toString(QUrl::FullyEncoded));
        QCOMPARE(session->zoomPercent, (std::map<std::string, int>{{"b.lst", 125}}));
    }

    void startWithoutArgumentsReopens() {
        auto form = window({});
        QCOMPARE(form->SiteList->currentText(), QString("ビー"));
        QTRY_COMPARE_WITH_TIMEOUT(form->WebBrowser->LocationURL(), page("h1.html"), 20000);
        QTRY_COMPARE(form->TreeView->currentIndex().data().toString(), QString("h1"));
        QTest::qWait(500);  // room for a second navigation that must not come
        QCOMPARE(started_, QStringList{page("h1.html").toString()});
        QCOMPARE(form->zoom()->percent(), 125);
        QCOMPARE(EngineView(*form->WebBrowser)->zoomFactor(), 1.25);
    }

    void argumentsWin() {
        auto form = window({"a", ""});
        QCOMPARE(form->SiteList->currentText(), QString("エー"));
        QVERIFY(engineUp(*form));
        QTest::qWait(1000);
        // No page of a site: the start page, where nothing else is shown.
        QCOMPARE(started_, QStringList{StartPage::Address().toString()});
        QCOMPARE(form->zoom()->percent(), 100);
        form.reset();
        const auto session = saved(sessionPath());
        QVERIFY(session);
        QCOMPARE(session->site, std::string("a.lst"));
        QCOMPARE(session->page, std::string());
        // The other site's level stays for its next time.
        QCOMPARE(session->zoomPercent, (std::map<std::string, int>{{"b.lst", 125}}));
    }

    void corruptOrMissingSessionIsIgnored() {
        const QString path = QString::fromStdString(sessionPath());
        for (const QByteArray& contents : {QByteArray("[Session]\nSite=b.lst\nPage=%zz\n"), QByteArray()}) {
            if (contents.isEmpty())
                QFile::remove(path);
            else
                folder_.write("state/morvexviewer/session.ini", contents);
            CapturedFailures failures;
            auto form = window({});
            QCOMPARE(form->SiteList->currentIndex(), 0);
            QVERIFY(engineUp(*form));
            QTest::qWait(500);
            QCOMPARE(started_, QStringList{StartPage::Address().toString()});
            QVERIFY(failures.texts.isEmpty());
            form.reset();
            QVERIFY(saved(sessionPath()));  // written anew
        }
    }
};

int main(int argc, char** argv) {
    return RunTests<SessionTest>(argc, argv);
}

#include "session_test.moc"
