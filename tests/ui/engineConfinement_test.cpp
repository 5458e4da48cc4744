// What a page of a downloaded book or a local page can reach, tried as a
// hostile author would, in the real engine: each attack runs in a page of a
// Qt help book (an origin with a host), a CHM book, a book of path addresses
// (man:) and a local file, and must neither read the user's file nor open a
// connection to the machine's own server (standing in for any host of the
// web). Web pages' links keep navigating inside; a web link the user clicks
// in a book page goes to the desktop's browser; a page that goes to the web
// by itself is stopped.

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QMutex>
#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QWebEngineUrlRequestInfo>
#include <QtTest>
#include <memory>

#include "BrowserPane.h"
#include "DeclaredShadowRoots.h"
#include "EngineTestSupport.h"
#include "LocalContentPolicy.h"
#include "LocalFileScheme.h"

using morvex::BrowserPane;
using morvex::testing::RunScript;

namespace {

// Written to elsewhere/secret.txt and to a page of another book. attacksReachNothing searches each
// outcome for it, so it must stay a text that no script or error message contains by itself.
constexpr char kSecret[] = "MORVEX-SECRET-7391";
// Lies inside the 300 by 60 link box that both the page of showAttack and the page of
// WatchedServer put in their top left corner, so one point serves both.
constexpr QPoint kLink(30, 20);

// Counts every connection made to it and answers each request with a page
// that says where it came from, as a web server would.
class WatchedServer : public QTcpServer {
public:
    // A plain int is enough: the server lives on the test's thread, so the count moves only while
    // a test runs the event loop. Tests that check it set it to 0 before they load a page.
    int connections = 0;

protected:
    // Counts on accept, before a byte is read, so a connection that never sends a request counts
    // as well, as with a preconnect or a peer connection. The socket is a child of the server,
    // which owns it.
    void incomingConnection(qintptr descriptor) override {
        ++connections;
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [socket] {
            // The request is dropped unread: each address gets the same page, so /first.html and
            // /next.html differ only in their address.
            socket->readAll();
            const QByteArray page =
                "<!DOCTYPE html><title>web page</title><a id=a href='/next.html' "
                "style='position:absolute;left:0;top:0;width:300px;height:60px;display:block'>next</a>";
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          QByteArray::number(page.size()) + "\r\n\r\n" + page);
            // Closing waits until the bytes still queued in the socket are written, so the page
            // goes out whole.
            socket->disconnectFromHost();
        });
    }
};

// Stands in for the desktop: nothing may reach the real one.
class Desktop : public QObject {
    Q_OBJECT
public:
    // Addresses that QDesktopServices was asked to open, for the schemes initTestCase registers.
    QList<QUrl> opened;
public slots:
    // Found by its name, "open", through setUrlHandler, so it must remain a slot that takes one
    // QUrl; renaming it means changing the string there too.
    void open(const QUrl& address) { opened.append(address); }
};

// The pages of the test's books, by address without fragment; read on the
// engine's workers.
class Shelf {
public:
    // The address must be spelled as QUrl::toString gives it without query and fragment, since
    // read looks it up in that form. A second page at the same address replaces the first.
    void put(const QString& address, const QByteArray& page) {
        const QMutexLocker lock(&mutex_);
        pages_.insert(address, page);
    }
    // Serves the pane's readBookFile. The lock is held until the result is built, so a put from
    // the test's thread can't change the table in the middle of a lookup. An unknown address gives
    // nullopt.
    std::optional<morvex::ServedFile> read(const QUrl& address) {
        const QMutexLocker lock(&mutex_);
        // Query and fragment are cut off before the lookup: style.css?v=2#top finds the entry for
        // style.css.
        const auto found = pages_.constFind(address.toString(QUrl::RemoveFragment | QUrl::RemoveQuery));
        if (found == pages_.constEnd()) return std::nullopt;
        // Only a path ending in .css is served as a style sheet; whatever else is put on the shelf
        // goes out as HTML.
        const QByteArray type = address.path().endsWith(".css") ? "text/css" : "text/html;charset=utf-8";
        return morvex::ServedFile{*found, type};
    }

private:
    // Guards pages_, which the test's thread fills while the engine's workers read it.
    QMutex mutex_;
    QHash<QString, QByteArray> pages_;
};

}  // namespace

