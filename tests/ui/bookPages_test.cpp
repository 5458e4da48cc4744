// Pages inside book files in the real engine: a Qt help file and a CHM file
// made for the test, served by the engine's book handler, show their
// pictures and style sheets.

#include <QApplication>
#include <QStackedLayout>
#include <QtTest>
#include <memory>

#include "../books/BookFixtures.h"
#include "BookArchives.h"
#include "BookEngineSetup.h"
#include "BrowserPane.h"
#include "EngineTestSupport.h"

using morvex::BrowserPane;
using morvex::testing::Load;
using morvex::testing::RunScript;

// The tests share one pane and two small books made in initTestCase. A book is added to the
// archives only if its file could be made, and each format's test is skipped when its tool is not
// there.
class BookPagesTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void qtHelpPageShowsItsPictureAndStyle();
    void chmPageShowsItsPictureAndStyle();
    void aMissingPageFails();

private:
    void checkPicturesAndStyle(const QString& address);

    // Declared first, so destroyed last: the folder outlives the archives and the window.
    std::unique_ptr<morvex::test::TempFolder> dir_;
    std::shared_ptr<morvex::BookArchives> archives_ = std::make_shared<morvex::BookArchives>();
    // Stays empty when no CHM file was made, which is what the CHM test skips on.
    std::string chmKey_;
    std::unique_ptr<QWidget> window_;
    // A child of window_, deleted with it in cleanupTestCase.
    BrowserPane* pane_ = nullptr;
};

void BookPagesTest::initTestCase() {
    dir_ = std::make_unique<morvex::test::TempFolder>();
    const std::string qch = morvex::test::MakeQtHelpBook(*dir_);
    if (!qch.empty()) archives_->Add("qthelp", "org.example.tiny", qch);
    const std::string chm = morvex::test::MakeChmBook(*dir_);
    if (!chm.empty()) {
        // The key is both the name the archive is added under and the host in the page's address,
        // so the two must come from the same call.
        chmKey_ = morvex::BookArchives::FileHost(chm);
        archives_->Add("morvex-chm", chmKey_, chm);
    }
    // As the program does: the engine gets the book pages' reader as it starts.
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    auto* layout = new QStackedLayout(window_.get());
    pane_ = new BrowserPane(window_.get(), morvex::BookEngineSetup(archives_));
    layout->addWidget(pane_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    pane_->startEngine();
}

void BookPagesTest::cleanupTestCase() {
    window_.reset();
}

// A check that fails here returns from this function only; the calling test runs on, already
// marked as failed.
void BookPagesTest::checkPicturesAndStyle(const QString& address) {
    QCOMPARE(Load(*pane_, QUrl(address)), std::optional<bool>(true));
    QCOMPARE(pane_->LocationURL().host(), QUrl(address).host());
    // The picture has loaded when its natural size is known.
    QVERIFY(QTest::qWaitFor(
        [&] { return RunScript(*pane_, "document.getElementById('dot').complete && "
                              "document.getElementById('dot').naturalWidth").toInt() == 1; },
        10000));
    // Text without a style sheet is black, rgb(0, 0, 0), so this colour shows that the sheet was
    // applied.
    QCOMPARE(RunScript(*pane_, "getComputedStyle(document.body).color").toString(), QStringLiteral("rgb(1, 2, 3)"));
}

void BookPagesTest::qtHelpPageShowsItsPictureAndStyle() {
    if (morvex::test::QhelpgeneratorPath().empty()) QSKIP("qhelpgenerator is not installed");
    checkPicturesAndStyle("qthelp://org.example.tiny/doc/index.html");
    // A relative link inside the file resolves inside it.
    QCOMPARE(Load(*pane_, QUrl("qthelp://org.example.tiny/doc/sub/chapter.html#op")), std::optional<bool>(true));
    // The href property gives the absolute address, resolved against the page's own, not the text
    // written in the link.
    QCOMPARE(RunScript(*pane_, "document.querySelector('a').href").toString(),
             QStringLiteral("qthelp://org.example.tiny/doc/index.html"));
}

void BookPagesTest::chmPageShowsItsPictureAndStyle() {
    if (chmKey_.empty()) QSKIP("chmcmd (fp-utils) is not installed");
    checkPicturesAndStyle(QString::fromStdString("morvex-chm://" + chmKey_ + "/index.html"));
}

void BookPagesTest::aMissingPageFails() {
    // Expects a load that reported failure; an optional without a value would not match.
    QCOMPARE(Load(*pane_, QUrl("qthelp://org.example.tiny/doc/none.html")), std::optional<bool>(false));
}

int main(int argc, char** argv) {
    // The engine needs this attribute set before the application object is made, hence a main of
    // its own.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    BookPagesTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "bookPages_test.moc"
