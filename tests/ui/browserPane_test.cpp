// The browser pane against pages written into a temporary folder and, for a
// page that keeps loading, a server on 127.0.0.1 that never answers. One pane
// serves the whole class: the engine is slow to start. localPages_test checks
// what local pages may load.

#include "BrowserPane.h"
#include "PaneRecording.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "OpenWithShell.h"

using morvex::BrowserPane;

namespace {

// Links sit at fixed places so the pointer can find them.
constexpr QPoint kPlainLink(20, 20);
constexpr QPoint kBlankLink(20, 120);
constexpr QPoint kOpenLink(20, 220);
constexpr QPoint kFrameLink(20, 320);
constexpr QPoint kOpenEmptyLink(20, 420);
// Right of the links, whose boxes end at x = 210, and still inside the 800 by 600 window.
constexpr QPoint kNowhere(600, 450);

// Puts the box 10 pixels up and left of the point, so that the point lies inside it. For
// kBlankLink (20, 120) the box runs from (10, 110) to (210, 150). The fixed points are 100 pixels
// apart and the boxes 40 high, so they do not overlap.
QByteArray linkAt(QPoint at, const char* attributes, const char* label) {
    const QString style = QStringLiteral(
                              "position:absolute;display:block;width:200px;height:40px;"
                              "left:%1px;top:%2px")
                              .arg(at.x() - 10)
                              .arg(at.y() - 10);
    // The three texts go in with one call, in a single pass, so a percent sign in the attributes
    // is not taken for a place marker.
    return QStringLiteral("<a %1 style='%2'>%3</a>\n")
        .arg(QString::fromUtf8(attributes), style, QString::fromUtf8(label))
        .toUtf8();
}

}  // namespace

// Stands in for the desktop's handler of addresses.
class AddressCatcher : public QObject {
    Q_OBJECT
public:
    QStringList opened;
public slots:
    // QDesktopServices finds this slot by its name, given as "open" in initTestCase, so it must
    // stay a slot that takes one QUrl.
    void open(const QUrl& url) { opened << url.toString(); }
};

// Takes connections and never answers, so a page from it keeps loading.
class SilentServer : public QTcpServer {
public:
    bool requested() const { return requested_; }

protected:
    // Makes the socket itself and does not queue it as a pending connection. The server is its
    // parent, so the socket lives until the server goes.
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        // Set when the first bytes of a request arrive, which is later than the connection itself.
        connect(socket, &QTcpSocket::readyRead, this, [this] { requested_ = true; });
    }

private:
    bool requested_ = false;
};

// Tests share the pane and the page left in it, so each one that looks at a page first visits its
// own. The recorded events are exact lists: an event too many fails a test just as a missing one
// does.
class BrowserPaneTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it makes the application, which is when the engine needs the
    // attribute set.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void visitingTwiceCompletesTwice();
    void busyStopAndRefresh();
    void framesReportTheirNavigations();
    void newWindowRequestsNameTheirAddress();
    void pagesCannotOpenWindowsOnTheirOwn();
    void hoveredLinkShowsAndClears();
    void unusableAddressThrows();
    void openWithShellHandsOverAddresses_data();
    void openWithShellHandsOverAddresses();

private:
    QUrl page(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)); }
    void write(const QString& name, const QByteArray& body);
    bool visit(const QUrl& address) { return seen_.visit(*pane_, address); }
    bool pointAt(QPoint at, const QString& expectedStatus) const { return seen_.pointAt(*pane_, at, expectedStatus); }
    // The engine's view passes its input to an inner widget, its focus proxy; mouse events sent to
    // the view itself would not reach the page.
    QWidget* input() const { return pane_->view()->focusProxy(); }

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> window_;
    BrowserPane* pane_ = nullptr;
    AddressCatcher shell_;
    // "before <address>", "complete <address>" and "new window <address>", in order.
    morvex::testing::PaneRecording seen_;
    // Short names for the recording's own lists, not copies, so clearing them clears the
    // recording.
    QStringList& events_ = seen_.events;
    QStringList& status_ = seen_.status;
};