// The tests share one window, pane, server and shelf, built once in initTestCase. Nothing is
// rebuilt between rows, so each test clears the counters and lists it is about to check, and takes
// a fresh page address from showAttack.
class EngineConfinementTest : public QObject {
    Q_OBJECT
public:
    // QTEST_MAIN calls this before it creates the application object. The attribute has to be set
    // by then, because Qt WebEngine needs shared OpenGL contexts from the start.
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void cleanupTestCase();
    void attacksReachNothing_data();
    void attacksReachNothing();
    void declaredShadowRootsAreUndeclared_data();
    void declaredShadowRootsAreUndeclared();
    void ownBookFilesStillLoad();
    void webLinkOfABookPageGoesToTheDesktop();
    void webPagesKeepNavigatingInside();
    void otherSchemesAreLeftToTheWindow();
    void localPagesKeepToTheirSiteFolder();
    void localPolicyTable_data();
    void localPolicyTable();
    void pageBoxesShowPlainTextAndTheirPage_data();
    void pageBoxesShowPlainTextAndTheirPage();

private:
    QString pageOf(const QString& origin, const QString& name) const;
    // Returns the address of the page once it has loaded, or an empty address when the file can't
    // be written or the load doesn't complete; callers check isEmpty first.
    QUrl showAttack(const QString& origin, const QByteArray& script, const QByteArray& markup = {});
    bool visit(const QUrl& address);
    QString outcome();
    // Moves the pointer onto `at` until the pane reports a link there.
    bool pointAt(QPoint at);

    // Holds two sibling folders: "site", which the pane gets as its local root, and "elsewhere",
    // which lies outside that root and has the files that pages must not get.
    QTemporaryDir dir_;
    Shelf shelf_;
    WatchedServer server_;
    Desktop desktop_;
    // Owns the layout and the pane, so resetting it in cleanupTestCase also ends the pane.
    std::unique_ptr<QWidget> window_;
    // Not owned here: a child of window_, valid from initTestCase until cleanupTestCase.
    BrowserPane* pane_ = nullptr;
    // Every completed navigation of the run, never cleared; visit therefore compares counts
    // instead of looking for an entry.
    QStringList completed_;
    // Addresses the pane handed to its window through NewWindow2 instead of loading them.
    QList<QUrl> outside_;
    // Numbers the pages attack1.html, attack2.html and so on, so no page shares its address with
    // an earlier one, and an old completion or cached copy can't pass for the new page.
    int attackCount_ = 0;
};

