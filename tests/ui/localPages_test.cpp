// What local pages may load, with the engine's own access to local files
// turned off: their style sheets, pictures, scripts and links (a page written
// for the test, the bundled pages, Debian's cppreference and Python books),
// but no other local file through fetch, XMLHttpRequest, a frame or a
// script element; and web pages reach no local file at all. One pane serves
// the whole class.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStackedLayout>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "BrowserPane.h"
#include "PaneRecording.h"
#include "EngineTestSupport.h"
#include "LocalFileScheme.h"

using morvex::BrowserPane;
using morvex::testing::RunScript;

namespace {

constexpr QPoint kPlainLink(20, 20);

QByteArray linkAt(QPoint at, const char* attributes, const char* label) {
    const QString style = QStringLiteral(
                              "position:absolute;display:block;width:200px;height:40px;"
                              "left:%1px;top:%2px")
                              .arg(at.x() - 10)
                              .arg(at.y() - 10);
    return QStringLiteral("<a %1 style='%2'>%3</a>\n")
        .arg(QString::fromUtf8(attributes), style, QString::fromUtf8(label))
        .toUtf8();
}

}  // namespace

// Answers every request with the same page, as a web server would.
class PageServer : public QTcpServer {
public:
    explicit PageServer(QByteArray page) : page_(std::move(page)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            socket->readAll();
            socket->write("HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                          QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
            socket->disconnectFromHost();
        });
    }

private:
    QByteArray page_;
};

class LocalPagesTest : public QObject {
    Q_OBJECT
public:
    static void initMain() { QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts); }

private slots:
    void initTestCase();
    void cleanupTestCase();

    void localPagesKeepTheirOwnFiles();
    void localPagesReadNoOtherFiles();
    void webPagesReachNoLocalFiles();
    void documentationSetsKeepWorking_data();
    void documentationSetsKeepWorking();

private:
    QUrl page(const QString& name) const { return QUrl::fromLocalFile(dir_.filePath(name)); }
    void write(const QString& name, const QByteArray& body);
    void writeRaw(const QString& name, const QByteArray& bytes);
    bool visit(const QUrl& address) { return seen_.visit(*pane_, address); }
    bool pointAt(QPoint at, const QString& expectedStatus) const { return seen_.pointAt(*pane_, at, expectedStatus); }
    QWidget* input() const { return pane_->view()->focusProxy(); }
    QString titleOnceSet(const QString& start);

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> window_;
    BrowserPane* pane_ = nullptr;
    // "before <address>" and "complete <address>", in order.
    morvex::testing::PaneRecording seen_;
    QStringList& events_ = seen_.events;
    QStringList& status_ = seen_.status;
};

void LocalPagesTest::write(const QString& name, const QByteArray& body) {
    writeRaw(name, "<!DOCTYPE html><html><body style='margin:0'>\n" + body + "</body></html>\n");
}

