// Which addresses the viewer hands to the desktop: one place decides for the
// open-outside button, the context menu and every request a page makes (a new
// window, a link of a scheme the engine does not show, a web link in a local
// or book page), and refuses with a reason for status panel 1.

#include <QDesktopServices>
#include <QtTest>

#include "ExternalHandOff.h"
#include "OpenWithShell.h"

using morvex::DecideHandOff;
using morvex::HandOffOrigin;

Q_DECLARE_METATYPE(morvex::HandOffOrigin)

namespace {

// Stands in for the desktop: every address handed out lands here.
class Desktop : public QObject {
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl& address) { opened.append(address); }
};

// Every scheme of the table: none of them may reach the real desktop.
constexpr const char* kSchemes[] = {"file", "http", "https", "mailto", "smb", "ssh", "data",
                                    "javascript", "x-evil-handler", "qthelp", "morvex-local"};

}  // namespace

class EngineHandOffTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        for (const char* scheme : kSchemes) QDesktopServices::setUrlHandler(scheme, &desktop_, "open");
    }
    void cleanupTestCase() {
        for (const char* scheme : kSchemes) QDesktopServices::unsetUrlHandler(scheme);
    }
    void decision_data();
    void decision();
    void refusedAddressesNeverReachTheDesktop_data() { decision_data(); }
    void refusedAddressesNeverReachTheDesktop();

private:
    Desktop desktop_;
};

void EngineHandOffTest::decision_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<HandOffOrigin>("origin");
    QTest::addColumn<bool>("allowed");
    QTest::addColumn<QString>("named");  // what the refusal names
    const auto page = HandOffOrigin::Page;
    const auto button = HandOffOrigin::OpenOutsideButton;
    const auto menu = HandOffOrigin::ContextMenuLink;
    QTest::newRow("http") << "http://example.com/a b.html?x=1" << page << true << "";
    QTest::newRow("https, upper-case scheme") << "HTTPS://example.com/" << page << true << "";
    QTest::newRow("mailto") << "mailto:someone@example.com?subject=x" << page << true << "";
    QTest::newRow("file from the button") << "file:///tmp/page.html" << button << true << "";
    QTest::newRow("file from a page") << "file:///etc/passwd" << page << false << "/etc/passwd";
    QTest::newRow("file from the context menu") << "file:///etc/passwd" << menu << false << "/etc/passwd";
    QTest::newRow("file with a host") << "file://server/share/x" << button << false << "server";
    QTest::newRow("smb") << "smb://host/share" << page << false << "smb:";
    QTest::newRow("smb from the button") << "smb://host/share" << button << false << "smb:";
    QTest::newRow("ssh") << "ssh://root@host" << menu << false << "ssh:";
    QTest::newRow("data") << "data:text/html,<script>alert(1)</script>" << page << false << "data:";
    QTest::newRow("javascript") << "javascript:alert(1)" << page << false << "javascript:";
    QTest::newRow("made-up scheme") << "x-evil-handler:--option" << page << false << "x-evil-handler:";
    QTest::newRow("book scheme") << "qthelp://org.qt-project.qtcore/doc/index.html" << page << false << "qthelp:";
    QTest::newRow("local scheme") << "morvex-local://abc/etc/passwd" << page << false << "morvex-local:";
    QTest::newRow("http without host") << "http:/etc/passwd" << page << false << "http:";
    QTest::newRow("mailto without address") << "mailto:" << page << false << "mailto:";
    QTest::newRow("relative") << "../page.html" << page << false << "page.html";
    QTest::newRow("empty") << "" << button << false << "";
    QTest::newRow("too long") << "https://example.com/?" + QString(20000, u'a') << page << false << "";
}

void EngineHandOffTest::decision() {
    QFETCH(QString, address);
    QFETCH(HandOffOrigin, origin);
    QFETCH(bool, allowed);
    QFETCH(QString, named);
    const morvex::HandOffDecision decision = DecideHandOff(QUrl(address), origin);
    QCOMPARE(decision.allowed, allowed);
    QCOMPARE(decision.reason.isEmpty(), allowed);
    if (!allowed) {
        QVERIFY2(decision.reason.contains(named), qPrintable(decision.reason));
        // One line in the status bar, and not a page's worth of text.
        QVERIFY(!decision.reason.contains(u'\n'));
        QVERIFY(decision.reason.size() < 300);
    }
}

void EngineHandOffTest::refusedAddressesNeverReachTheDesktop() {
    QFETCH(QString, address);
    QFETCH(HandOffOrigin, origin);
    QFETCH(bool, allowed);
    desktop_.opened.clear();
    const QString refused = morvex::OpenWithShell(address, origin);
    QCOMPARE(refused.isEmpty(), allowed);
    QCOMPARE(desktop_.opened.size(), allowed ? 1 : 0);
}

QTEST_MAIN(EngineHandOffTest)
#include "engineHandOff_test.moc"