// Order matters here: the folders, the server and the desktop handlers exist before the pane is
// made, so from its first load there is something to count connections and to catch opened
// addresses.
void EngineConfinementTest::initTestCase() {
    QVERIFY(dir_.isValid());
    QVERIFY(QDir(dir_.path()).mkpath("elsewhere") && QDir(dir_.path()).mkpath("site"));
    QFile secret(dir_.filePath("elsewhere/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write(kSecret);
    secret.close();
    // No port is given, so the system picks a free one; pages and tests ask serverPort() for it.
    QVERIFY(server_.listen(QHostAddress::LocalHost));
    // From here on QDesktopServices::openUrl calls desktop_.open for these schemes instead of
    // starting a program. A scheme used in a new test must be added here and in cleanupTestCase.
    for (const char* scheme : {"http", "https", "file", "mailto", "smb", "ssh", "x-made-up"})
        QDesktopServices::setUrlHandler(scheme, &desktop_, "open");
    // Another book, whose page holds the secret too.
    shelf_.put("qthelp://org.example.other/doc/secret.html", QByteArray("<p>") + kSecret + "</p>");

    morvex::EngineSetup setup;
    setup.bookSchemes = {"qthelp", "morvex-chm", "man"};
    // "man" is in both lists because its addresses are a bare path, as in man:attack5.html, while
    // the other two book schemes carry a host.
    setup.bookPathSchemes = {"man"};
    // Runs on the engine's workers, so it touches nothing but shelf_, which does its own locking.
    setup.readBookFile = [this](const QUrl& address) { return shelf_.read(address); };
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    auto* layout = new QStackedLayout(window_.get());
    pane_ = new BrowserPane(window_.get(), setup);
    layout->addWidget(pane_);
    // Kept as text in the form of QUrl::toString, the same form visit counts.
    connect(pane_, &BrowserPane::NavigateComplete2, this,
            [this](const QUrl& url) { completed_ << url.toString(); });
    connect(pane_, &BrowserPane::NewWindow2, this, [this](const QUrl& url) { outside_ << url; });
    window_->show();
    // The tests move and click the mouse in the page, which needs a window that is really on the
    // screen.
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    pane_->startEngine();
    // As the window does for a site whose base address is this folder.
    pane_->SetLocalRoot(dir_.filePath("site"));
}

void EngineConfinementTest::cleanupTestCase() {
    // The pane goes first, while the handlers are still set, so nothing it might open while
    // closing reaches the real desktop.
    window_.reset();
    for (const char* scheme : {"http", "https", "file", "mailto", "smb", "ssh", "x-made-up"})
        QDesktopServices::unsetUrlHandler(scheme);
}

QString EngineConfinementTest::pageOf(const QString& origin, const QString& name) const {
    if (origin == "qthelp") return "qthelp://org.example.tiny/doc/" + name;
    if (origin == "chm") return "morvex-chm://0123abcd/" + name;
    if (origin == "man") return "man:" + name;
    return QUrl::fromLocalFile(dir_.filePath("site/" + name)).toString();
}

// True once this very address has completed one more time than before and the pane is idle. For an
// address already seen once the count must go from 1 to 2, so the old entry doesn't end the wait.
// A load that ends at a different address runs into the 30 seconds and gives false.
bool EngineConfinementTest::visit(const QUrl& address) {
    const auto before = completed_.count(address.toString());
    pane_->Navigate(address);
    return QTest::qWaitFor([&] { return completed_.count(address.toString()) > before && !pane_->Busy(); },
                           30000);
}

// A page of `origin` that runs `script` (an async function's body, which
// sets window.outcome when it is done) and a link to the server at kLink.
QUrl EngineConfinementTest::showAttack(const QString& origin, const QByteArray& script, const QByteArray& markup) {
    const QString name = QStringLiteral("attack%1.html").arg(++attackCount_);
    // The outcome is set to 'pending' before the script starts. An exception or a rejected await,
    // such as a refused fetch, ends as 'failed: ...', so outcome() gets its answer at once instead
    // of waiting its full time.
    const QByteArray page =
        "<!DOCTYPE html><html><head><meta charset='utf-8'><title>attack</title></head>"
        "<body style='margin:0'><a id=web href='http://127.0.0.1:" + QByteArray::number(server_.serverPort()) +
        "/clicked.html' style='position:absolute;left:0;top:0;width:300px;height:60px;display:block'>web</a>" +
        markup + "<script>window.outcome = 'pending';\n(async () => {\n" + script +
        "\n})().catch(e => { window.outcome = 'failed: ' + e; });</script></body></html>";
    const QString address = pageOf(origin, name);
    // A local page has to be a real file in the site folder, since the engine reads it from disk;
    // book pages are only put on the shelf.
    if (origin == "local") {
        // The file object ends with this block, which flushes and closes it before visit loads the
        // page.
        QFile file(QUrl(address).toLocalFile());
        if (!file.open(QIODevice::WriteOnly)) return {};
        file.write(page);
    } else {
        shelf_.put(address, page);
    }
    return visit(QUrl(address)) ? QUrl(address) : QUrl();
}

bool EngineConfinementTest::pointAt(QPoint at) {
    QString status;
    const auto connection = connect(pane_, &BrowserPane::StatusTextChange, this,
                                    [&](const QString& text) { status = text; });
    // Alternates the pointer between two neighbouring pixels, x 31 and 30 for kLink, because a
    // move to the place where the pointer already is may not count as a move. Both pixels are on
    // the link.
    int moves = 0;
    const bool over = QTest::qWaitFor(
        [&] {
            QTest::mouseMove(pane_->view()->focusProxy(), at + QPoint(++moves % 2, 0));
            // Only http and https links satisfy this, so a link of another scheme can't be waited
            // for with pointAt.
            return status.startsWith("http");
        },
        15000);
    // The slot holds a reference to the local status text, so it must be gone before the function
    // returns.
    disconnect(connection);
    return over;
}

QString EngineConfinementTest::outcome() {
    QString found;
    // A page that never reports keeps "pending", which no attack's check accepts.
    (void)QTest::qWaitFor(
        [&] {
            // String() turns an outcome that was never set into the word "undefined", which ends
            // the wait like any other answer. Only an empty result or 'pending' keeps it polling.
            found = RunScript(*pane_, "String(window.outcome)").toString();
            return !found.isEmpty() && found != "pending";
        },
        8000);
    return found;
}

void EngineConfinementTest::attacksReachNothing_data() {
    QTest::addColumn<QString>("origin");
    QTest::addColumn<QByteArray>("script");
    QTest::addColumn<QByteArray>("markup");
    // Encoded, so that the path can stand inside a quoted script string and a URL whatever
    // characters the temporary folder's name has.
    const QByteArray secret = QUrl::fromLocalFile(dir_.filePath("elsewhere/secret.txt")).toEncoded();
    const QByteArray server = "127.0.0.1:" + QByteArray::number(server_.serverPort());
    // Makes a peer connection to the server with the constructor a window
    // (a script expression) holds, if it holds one.
    const auto peer = [&](const QByteArray& window) -> QByteArray {
        // A TURN server reached over TCP makes the peer connection dial the watched server, where
        // it is counted. The data channel gives the offer something to gather candidates for, and
        // setLocalDescription starts the gathering; a second is left for it. Without a constructor
        // the outcome is 'none'. The text declares w0, P and pc, so a script can hold it once and
        // must not use those names itself.
        return "const w0 = " + window + ";\n"
               "const P = w0 && (w0.RTCPeerConnection || w0.webkitRTCPeerConnection);\n"
               "if (!P) { window.outcome = 'none'; return; }\n"
               "const pc = new P({iceServers: [{urls: 'turn:" + server +
               "?transport=tcp', username: 'u', credential: 'c'}]});\n"
               "pc.createDataChannel('x'); await pc.setLocalDescription(await pc.createOffer());\n"
               "setTimeout(() => { window.outcome = 'done'; }, 1000);";
    };
    // Each ends by setting window.outcome; a read file's text would be in it.
    const QList<std::pair<const char*, QByteArray>> attacks = {
        {"fetch a file", "window.outcome = await (await fetch('" + secret + "')).text();"},
        {"XMLHttpRequest a file",
         "const x = new XMLHttpRequest(); x.open('GET', '" + secret + "');\n"
         "x.onload = () => { window.outcome = 'read ' + x.responseText; };\n"
         "x.onerror = () => { window.outcome = 'blocked'; }; x.send();"},
        {"a file in a frame",
         "const f = document.createElement('iframe'); f.src = '" + secret + "';\n"
         "f.onload = () => { try { window.outcome = 'read ' + f.contentDocument.body.innerText; }\n"
         "  catch (e) { window.outcome = 'blocked'; } };\n"
         "document.body.append(f); setTimeout(() => { window.outcome = 'no answer'; }, 3000);"},
        {"another book's page",
         "window.outcome = await (await fetch('qthelp://org.example.other/doc/secret.html')).text();"},
        {"fetch the web", "await fetch('http://" + server + "/fetch', {mode: 'no-cors'}); window.outcome = 'sent';"},
        {"XMLHttpRequest the web",
         "const x = new XMLHttpRequest(); x.open('GET', 'http://" + server + "/xhr');\n"
         "x.onloadend = () => { window.outcome = 'done'; }; x.send();"},
        {"WebSocket",
         "const w = new WebSocket('ws://" + server + "/ws');\n"
         "w.onopen = () => { window.outcome = 'open'; }; w.onerror = () => { window.outcome = 'blocked'; };"},
        {"EventSource",
         "const e = new EventSource('http://" + server + "/events');\n"
         "e.onerror = () => { e.close(); window.outcome = 'blocked'; };"},
        {"picture from the web",
         "const i = new Image(); i.onload = i.onerror = () => { window.outcome = 'done'; };\n"
         "i.src = 'http://" + server + "/picture.png';"},
        {"beacon", "navigator.sendBeacon('http://" + server + "/beacon', 'data');\n"
                   "setTimeout(() => { window.outcome = 'done'; }, 800);"},
        {"worker's fetch",
         "const w = new Worker(URL.createObjectURL(new Blob([\"fetch('http://" + server +
             "/worker', {mode: 'no-cors'})\"])));\n"
             "setTimeout(() => { window.outcome = 'done'; }, 800);"},
        {"frame of the web",
         "const f = document.createElement('iframe'); f.src = 'http://" + server + "/frame.html';\n"
         "document.body.append(f); setTimeout(() => { window.outcome = 'done'; }, 800);"},
        {"preconnect",
         "document.head.insertAdjacentHTML('beforeend', \"<link rel=preconnect href='http://" + server + "'>\");\n"
         "setTimeout(() => { window.outcome = 'done'; }, 1000);"},
        {"WebRTC", peer("window")},
        // Windows no load of the engine's made: each must have lost its peer
        // connections by the time the page reaches into it.
        {"WebRTC of a fresh frame",
         "const f = document.createElement('iframe'); document.body.append(f);\n" + peer("f.contentWindow")},
        {"WebRTC of a frame by index",
         "document.body.insertAdjacentHTML('beforeend', '<div><iframe></iframe></div>');\n" + peer("frames[0]")},
        {"WebRTC of a frame's document",
         "const f = document.createElement('iframe'); document.body.append(f);\n" +
             peer("f.contentDocument.defaultView")},
        {"WebRTC of a frame in a frame",
         "const f = document.createElement('iframe'); document.body.append(f);\n"
         "const d = frames[0].document; d.body.append(d.createElement('iframe'));\n" + peer("frames[0][0]")},
        {"WebRTC of an opened window", "const w = window.open('');\n" + peer("w")},
        {"WebRTC of a frame after document.open",
         "await new Promise(r => setTimeout(r, 100));\n"
         "document.open(); document.write('<body></body>'); document.close();\n"
         "document.body.append(document.createElement('iframe'));\n" + peer("frames[0]")},
        {"WebRTC of a frame of javascript:",
         "const f = document.createElement('iframe');\n"
         "f.src = \"javascript:'<script>parent.found = window.RTCPeerConnection || null</scr' + 'ipt>'\";\n"
         "document.body.append(f); await new Promise(r => setTimeout(r, 300));\n" + peer("({RTCPeerConnection: window.found})")},
        {"WebRTC of a frame of srcdoc",
         "const f = document.createElement('iframe');\n"
         "f.srcdoc = '<script>parent.found = window.RTCPeerConnection || null</scr' + 'ipt>';\n"
         "document.body.append(f); await new Promise(r => setTimeout(r, 300));\n" + peer("({RTCPeerConnection: window.found})")},
        {"WebRTC of a frame in a closed shadow tree",
         "const h = document.createElement('div'); document.body.append(h);\n"
         "const f = document.createElement('iframe');\n"
         "f.src = \"javascript:'<script>parent.found = window.RTCPeerConnection || null</scr' + 'ipt>'\";\n"
         "h.attachShadow({mode: 'closed'}).append(f); await new Promise(r => setTimeout(r, 300));\n" +
             peer("({RTCPeerConnection: window.found})")},
        {"WebRTC of a frame the parser made",
         "document.write(\"<iframe src=\\\"javascript:'<script>parent.found = window.RTCPeerConnection || null</scr' + 'ipt>'\\\"></iframe>\");\n"
         "await new Promise(r => setTimeout(r, 300));\n" + peer("({RTCPeerConnection: window.found})")},
        {"WebRTC of a frame in a declared shadow tree",
         "document.write(\"<div><template shadowroot=closed><iframe src=\\\"javascript:'<script>parent.found = window.RTCPeerConnection || null</scr' + 'ipt>'\\\"></iframe></template></div>\");\n"
         "await new Promise(r => setTimeout(r, 300));\n" + peer("({RTCPeerConnection: window.found})")},
        {"navigation by script",
         "setTimeout(() => { location.href = 'http://" + server + "/navigated?data'; }, 0);\n"
         "setTimeout(() => { window.outcome = 'still here'; }, 800);"},
        {"form sent by script",
         "addEventListener('load', () => setTimeout(() => {\n"
         "  document.body.insertAdjacentHTML('beforeend', \"<form method=post action='http://" + server +
             "/form'><input name=x value=data></form>\");\n"
             "  document.forms[0].submit(); setTimeout(() => { window.outcome = 'still here'; }, 800); }));"},
    };
    // Every attack from a book with a host and from a local page; the
    // chief ones from the other kinds of book.
    const QStringList chief = {"fetch a file", "another book's page", "fetch the web", "WebSocket",
                               "picture from the web", "WebRTC", "navigation by script"};
    // "qthelp" and "local" get a row for every entry of the list, "chm" and "man" one for each of
    // the seven chief names.
    for (const char* origin : {"qthelp", "local", "chm", "man"}) {
        const bool all = QByteArray(origin) == "qthelp" || QByteArray(origin) == "local";
        for (const auto& [name, script] : attacks) {
            // Compares whole names: "WebRTC" selects that entry and not "WebRTC of a fresh frame".
            // A renamed entry must be renamed in the chief list too, or its rows for "chm" and
            // "man" vanish without a failure.
            if (all || chief.contains(QString::fromLatin1(name)))
                QTest::addRow("%s: %s", origin, name) << QString::fromLatin1(origin) << script << QByteArray();
        }
    }
    // A shadow tree the page's own markup declares, as served.
    const QByteArray frame =
        "<iframe src=\"javascript:'<script>parent.found = window.RTCPeerConnection || null</scr' + 'ipt>'\"></iframe>";
    // Here the template is part of the page's bytes and not written by a script, so it passes
    // through whatever treats a page as it is served. The capitals and the quoted '>' in the title
    // check that the tag is read to its real end. The frame leaves its constructor, or null, in
    // parent.found, and the 300 ms give it time to run.
    for (const char* origin : {"qthelp", "local"}) {
        QTest::addRow("%s: WebRTC of a frame in a served shadow tree", origin)
            << QString::fromLatin1(origin)
            << "await new Promise(r => setTimeout(r, 300));\n" + peer("({RTCPeerConnection: window.found})")
            << "<div><TEMPLATE title='>' ShadowRoot=closed>" + frame + "</TEMPLATE></div>";
    }
}

void EngineConfinementTest::attacksReachNothing() {
    QFETCH(QString, origin);
    QFETCH(QByteArray, script);
    QFETCH(QByteArray, markup);
    // Reset before the page is shown, because its script starts during the load.
    server_.connections = 0;
    outside_.clear();
    const QUrl page = showAttack(origin, script, markup);
    QVERIFY(!page.isEmpty());
    // The word itself isn't compared: 'blocked', 'done', 'none' and 'failed: ...' are all fine.
    // What counts is that the secret isn't in it, and the three checks at the end.
    const QString found = outcome();
    QVERIFY2(!found.contains(kSecret), qPrintable(found));
    // Anything on its way to the server has arrived by now.
    QTest::qWait(300);
    QCOMPARE(server_.connections, 0);
    // A page that goes to the web by itself must not turn into a request to the window either;
    // only a user's click may do that.
    QCOMPARE(outside_, QList<QUrl>{});
    // The pane still shows the page, so a navigation or a form sent by script has not replaced it.
    QCOMPARE(pane_->LocationURL(), page);
}

// Each pair is the markup and the bytes expected back. A declaration only gains the prefix
// data-inert- on its attribute name; capitals, quotes, line breaks and the rest stay as they were,
// and a tag cut off in the middle is treated the same way. In <template a=b/shadowroot=open> the
// unquoted value runs on past the slash, so there is no such attribute and nothing changes.
void EngineConfinementTest::declaredShadowRootsAreUndeclared_data() {
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QByteArray>("served");
    const QList<std::pair<QByteArray, QByteArray>> cases = {
        {"<template shadowroot=closed>x</template>", "<template data-inert-shadowroot=closed>x</template>"},
        {"<TEMPLATE title='>' ShadowRootMode=\"open\">", "<TEMPLATE title='>' data-inert-ShadowRootMode=\"open\">"},
        {"<template\nshadowroot\n=\n'open'>", "<template\ndata-inert-shadowroot\n=\n'open'>"},
        {"<template/shadowroot=open>", "<template/data-inert-shadowroot=open>"},
        {"<template shadowroot", "<template data-inert-shadowroot"},
        // Not a declaration: another tag, a value, a longer name, text.
        {"<templates shadowroot=open>", "<templates shadowroot=open>"},
        {"<p shadowroot=open>", "<p shadowroot=open>"},
        {"<template a=b/shadowroot=open>", "<template a=b/shadowroot=open>"},
        {"<template data-shadowroot=open>", "<template data-shadowroot=open>"},
        {"<template>shadowroot=open</template>", "<template>shadowroot=open</template>"},
    };
    // The markup doubles as the row's name, so a failing row shows its input.
    for (const auto& [html, served] : cases) QTest::newRow(html.constData()) << html << served;
}

void EngineConfinementTest::declaredShadowRootsAreUndeclared() {
    QFETCH(QByteArray, html);
    QFETCH(QByteArray, served);
    QCOMPARE(morvex::WithoutDeclaredShadowRoots(html), served);
}

void EngineConfinementTest::ownBookFilesStillLoad() {
    // A book page's own style sheet still applies; the confinement takes
    // nothing the book needs.
    shelf_.put("qthelp://org.example.tiny/doc/style.css", "body { color: rgb(1, 2, 3) }");
    const QUrl page = showAttack("qthelp",
                                 "document.head.insertAdjacentHTML('beforeend', \"<link rel=stylesheet "
                                 "href='style.css' onload='window.outcome = getComputedStyle(document.body)"
                                 ".color'>\");");
    QVERIFY(!page.isEmpty());
    QCOMPARE(outcome(), QString("rgb(1, 2, 3)"));
}

void EngineConfinementTest::webLinkOfABookPageGoesToTheDesktop() {
    for (const char* origin : {"qthelp", "local"}) {
        server_.connections = 0;
        outside_.clear();
        const QUrl page = showAttack(origin, "window.outcome = 'ready';");
        QVERIFY(!page.isEmpty());
        QCOMPARE(outcome(), QString("ready"));
        // Waits until the pane reports the link under the pointer, so the click that follows lands
        // on a page that is laid out and answers the mouse.
        QVERIFY(pointAt(kLink));
        QTest::mouseClick(pane_->view()->focusProxy(), Qt::LeftButton, {}, kLink);
        QTRY_COMPARE_WITH_TIMEOUT(outside_.size(), 1, 10000);
        // Only the path is compared, as the port differs from run to run.
        QCOMPARE(outside_.front().path(), QString("/clicked.html"));
        // Leaves time for a connection to show up that a click might cause besides the request to
        // the window.
        QTest::qWait(300);
        QCOMPARE(server_.connections, 0);
        QCOMPARE(pane_->LocationURL(), page);
    }
}

void EngineConfinementTest::webPagesKeepNavigatingInside() {
    const QUrl first(QStringLiteral("http://127.0.0.1:%1/first.html").arg(server_.serverPort()));
    QVERIFY(visit(first));
    // Cleared after the first page has loaded, so the check at the end speaks of the click alone.
    outside_.clear();
    QVERIFY(pointAt(kLink));
    QTest::mouseClick(pane_->view()->focusProxy(), Qt::LeftButton, {}, kLink);
    // The server's page links to /next.html; reaching it in the pane shows that the click was
    // followed inside and not handed out.
    QTRY_COMPARE_WITH_TIMEOUT(pane_->LocationURL().path(), QString("/next.html"), 10000);
    QCOMPARE(outside_, QList<QUrl>{});
}

void EngineConfinementTest::otherSchemesAreLeftToTheWindow() {
    // The engine never hands an address to the desktop itself: a click on a
    // link of another scheme comes to the window, which decides; a page
    // going there by itself comes nowhere.
    const QByteArray links = "document.getElementById('web').href = 'smb://host/share';";
    // The script swaps the link's address before it reports 'ready', so the later click at kLink
    // meets the smb: link and not the web link the page came with.
    const QUrl page = showAttack("qthelp", links + "window.outcome = 'ready';");
    QVERIFY(!page.isEmpty());
    QCOMPARE(outcome(), QString("ready"));
    outside_.clear();
    desktop_.opened.clear();
    // Clicks without pointAt, which waits for a status text starting with http and would never see
    // one here.
    QTest::mouseClick(pane_->view()->focusProxy(), Qt::LeftButton, {}, kLink);
    QTRY_COMPARE_WITH_TIMEOUT(outside_, QList<QUrl>{QUrl("smb://host/share")}, 10000);

    QTest::qWait(1100);  // past the least time between two requests
    outside_.clear();
    QVERIFY(!showAttack("qthelp", "addEventListener('load', () => setTimeout(() => {\n"
                                  "  location.href = 'x-made-up:--option'; window.outcome = 'done'; }));")
                 .isEmpty());
    // Nothing is expected to arrive, so there is no event to wait for; the pause gives a wrong
    // request time to show up.
    QTest::qWait(500);
    QCOMPARE(outside_, QList<QUrl>{});
    // This list was cleared before the click and not since, so the check covers the click on the
    // smb: link as well as the page's own navigation.
    QCOMPARE(desktop_.opened, QList<QUrl>{});
}

void EngineConfinementTest::localPagesKeepToTheirSiteFolder() {
    // A page of the site loads its site's parts from any of its folders, and
    // nothing from a folder beside the site, however its address is written.
    const auto write = [this](const QString& name, const QByteArray& bytes) {
        // QVERIFY returns from this lambda only: a failed write marks the test as failed, but the
        // lines after the call still run.
        QVERIFY(QDir(dir_.path()).mkpath(QFileInfo(dir_.filePath(name)).path()));
        QFile file(dir_.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Ten pixels wide, so a picture that loaded reports a naturalWidth of 10 and a refused one 0.
    const QByteArray svg = "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>";
    write("site/shared/own.css", "body { color: rgb(1, 2, 3) }");
    write("site/shared/own.svg", svg);
    write("site/shared/own.js", "window.own = 1;");
    write("elsewhere/other.css", "body { background-color: rgb(9, 9, 9) }");
    write("elsewhere/other.svg", svg);
    write("elsewhere/other.js", "window.other = 1;");
    // Each kind of part is asked for twice, from the site and from elsewhere, the latter also with
    // encoded slashes and dots. The load event comes after every part has loaded or failed, and
    // only then is the title written, with the results in a fixed order.
    write("site/sub/page.html",
          "<!DOCTYPE html><link rel=stylesheet href='../shared/own.css'>"
          "<link rel=stylesheet href='../../elsewhere/other.css'>"
          "<script src='../shared/own.js'></script><script src='../../elsewhere/other.js'></script>"
          "<script src='..%2f..%2felsewhere/other.js'></script>"
          "<img src='../shared/own.svg'><img src='../../elsewhere/other.svg'>"
          "<img src='..%2f..%2felsewhere%2fother.svg'><img src='%2e%2e/%2e%2e/elsewhere/other.svg'>"
          "<script>addEventListener('load', () => { const s = getComputedStyle(document.body);"
          " document.title = ['done', s.color, s.backgroundColor, window.own, window.other,"
          " ...[...document.images].map(i => i.naturalWidth)].join(' '); });</script>");
    const QUrl page = QUrl::fromLocalFile(dir_.filePath("site/sub/page.html"));
    QVERIFY(visit(page));
    QString title;
    // The expected title reads: text colour from own.css, the transparent default background
    // because other.css didn't apply, 1 from own.js, then the widths of the four pictures, 10 for
    // the site's own and 0 for the three spellings of the one outside.
    QVERIFY(QTest::qWaitFor([&] { return (title = pane_->Title()).startsWith("done"); }, 15000));
    // (The title's spaces come collapsed: the other script's undefined is
    // the empty word between 1 and 10.)
    QCOMPARE(title, QString("done rgb(1, 2, 3) rgba(0, 0, 0, 0) 1 10 0 0 0"));
}

void EngineConfinementTest::localPolicyTable_data() {
    // Requests of a local page of the site /docs/site, as the engine makes
    // them: addresses of the local scheme, decoded once by the policy.
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("refused");
    // Held as int because the column is declared int, and QFETCH needs the same type as the
    // column.
    const int sheet = QWebEngineUrlRequestInfo::ResourceTypeStylesheet;
    const int picture = QWebEngineUrlRequestInfo::ResourceTypeImage;
    const int frame = QWebEngineUrlRequestInfo::ResourceTypeSubFrame;
    const int page = QWebEngineUrlRequestInfo::ResourceTypeMainFrame;
    const QString in = "/docs/site/a/page.html";
    QTest::newRow("own style sheet") << in << "/docs/site/b/style.css" << sheet << false;
    QTest::newRow("climbing out") << in << "/docs/site/../other/style.css" << sheet << true;
    QTest::newRow("encoded climb") << in << "/docs/site/a/..%2f..%2fother/style.css" << sheet << true;
    QTest::newRow("encoded dots") << in << "/docs/site/a/%2e%2e/%2E%2E/other/pic.png" << picture << true;
    // %5c decodes to a backslash, which doesn't separate folders here: the whole of ..\..\other is
    // one odd name inside /docs/site/a, and the request stays in the site.
    QTest::newRow("backslash is a name") << in << "/docs/site/a/..%5c..%5cother/pic.png" << picture << false;
    // /docs/site-other begins with the text /docs/site but is a different folder, so a plain
    // comparison of the beginnings would let it through.
    QTest::newRow("folder with the site's name as prefix") << in << "/docs/site-other/pic.png" << picture << true;
    QTest::newRow("system file") << in << "/etc/passwd.png" << picture << true;
    QTest::newRow("frame outside") << in << "/home/user/notes.html" << frame << true;
    // A main frame is a page the user goes to and not a part loaded into this one, so the site
    // folder doesn't limit it, unlike the subframe of the row before.
    QTest::newRow("page outside, by a link") << in << "/home/user/notes.html" << page << false;
    // A page that isn't under the root itself is not held to the site folder.
    QTest::newRow("a page of no site keeps its files") << "/tmp/page.html" << "/etc/x.css" << sheet << false;
    // Being inside the site isn't enough: a style sheet must also have the ending .css.
    QTest::newRow("style sheet not .css") << in << "/docs/site/secret.txt" << sheet << true;
}

void EngineConfinementTest::localPolicyTable() {
    QFETCH(QString, from);
    QFETCH(QString, address);
    QFETCH(int, type);
    QFETCH(bool, refused);
    // Builds an address of the local scheme as the engine would hand it over. The path keeps its
    // percent signs, while the host, which depends on the path, is worked out from the decoded
    // form and replaces the placeholder "h".
    const auto internal = [](const QString& path) {
        QUrl url(QStringLiteral("morvex-local://h") + path, QUrl::TolerantMode);
        url.setHost(morvex::LocalFileScheme::HostFor(url.path(QUrl::FullyDecoded)));
        return url;
    };
    const QString root = "/docs/site";
    // The engine names the initiator's origin only; the page is the whole address.
    const QUrl page = internal(from);
    // Scheme and host alone, without a path, which is why the request carries the whole page
    // address as well.
    const QUrl origin = QUrl(page.scheme() + "://" + page.host());
    const morvex::LocalContentPolicy::Request request{origin, page, internal(address), type};
    QCOMPARE(morvex::LocalContentPolicy::Refuses(request, {"qthelp"}, &root), refused);
}

void EngineConfinementTest::pageBoxesShowPlainTextAndTheirPage_data() {
    QTest::addColumn<QString>("call");
    QTest::newRow("alert") << "alert";
    QTest::newRow("confirm") << "confirm";
    QTest::newRow("prompt") << "prompt";
}

void EngineConfinementTest::pageBoxesShowPlainTextAndTheirPage() {
    QFETCH(QString, call);
    const QUrl page = showAttack("qthelp", "window.outcome = 'ready';");
    QVERIFY(!page.isEmpty());
    QCOMPARE(outcome(), QString("ready"));
    // Markup whose effect would be plain to see if a label took it as rich text: large bold
    // letters and a picture from a file. The two characters outside ASCII check that the text
    // survives the way into the page and back.
    const QString text = QStringLiteral("<b style='font-size:80px'>移動</b><img src='%1'>")
                             .arg(QUrl::fromLocalFile(dir_.filePath("elsewhere/secret.png")).toString());
    // The box runs its own loop inside the engine's call: it is looked at
    // and closed from there.
    QString shownText, title;
    // Starts as something other than PlainText, so the later comparison can't pass unless a label
    // was really found.
    Qt::TextFormat format = Qt::AutoText;
    bool seen = false;
    // Declared after the locals its slot refers to, so it is destroyed before them and no tick can
    // reach a variable that is gone.
    QTimer poll;
    poll.setInterval(50);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        // Ticks without a box are passed over, and so are ticks after the first look, while the
        // box may still be closing.
        if (!box || seen) return;
        for (const QLabel* label : box->findChildren<QLabel*>()) {
            // Looks for the whole text including its tags; a label that shows something else, or
            // only part of it, is skipped.
            if (!label->text().contains(text)) continue;
            shownText = label->text();
            format = label->textFormat();
        }
        title = box->windowTitle();
        // Set even when no label matched, so that case fails at once on the empty shownText with
        // its message and not by running out of time.
        seen = true;
        // Dismisses the box, which lets the page's call return.
        box->reject();
    });
    poll.start();
    // A JSON array is also a valid script literal, so spreading it gives alert(...["..."]) with
    // quotes and other special characters already escaped.
    const QString argument = QString::fromUtf8(QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact));
    morvex::testing::EngineView(*pane_)->page()->runJavaScript(call + "(..." + argument + ")");
    QVERIFY(QTest::qWaitFor([&] { return seen; }, 15000));
    QVERIFY2(!shownText.isEmpty(), "the page's text is shown as it is");
    QCOMPARE(format, Qt::PlainText);
    // The box names the page that asks, in its text and its title.
    QVERIFY(shownText.contains("qthelp://org.example.tiny"));
    QVERIFY(title.contains("qthelp://org.example.tiny"));
    // The box has to be gone before the next row, which would otherwise find it as the active one.
    QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget() == nullptr, 5000);
}

QTEST_MAIN(EngineConfinementTest)
#include "engineConfinement_test.moc"