void LocalPagesTest::writeRaw(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void LocalPagesTest::initTestCase() {
    QVERIFY(dir_.isValid());
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    auto* layout = new QStackedLayout(window_.get());
    pane_ = new BrowserPane(window_.get());
    layout->addWidget(pane_);
    seen_.watch(pane_, this);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    pane_->startEngine();
}

void LocalPagesTest::cleanupTestCase() {
    window_.reset();
}

// A test page's findings, which it puts in its title once it has all of them.
QString LocalPagesTest::titleOnceSet(const QString& start) {
    QString title;
    const bool set = QTest::qWaitFor(
        [&] {
            title = pane_->Title();
            return title.startsWith(start);
        },
        15000);
    return set ? title : QStringLiteral("(not set) ") + title;
}

void LocalPagesTest::localPagesKeepTheirOwnFiles() {
    // Style sheets, pictures and scripts of other folders of the documentation,
    // reached through links as pages usually are.
    QVERIFY(QDir(dir_.path()).mkpath("docs/sub") && QDir(dir_.path()).mkpath("docs/shared"));
    writeRaw("docs/shared/style.css", "body { color: rgb(1, 2, 3) }");
    writeRaw("docs/shared/pic.svg", "<svg xmlns='http://www.w3.org/2000/svg' width='10' height='10'/>");
    writeRaw("docs/shared/code.js", "window.fromScript = 42;");
    write("docs/sub/page.html",
          "<link rel='stylesheet' href='../shared/style.css'><img src='../shared/pic.svg'>"
          "<script src='../shared/code.js'></script>"
          "<script>addEventListener('load', () => { document.title = 'done ' +"
          " getComputedStyle(document.body).color + ' ' + document.images[0].naturalWidth +"
          " ' ' + window.fromScript; })</script>\n" +
              linkAt(kPlainLink, "href='../%E6%97%A5%E6%9C%AC%20%E8%AA%9E.html#part'", "next"));
    write("docs/日本 語.html", "<p>next</p>");

    QVERIFY(visit(page("docs/sub/page.html")));
    QCOMPARE(titleOnceSet("done"), QString("done rgb(1, 2, 3) 10 42"));

    // A link to a page whose name needs escaping, with an anchor.
    const QUrl next = QUrl::fromLocalFile(dir_.filePath("docs/日本 語.html"));
    QUrl withAnchor = next;
    withAnchor.setFragment("part");
    events_.clear();
    QVERIFY(pointAt(kPlainLink, withAnchor.toString()));
    QTest::mouseClick(input(), Qt::LeftButton, {}, kPlainLink);
    QTRY_VERIFY_WITH_TIMEOUT(events_.contains("complete " + withAnchor.toString()), 15000);
    QCOMPARE(events_, (QStringList{"before " + withAnchor.toString(), "complete " + withAnchor.toString()}));
    QCOMPARE(pane_->LocationURL(), withAnchor);
}

void LocalPagesTest::localPagesReadNoOtherFiles() {
    // The engine's own file access is off; each way a script could read a
    // file beside its page reports whether it got the contents.
    writeRaw("secret.txt", "the secret");
    writeRaw("secret", "the secret");
    write("secret.html", "<p>the secret</p>");
    const QString secretFile = QUrl::fromLocalFile(dir_.filePath("secret.txt")).toString();
    write("reader.html",
          ("<iframe src='secret.html'></iframe><script>\n"
           "const found = {};\n"
           "const report = (key, value) => { found[key] = value;\n"
           "  if (Object.keys(found).length == 5) document.title = 'done ' +\n"
           "    ['fetch', 'fetchFile', 'xhr', 'frame', 'script'].map(k => k + ':' + found[k]).join(' '); };\n"
           "const tryFetch = (key, url) => fetch(url).then(r => r.text())\n"
           "  .then(t => report(key, t.includes('the secret') ? 'read' : 'empty'), () => report(key, 'blocked'));\n"
           "tryFetch('fetch', 'secret.txt');\n"
           "tryFetch('fetchFile', '" + secretFile + "');\n"
           "const xhr = new XMLHttpRequest(); xhr.open('GET', 'secret.txt');\n"
           "xhr.onload = () => report('xhr', xhr.responseText.includes('the secret') ? 'read' : 'empty');\n"
           "xhr.onerror = () => report('xhr', 'blocked'); xhr.send();\n"
           "addEventListener('load', () => {\n"
           "  try { report('frame', document.querySelector('iframe').contentDocument.body.innerText\n"
           "    .includes('the secret') ? 'read' : 'empty'); } catch (e) { report('frame', 'blocked'); }\n"
           "  const script = document.createElement('script');\n"
           "  script.onload = () => report('script', 'read');\n"
           "  script.onerror = () => report('script', 'blocked');\n"
           "  script.src = 'secret'; document.body.append(script); });\n"
           "</script>").toUtf8());
    QVERIFY(visit(page("reader.html")));
    QCOMPARE(titleOnceSet("done"),
             QString("done fetch:blocked fetchFile:blocked xhr:blocked frame:blocked script:blocked"));
}

void LocalPagesTest::webPagesReachNoLocalFiles() {
    // A web page aims at the local files both ways: by file: address and by
    // the address local pages are shown under.
    writeRaw("code.js", "window.fromScript = 42;");
    const QUrl scriptFile = QUrl::fromLocalFile(dir_.filePath("code.js"));
    const QUrl scriptInside = morvex::LocalFileScheme::ToEngine(scriptFile);
    PageServer server(("<!DOCTYPE html><script src='" + scriptFile.toString() +
                       "'></script><script src='" + scriptInside.toString() + "'></script>\n"
                       "<script>addEventListener('load', () => {\n"
                       "  fetch('" + QUrl::fromLocalFile("/etc/passwd").toString() + "').then(\n"
                       "    r => r.text()).then(t => 'read', () => 'blocked').then(f => {\n"
                       "      document.title = 'done ' + f + ' ' + window.fromScript; }); })\n"
                       "</script>").toUtf8());
    QVERIFY(server.listen(QHostAddress::LocalHost));
    QVERIFY(visit(QUrl(QString("http://127.0.0.1:%1/page.html").arg(server.serverPort()))));
    QCOMPARE(titleOnceSet("done"), QString("done blocked undefined"));
}

// Real documentation with its engine file access off: every style sheet and
// picture of the page loads, its scripts run, and its links lead to pages
// that do the same.
void LocalPagesTest::documentationSetsKeepWorking_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("scriptsRan");
    QTest::newRow("bundled") << QStringLiteral(MORVEX_SOURCE_DIR "/sites/html/index.html") << "true";
    // Of its scripts, the offline copy only ever gets the start-up one
    // through; the others stop at "mw is not defined", as in any browser.
    QTest::newRow("cppreference") << "/usr/share/cppreference/doc/html/en/cpp/container/vector.html"
                                  << "typeof isCompatible == 'function'";
    const QString python = "typeof jQuery == 'function' && typeof DOCUMENTATION_OPTIONS == 'object'"
                           " && typeof SphinxHighlight == 'object'";
    QTest::newRow("python") << "/usr/share/doc/python3.11/html/library/os.html" << python;
    QTest::newRow("python devhelp book") << "/usr/share/devhelp/books/python3.11/library/os.html" << python;
}

