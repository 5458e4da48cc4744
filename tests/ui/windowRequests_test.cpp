// What later starts hand to the window: through the session bus as data (a
// private bus of the test's own), where every request arrives as it was
// sent, Shift-JIS entry names included, and a refusal comes back with its
// reason; and in the window, where a lookup searches the books of its keys
// and opens the first hit (once the keyword index has it), a query lands in
// the search field, a site and entry are shown, and what is malformed or
// unknown is refused in status panel 1.

#include <QDBusConnection>
#include <QProcess>
#include <QThread>
#include <QStandardPaths>

#include "HitListModel.h"
#include "KeywordIndexBuilder.h"
#include "OutlineTreeView.h"
#include "PanelStatusBar.h"
#include "SearchField.h"
#include "SearchResults.h"
#include "SingleInstance.h"
#include "SiteChooser.h"
#include "SiteListProvider.h"
#include "WindowRequests.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

class WindowRequestsTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;
    std::unique_ptr<TMorvexMainForm> form_;
    QProcess bus_;
    QString busAddress_;

    QString currentEntry() const { return form_->TreeView->currentIndex().data().toString(); }
    QString status() const { return form_->StatusBar->panelText(1); }

    // The second start's blocking call, from a thread of its own: the
    // window's side answers from this test's loop meanwhile.
    static HandOffResult handOff(QDBusConnection client, const ViewerRequest& request, const QVariantMap& data) {
        HandOffResult result;
        std::unique_ptr<QThread> caller(QThread::create([&] { result = HandOffRequest(client, request, data); }));
        caller->start();
        if (!QTest::qWaitFor([&] { return caller->isFinished(); }, 15000)) caller->wait();
        return result;
    }

