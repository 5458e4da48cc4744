// The window with its browser engine: the engine starts only after the
// window's first paint, the entry named by argument 2 is shown once it is up,
// the focus cycle passes through the browser, and Escape pressed in the
// browser ends the program. The engine is slow to start, so one window serves
// the whole class, in the order of the tests.

#include "AddressBox.h"
#include "BrowserPane.h"
#include "OutlineTreeView.h"
#include "SearchField.h"
#include "SiteChooser.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

class BrowserWindowTest : public QObject {
    Q_OBJECT

private:
    ProgramFolder folder_;
    std::unique_ptr<TMorvexMainForm> form_;
    QUrl titlePage_;

    QWidget* focused() const { return QApplication::focusWidget(); }
    static bool holds(QWidget* control, QWidget* widget) {
        return widget && (control == widget || control->isAncestorOf(widget));
    }

private slots:
    void initTestCase() {
        folder_.write("html.lst", Utf8(SiteText("html")));
        folder_.write("html/title.html",
                      "<html><head><title>t</title></head><body>title</body></html>");
        titlePage_ = QUrl::fromLocalFile(folder_.path("html/title.html"));
    }

    void entryPageShowsOnceTheEngineIsUp() {
        CapturedFailures failures;
        MainFormOptions options;
        options.programDir = folder_.programDir();
        options.arguments = {"html", "TITLE"};
        options.settingsPath = folder_.settingsPath();
        form_ = std::make_unique<TMorvexMainForm>(std::move(options));
        // Built and painted, but the engine waits for the paint.
        QVERIFY(!form_->WebBrowser->engineStarted());
        // The window the user sees now is the one that stays: the engine's
        // arrival must not make the top level again (keys and clicks meant
        // for it would be lost, and it would flicker).
        QVERIFY(form_->isVisible());
        const WId shown = form_->winId();
        const QWindow* shownWindow = form_->windowHandle();
        QSignalSpy painted(form_.get(), &TMorvexMainForm::startupPainted);
        QVERIFY(Settle(*form_));
        QTRY_COMPARE(form_->TreeView->currentIndex().data().toString(), QString("title"));
        QVERIFY(painted.count() > 0 || painted.wait(10000));
        // The engine's module loads after that paint, away from the window.
        QTRY_VERIFY_WITH_TIMEOUT(form_->WebBrowser->engineStarted(), 20000);
        QCOMPARE(form_->WebBrowser->view()->objectName(), QString("WebBrowser"));
        // The navigation asked for at start-up waited for the engine.
        QTRY_COMPARE_WITH_TIMEOUT(form_->WebBrowser->LocationURL(), titlePage_, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(form_->URLEdit->count(), 1, 20000);
        QCOMPARE(form_->URLEdit->currentText(), titlePage_.toDisplayString());
        QVERIFY(failures.texts.isEmpty());
        QCOMPARE(form_->windowHandle(), shownWindow);
        QCOMPARE(form_->winId(), shown);
    }

    void tabCyclesThroughTheBrowser() {
        QVERIFY(form_);
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
        form_->TreeView->setFocus();
        QTRY_COMPARE(focused(), form_->TreeView);
        QWidget* browser = form_->WebBrowser->view();
        const QList<QWidget*> cycle = {form_->SiteList, form_->SearchEdit, browser, form_->URLEdit,
                                       form_->TreeView};
        for (QWidget* next : cycle) {
            QTest::keyClick(focused(), Qt::Key_Tab);
            QTRY_VERIFY2(holds(next, focused()), qPrintable(next->objectName()));
        }
    }

    void escapeInTheBrowserEnds() {
        QVERIFY(form_);
        QWidget* browser = form_->WebBrowser->view();
        browser->setFocus();
        QTRY_VERIFY(holds(browser, focused()));
        const int code = RunLoop([this] { QTest::keyClick(focused(), Qt::Key_Escape); });
        QCOMPARE(code, 0);
        form_.reset();
        QVERIFY(folder_.read("morvexviewer.ini").contains("StripPos="));
    }
};

int main(int argc, char** argv) {
    return RunTests<BrowserWindowTest>(argc, argv);
}

#include "browserWindow_test.moc"
