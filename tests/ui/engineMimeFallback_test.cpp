// Local pages on a machine without the shared MIME database (some containers,
// Nix, Flatpak set-ups): XDG_DATA_DIRS and XDG_DATA_HOME name empty folders,
// and a page with its style sheet, script, picture and font still shows.

#include <QApplication>
#include <QFile>
#include <QMimeDatabase>
#include <QStackedLayout>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "BrowserPane.h"

using morvex::BrowserPane;

class EngineMimeFallbackTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void localPagesShowWithoutTheDatabase();

private:
    void write(const QString& name, const QByteArray& bytes);

    QTemporaryDir dir_;
    std::unique_ptr<QWidget> window_;
    BrowserPane* pane_ = nullptr;
};

void EngineMimeFallbackTest::write(const QString& name, const QByteArray& bytes) {
    QFile file(dir_.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

void EngineMimeFallbackTest::initTestCase() {
    QVERIFY(dir_.isValid());
    // The database really is missing here: a page's name tells nothing.
    if (QMimeDatabase().mimeTypeForFile("x.html", QMimeDatabase::MatchExtension).name() == "text/html")
        QSKIP("this Qt carries a MIME database of its own");
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    auto* layout = new QStackedLayout(window_.get());
    pane_ = new BrowserPane(window_.get());
    layout->addWidget(pane_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    pane_->startEngine();
}

void EngineMimeFallbackTest::cleanupTestCase() {
    window_.reset();
}

void EngineMimeFallbackTest::localPagesShowWithoutTheDatabase() {
    // A 1x1 PNG.
    write("dot.png", QByteArray::fromBase64("iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8BQDwAEhQGAhKmMIQAAAABJRU5ErkJggg=="));
    write("style.css", "body { color: rgb(1, 2, 3) }");
    write("code.js", "window.fromScript = 42;");
    write("page.html",
          "<!DOCTYPE html><html><head><meta charset='utf-8'><link rel=stylesheet href='style.css'>"
          "<script src='code.js'></script></head><body><img src='dot.png'>"
          "<script>addEventListener('load', () => { document.title = ['done', "
          "getComputedStyle(document.body).color, window.fromScript, document.images[0].naturalWidth]"
          ".join(' '); });</script></body></html>");
    pane_->Navigate(QUrl::fromLocalFile(dir_.filePath("page.html")));
    QTRY_COMPARE_WITH_TIMEOUT(pane_->Title(), QString("done rgb(1, 2, 3) 42 1"), 30000);
}

int main(int argc, char** argv) {
    // Before anything reads them: no folder with a mime/ database.
    QTemporaryDir empty;
    qputenv("XDG_DATA_DIRS", QFile::encodeName(empty.path()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(empty.path()));
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    EngineMimeFallbackTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "engineMimeFallback_test.moc"