void BrowserPaneTest::write(const QString& name, const QByteArray& body) {
    QFile file(dir_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("<!DOCTYPE html><html><body style='margin:0'>\n" + body + "</body></html>\n");
}

void BrowserPaneTest::initTestCase() {
    QVERIFY(dir_.isValid());
    write("a.html",
          linkAt(kPlainLink, "href='b.html'", "plain") +
              linkAt(kBlankLink, "href='c.html' target='_blank'", "blank") +
              linkAt(kOpenLink, "href='d.html' onclick=\"window.open('d.html'); return false\"",
                     "open") +
              linkAt(kOpenEmptyLink, "href='e.html' onclick=\"window.open(); return false\"",
                     "open nothing"));
    // A page that asks for a window every 50 ms, with no one clicking.
    write("storm.html", "<script>setInterval(() => window.open('b.html'), 50)</script>");
    // The pages c.html, d.html and e.html are never written. The links to them only need an
    // address, since the pane asks for a window and does not load them.
    write("b.html", "<p>b</p>");
    write(
        "frames.html",
        "<iframe name='upper' src='f1.html' style='position:absolute;top:0;left:300px'></iframe>\n"
        "<iframe name='lower' src='f2.html' "
        "style='position:absolute;top:200px;left:300px'></iframe>\n" +
            linkAt(kFrameLink, "href='b.html' target='upper'", "into the frame"));
    write("f1.html", "<p>f1</p>");
    write("f2.html", "<p>f2</p>");

    // Keeps the test from starting real programs on the desktop, and lets it read what was handed
    // over.
    QDesktopServices::setUrlHandler("file", &shell_, "open");
    QDesktopServices::setUrlHandler("http", &shell_, "open");

    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    auto* layout = new QStackedLayout(window_.get());
    pane_ = new BrowserPane(window_.get());
    layout->addWidget(pane_);
    // Connected before the first navigation, so that the events of the start are recorded too.
    seen_.watch(pane_, this);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));

    // Before the engine: nothing to show, the last address asked for is kept.
    QVERIFY(!pane_->engineStarted());
    QCOMPARE(pane_->view(), nullptr);
    QCOMPARE(pane_->LocationURL(), QUrl());
    QVERIFY(!pane_->Busy());
    // Two addresses before the engine is up: the second replaces the first. The exact event list
    // below has no entry for b.html, which shows that it was not loaded even briefly.
    pane_->Navigate(page("b.html"));
    pane_->Navigate(page("a.html"));
    pane_->startEngine();
    QVERIFY(pane_->engineStarted());
    QCOMPARE(pane_->view()->objectName(), QString("WebBrowser"));
    QCOMPARE(pane_->focusProxy(), pane_->view());
    const QString a = page("a.html").toString();
    // A long limit, as it covers the start of the engine as well as the load.
    QVERIFY(QTest::qWaitFor([&] { return events_.contains("complete " + a); }, 60000));
    QCOMPARE(events_, (QStringList{"before " + a, "complete " + a}));
    QCOMPARE(pane_->view()->size(), pane_->size());
}

// Runs before each test and before each row of a data-driven one, so the rows of
// openWithShellHandsOverAddresses do not see each other's addresses.
void BrowserPaneTest::init() {
    events_.clear();
    status_.clear();
    shell_.opened.clear();
}

// Deletes the pane with its window. The handlers are taken back because they point to shell_,
// which goes with this object.
void BrowserPaneTest::cleanupTestCase() {
    window_.reset();
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("http");
}

void BrowserPaneTest::visitingTwiceCompletesTwice() {
    const QString a = page("a.html").toString();
    QVERIFY(visit(page("a.html")));
    // Asking for the address already shown must load it again, with both events, and not be passed
    // over as no change.
    QVERIFY(visit(page("a.html")));
    QCOMPARE(events_,
             (QStringList{"before " + a, "complete " + a, "before " + a, "complete " + a}));
    QCOMPARE(pane_->LocationURL(), page("a.html"));
}

void BrowserPaneTest::busyStopAndRefresh() {
    QVERIFY(visit(page("a.html")));
    SilentServer server;
    // No port is named, so the system picks a free one; serverPort() tells which.
    QVERIFY(server.listen(QHostAddress::LocalHost));
    const QUrl slow(QString("http://127.0.0.1:%1/slow.html").arg(server.serverPort()));

    events_.clear();
    pane_->Navigate(slow);
    // Once the request has arrived, the load is surely under way and cannot finish, so Busy() can
    // be checked without a race.
    QTRY_VERIFY_WITH_TIMEOUT(server.requested(), 15000);
    QVERIFY(pane_->Busy());
    pane_->Stop();
    QTRY_VERIFY(!pane_->Busy());
    // The slow page never arrived, so the address is still that of the page shown. A stopped
    // navigation leaves its "before" without a "complete".
    QCOMPARE(pane_->LocationURL(), page("a.html"));
    QCOMPARE(events_, QStringList{"before " + slow.toString()});
    server.close();

    // Nothing loading: the page shown loads again.
    events_.clear();
    pane_->Refresh();
    const QString a = page("a.html").toString();
    QTRY_VERIFY_WITH_TIMEOUT(events_.contains("complete " + a), 15000);
    QCOMPARE(events_, (QStringList{"before " + a, "complete " + a}));
}

void BrowserPaneTest::framesReportTheirNavigations() {
    const auto url = [this](const char* name) { return page(name).toString(); };
    QVERIFY(visit(page("frames.html")));
    // The frames complete with the page, before it, so the page comes last.
    QCOMPARE(events_,
             (QStringList{"before " + url("frames.html"), "before " + url("f1.html"),
                          "before " + url("f2.html"), "complete " + url("f1.html"),
                          "complete " + url("f2.html"), "complete " + url("frames.html")}));

    // A link aimed at a frame navigates the frame alone.
    events_.clear();
    // Waiting for the status text also makes sure that the page is drawn and knows the link before
    // the click.
    QVERIFY(pointAt(kFrameLink, url("b.html")));
    QTest::mouseClick(input(), Qt::LeftButton, {}, kFrameLink);
    QTRY_COMPARE(events_, (QStringList{"before " + url("b.html"), "complete " + url("b.html")}));
    // The pane's address is the whole page's; a navigation inside a frame leaves it alone.
    QCOMPARE(pane_->LocationURL(), page("frames.html"));
}