void LocalPagesTest::documentationSetsKeepWorking() {
    QFETCH(QString, file);
    QFETCH(QString, scriptsRan);
    if (!QFileInfo::exists(file)) QSKIP(qPrintable(file + " is not installed"));
    const QString loaded = QStringLiteral(
        "document.readyState == 'complete' && "
        "[...document.querySelectorAll('link[rel=stylesheet]')].every(l => l.sheet) && "
        "[...document.images].every(i => i.naturalWidth > 0) && (%1)").arg(scriptsRan);
    const auto check = [&] {
        return QTest::qWaitFor(
            [&] { return RunScript(*pane_, loaded).toBool(); }, 15000);
    };
    const QString details = QStringLiteral(
        "document.readyState + ' sheets:' + [...document.querySelectorAll('link[rel=stylesheet]')]"
        ".filter(l => !l.sheet).map(l => l.href) + ' pictures:' + [...document.images]"
        ".filter(i => !i.naturalWidth).map(i => i.src) + ' scripts:' + (%1)").arg(scriptsRan);
    QVERIFY(visit(QUrl::fromLocalFile(file)));
    QVERIFY2(check(), qPrintable(RunScript(*pane_, details).toString()));
    QVERIFY(RunScript(*pane_, "document.styleSheets.length > 0").toBool());

    // The first link to another page of the set, followed as a click would.
    const QUrl next = morvex::LocalFileScheme::FromEngine(QUrl(
        RunScript(*pane_, "[...document.links].map(a => a.href).find(h => "
                                          "h.startsWith(location.protocol) && !h.includes('#') && "
                                          "h.split('/').pop() != location.href.split('/').pop())").toString()));
    QVERIFY2(next.isLocalFile() && QFileInfo::exists(next.toLocalFile()), qPrintable(next.toString()));
    RunScript(*pane_, "document.links[[...document.links].findIndex(a => a.href.endsWith('" +
                                          next.fileName() + "'))].click()");
    QTRY_COMPARE_WITH_TIMEOUT(pane_->LocationURL(), next, 15000);
    QVERIFY2(check(), qPrintable(RunScript(*pane_, details).toString()));
}

QTEST_MAIN(LocalPagesTest)
#include "localPages_test.moc"
