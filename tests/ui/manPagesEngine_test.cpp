// Manual pages in the real engine: man:NAME(SECTION) addresses are served
// through the book handler as a scheme of paths, a page's references lead
// to other man: pages when clicked, and an address typed the way the
// address box takes it stays a man: address.

#include <QApplication>
#include <QStackedLayout>
#include <QtTest>
#include <filesystem>
#include <memory>

#include "../books/BookFixtures.h"
#include "BookArchives.h"
#include "BookEngineSetup.h"
#include "BrowserPane.h"
#include "EngineTestSupport.h"
#include "ManProcess.h"

using morvex::BrowserPane;
using morvex::testing::Load;
using morvex::testing::RunScript;

class ManPagesEngineTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void aPageIsShownAndItsReferencesLead();
    void aTypedAddressStaysAManAddress();

private:

    std::unique_ptr<morvex::test::TempFolder> dir_;
    std::shared_ptr<morvex::BookArchives> archives_ = std::make_shared<morvex::BookArchives>();
    std::unique_ptr<QWidget> window_;
    BrowserPane* pane_ = nullptr;
};

void ManPagesEngineTest::initTestCase() {
    if (morvex::FindProgram("mandoc").empty()) QSKIP("mandoc is not installed");
    qputenv("LANG", "C");
    dir_ = std::make_unique<morvex::test::TempFolder>();
    std::filesystem::create_directories(dir_->path() + "man/man1");
    dir_->write("man/man1/first.1", ".TH FIRST 1\n.SH NAME\nfirst \\- the first page\n.SH SEE ALSO\n"
                                    ".BR second (1)\n");
    dir_->write("man/man1/second.1", ".TH SECOND 1\n.SH NAME\nsecond \\- the second page\n");
    archives_->Add("man", "", dir_->path() + "man/\n");
    window_ = std::make_unique<QWidget>();
    window_->resize(800, 600);
    auto* layout = new QStackedLayout(window_.get());
    pane_ = new BrowserPane(window_.get(), morvex::BookEngineSetup(archives_));
    layout->addWidget(pane_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
    pane_->startEngine();
}

void ManPagesEngineTest::cleanupTestCase() {
    window_.reset();
}

void ManPagesEngineTest::aPageIsShownAndItsReferencesLead() {
    QCOMPARE(Load(*pane_, QUrl("man:first(1)")), std::optional<bool>(true));
    QCOMPARE(pane_->LocationURL(), QUrl("man:first(1)"));
    QVERIFY(RunScript(*pane_, "document.body.innerText").toString().contains("the first page"));
    QCOMPARE(RunScript(*pane_, "document.querySelector('a.Xr').href").toString(), QStringLiteral("man:second(1)"));
    RunScript(*pane_, "document.querySelector('a.Xr').click()");
    QTRY_COMPARE_WITH_TIMEOUT(pane_->LocationURL(), QUrl("man:second(1)"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(RunScript(*pane_, "document.body.innerText").toString().contains("the second page"), 20000);
    // A page that does not exist says so instead of showing nothing.
    QVERIFY(Load(*pane_, QUrl("man:none(1)")).has_value());
    QVERIFY(RunScript(*pane_, "document.body.innerText").toString().contains("ありません"));
}

void ManPagesEngineTest::aTypedAddressStaysAManAddress() {
    // As the address box hands a typed address on.
    QCOMPARE(QUrl::fromUserInput("man:printf(3)", QString::fromStdString(dir_->path())), QUrl("man:printf(3)"));
}

int main(int argc, char** argv) {
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ManPagesEngineTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "manPagesEngine_test.moc"