void BrowserPaneTest::newWindowRequestsNameTheirAddress() {
    QVERIFY(visit(page("a.html")));
    events_.clear();
    // Compared again at the end: a request for a window is only reported, and no top-level widget
    // may come of it.
    const auto windows = QApplication::topLevelWidgets().size();

    // target="_blank": the link's address. Clicked again at once, nothing:
    // one request a second at most.
    QVERIFY(pointAt(kBlankLink, page("c.html").toString()));
    QTest::mouseClick(input(), Qt::LeftButton, {}, kBlankLink);
    QTest::mouseClick(input(), Qt::LeftButton, {}, kBlankLink);
    QTRY_COMPARE(events_, QStringList{"new window " + page("c.html").toString()});
    // Time for a second event to arrive late; without it the count would be checked too early to
    // mean anything.
    QTest::qWait(300);
    QCOMPARE(events_.size(), 1);

    // window.open from a click, a second later: the address it names.
    QTest::qWait(int(morvex::kWindowRequestIntervalMs));
    QVERIFY(pointAt(kOpenLink, page("d.html").toString()));
    // The handler returns false, so the link's href is not followed as well. The href is there for
    // the status text that pointAt waits for.
    QTest::mouseClick(input(), Qt::LeftButton, {}, kOpenLink);
    QTRY_COMPARE(events_.size(), 2);
    QCOMPARE(events_.last(), "new window " + page("d.html").toString());

    // window.open() naming nothing: no address (the engine says about:blank,
    // marked as a page it would not load).
    QTest::qWait(int(morvex::kWindowRequestIntervalMs));
    // The status shows e.html, but the request must not carry that address: the script named none.
    QVERIFY(pointAt(kOpenEmptyLink, page("e.html").toString()));
    QTest::mouseClick(input(), Qt::LeftButton, {}, kOpenEmptyLink);
    QTRY_COMPARE(events_.size(), 3);
    QVERIFY2(events_.last() == "new window " || events_.last().startsWith("new window about:blank"),
             qPrintable(events_.last()));

    QTest::qWait(300);  // room for a navigation that must not come
    QCOMPARE(events_.size(), 3);
    QCOMPARE(pane_->LocationURL(), page("a.html"));
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
}

void BrowserPaneTest::pagesCannotOpenWindowsOnTheirOwn() {
    QVERIFY(visit(page("storm.html")));
    // Drops the events of the visit itself, so whatever is recorded from here on would be a
    // request by the script.
    events_.clear();
    QTest::qWait(1500);  // 30 requests, none started by the user
    QCOMPARE(events_, QStringList{});
}

void BrowserPaneTest::hoveredLinkShowsAndClears() {
    QVERIFY(visit(page("a.html")));
    QVERIFY(pointAt(kPlainLink, page("b.html").toString()));
    // An empty text is expected once the pointer has left the link.
    QVERIFY(pointAt(kNowhere, QString()));
}

void BrowserPaneTest::unusableAddressThrows() {
    QVERIFY(visit(page("a.html")));
    events_.clear();
    try {
        // The space in the host makes the QUrl invalid. Navigate must throw at once, with the host
        // in its message, and leave the page shown as it was.
        pane_->Navigate(QUrl("http://exa mple.com/"));
        QFAIL("no failure reported");
    } catch (const std::runtime_error& failure) {
        QVERIFY2(QString::fromUtf8(failure.what()).contains("exa mple.com"), failure.what());
    }
    QTest::qWait(300);
    QCOMPARE(events_, QStringList{});
    QCOMPARE(pane_->LocationURL(), page("a.html"));
}

void BrowserPaneTest::openWithShellHandsOverAddresses_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("web address") << "http://example.com/a b.html?x=1"
                                 << QStringList{"http://example.com/a b.html?x=1"};
    // A path becomes a file address, so a name that begins with a dash cannot be read as an
    // option.
    QTest::newRow("local path") << "/tmp/-x.html" << QStringList{"file:///tmp/-x.html"};
    QTest::newRow("empty") << "" << QStringList{};
}

void BrowserPaneTest::openWithShellHandsOverAddresses() {
    QFETCH(QString, address);
    QFETCH(QStringList, opened);
    morvex::OpenWithShell(address, morvex::HandOffOrigin::OpenOutsideButton);
    // Checked without waiting: the address must have reached the handler when OpenWithShell
    // returns.
    QCOMPARE(shell_.opened, opened);
}

QTEST_MAIN(BrowserPaneTest)
#include "browserPane_test.moc"