private slots:
    void initTestCase() {
        folder_.write("html.lst", Utf8(SiteText("HTML sample")));
        folder_.write("more.lst", Utf8(QStringLiteral("More sample|more/index.html|more/\n"
                                                      "Containers\n"
                                                      " push_back=push_back.html\n"
                                                      " title=other-title.html\n")));
        folder_.write("sjis.lst", ShiftJis(QStringLiteral("シフト|index.html|\n見出し=h.html\n")));
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.settingsPath = folder_.settingsPath();
        options.startBrowserEngine = false;
        options.provider = std::make_shared<SiteListProvider>(std::vector<std::string>{folder_.programDir()});
        options.search = SearchPlaces{folder_.path("cache/keywords/").toStdString(),
                                      folder_.path("cache/fulltext.sqlite").toStdString(), {}};
        // A lookup that arrives while the window is starting waits for it.
        form_ = std::make_unique<TMorvexMainForm>(std::move(options));
        QCOMPARE(form_->requests()->take(ViewerRequest{RequestKind::Address, {}, "dash://more:title"}), QString());
        QVERIFY(Settle(*form_));
    }

    void aLookupOpensTheFirstHitOfItsBooks() {
        // The key keeps to "more": its "title" wins over html's.
        QTRY_COMPARE_WITH_TIMEOUT(form_->SiteList->currentText(), QString("More sample"), 20000);
        QTRY_COMPARE(currentEntry(), QString("title"));
        QCOMPARE(form_->SearchEdit->text(), QString("more:title"));
        QVERIFY(form_->SearchList->isVisible());

        QCOMPARE(form_->requests()->take(
                     ViewerRequest{RequestKind::Address, {}, "dash-plugin://keys=html&query=h%31"}),
                 QString());
        QTRY_COMPARE(form_->SiteList->currentText(), QString("HTML sample"));
        QTRY_COMPARE(currentEntry(), QString("h1"));
        QCOMPARE(form_->SearchEdit->text(), QString("html:h1"));
    }

    void queriesAndEntriesAreShown() {
        QCOMPARE(form_->requests()->take(ViewerRequest{RequestKind::Search, {}, "push"}), QString());
        QCOMPARE(form_->SearchEdit->text(), QString("push"));
        QTRY_VERIFY(form_->SearchList->model().keywordCount() > 0);
        form_->SearchEdit->clear();

        QCOMPARE(form_->requests()->take(ViewerRequest{RequestKind::Entry, {"more", "PUSH_BACK"}, ""}), QString());
        QTRY_COMPARE(form_->SiteList->currentText(), QString("More sample"));
        QTRY_COMPARE(currentEntry(), QString("push_back"));
        // Argument 2 in UTF-8 finds an entry of a Shift-JIS site list.
        QCOMPARE(form_->requests()->take(ViewerRequest{RequestKind::Entry, {"sjis", "見出し"}, ""}), QString());
        QTRY_COMPARE(currentEntry(), QString("見出し"));
    }

    void badRequestsAreRefusedInTheStatusBar() {
        const struct {
            ViewerRequest request;
            const char* reason;
        } cases[] = {
            {{RequestKind::Address, {}, "dash-plugin://keys=html"}, "アドレスに query がありません"},
            {{RequestKind::Address, {}, "dash://%zz"}, "アドレスの %-エスケープが正しくありません"},
            {{RequestKind::Search, {}, "  "}, "検索する語がありません"},
            {{RequestKind::Address, {}, "javascript:alert(1)"}, "開けないアドレスです: javascript:alert(1)"},
        };
        for (const auto& c : cases) {
            const QString reason = form_->requests()->take(c.request);
            QCOMPARE(reason, QString::fromUtf8(c.reason));
            QCOMPARE(status(), QStringLiteral("要求を受け付けませんでした: ") + reason);
        }
        // Found to be unknown only once the catalog is looked at.
        QCOMPARE(form_->requests()->take(ViewerRequest{RequestKind::Entry, {"nosuch", "x"}, ""}), QString());
        QCOMPARE(status(), QString("要求を受け付けませんでした: サイトが見つかりません: nosuch"));
    }

    void requestsTravelAsDataOverTheBus() {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty()) QSKIP("dbus-daemon is not installed");
        bus_.start(daemon, {"--session", "--nofork", "--nopidfile", "--print-address=1"});
        QVERIFY(bus_.waitForReadyRead(10000));
        busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
        QDBusConnection server = QDBusConnection::connectToBus(busAddress_, "window");
        QDBusConnection client = QDBusConnection::connectToBus(busAddress_, "second-start");
        QVERIFY(server.isConnected() && client.isConnected());

        // Nobody owns the name yet: the start opens its own window.
        QCOMPARE(HandOffRequest(client, ViewerRequest{}, {}).outcome, HandOff::NoWindow);

        std::vector<ViewerRequest> arrived;
        QVariantMap platform;
        ApplicationService service(server);
        service.setHandler([&](const ViewerRequest& request, const QVariantMap& data) {
            arrived.push_back(request);
            platform = data;
            return request.text == "dash://%zz" ? QStringLiteral("アドレスの %-エスケープが正しくありません") : QString();
        });
        QCOMPARE(service.claim(), ApplicationService::Claim::Owner);
        ApplicationService second(client);
        QCOMPARE(second.claim(), ApplicationService::Claim::Taken);

        const std::string shiftJis = ShiftJis(QStringLiteral("見出し")).toStdString();
        const ViewerRequest sent[] = {
            {RequestKind::Activate, {}, ""},
            {RequestKind::Entry, {"sjis", shiftJis}, ""},
            {RequestKind::Search, {}, "std::sort $(rm -rf) ; 'x'"},
            {RequestKind::Address, {}, "dash-plugin://keys=cpp,c&query=operator+"},
        };
        const QVariantMap token{{"activation-token", "TOKEN"}};
        for (const ViewerRequest& request : sent) {
            const HandOffResult result = handOff(client, request, token);
            QCOMPARE(result.outcome, HandOff::Done);
        }
        QCOMPARE(arrived.size(), std::size(sent));
        for (std::size_t i = 0; i < arrived.size(); ++i) {
            QCOMPARE(int(arrived[i].kind), int(sent[i].kind));
            QCOMPARE(arrived[i].arguments.site, sent[i].arguments.site);
            QCOMPARE(arrived[i].arguments.entry, sent[i].arguments.entry);
            QCOMPARE(arrived[i].text, sent[i].text);
        }
        QCOMPARE(platform.value("activation-token").toString(), QString("TOKEN"));

        // A refusal comes back with its reason.
        const HandOffResult refused = handOff(client, ViewerRequest{RequestKind::Address, {}, "dash://%zz"}, {});
        QCOMPARE(refused.outcome, HandOff::Refused);
        QCOMPARE(refused.reason, QString("アドレスの %-エスケープが正しくありません"));
    }

    void cleanupTestCase() {
        form_.reset();
        QDBusConnection::disconnectFromBus("window");
        QDBusConnection::disconnectFromBus("second-start");
        bus_.kill();
        bus_.waitForFinished();
    }
};

int main(int argc, char** argv) {
    return RunTests<WindowRequestsTest>(argc, argv);
}

#include "windowRequests_test.moc"
