// The application shell around the real window: Escape ends the program
// through the one shut-down from every control that takes the focus, once
// however often it repeats, but not with Alt, not inside the error box or
// an open list, and not in the find bar's field, which it closes; closing the window takes the same way; failures that escape a
// handler reach the error box with the "." rule, and the program goes on; the
// books stop being read when the program's loop ends.

#include <QAbstractItemView>
#include <QLineEdit>
#include <QMessageBox>

#include "AddressBox.h"
#include "Errors.h"
#include "FindBar.h"
#include "OutlineTreeView.h"
#include "ProgramOptions.h"
#include "SiteChooser.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

// Throws out of its event handler, as a failing handler of a control would.
class FailingObject : public QObject {
public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) throw EFOpenError("/nowhere/site.lst");
        return QObject::event(event);
    }
};

}  // namespace

class AppShellTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<ProgramFolder> folder_;
    std::unique_ptr<TMorvexMainForm> form_;

    QWidget* focusTarget(const QString& name) const {
        QWidget* widget = form_->findChild<QWidget*>(name);
        return widget;
    }

    // Ends the window as the program's main does after its loop, and checks
    // that the settings were saved once.
    void endWindowAndCheckSaved() {
        form_.reset();
        QCOMPARE(folder_->shutDowns, 1);
        const QByteArray settings = folder_->read("morvexviewer.ini");
        QVERIFY(settings.contains("[General]"));
        QVERIFY(settings.contains("WindowSize="));
        QVERIFY(settings.contains("StripPos="));
    }

private slots:
    void init() {
        folder_ = std::make_unique<ProgramFolder>();
        folder_->write("html.lst", Utf8(SiteText("html")));
        folder_->write("other.lst", Utf8(SiteText("other")));
        form_ = folder_->window();
        QApplication::setActiveWindow(form_.get());
        QVERIFY(QTest::qWaitForWindowActive(form_.get()));
    }

    void cleanup() {
        form_.reset();
        folder_.reset();
    }

    void escapeEndsFromEveryControl_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        for (const char* control : {"TreeView", "SiteList", "URLEdit"}) {
            QTest::addRow("%s", control) << control << Qt::KeyboardModifiers();
            QTest::addRow("%s with Shift", control)
                << control << Qt::KeyboardModifiers(Qt::ShiftModifier);
        }
    }

    void escapeEndsFromEveryControl() {
        QFETCH(QString, control);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QWidget* target = focusTarget(control);
        target->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), target);
        const int code =
            RunLoop([target, modifiers] { QTest::keyClick(target, Qt::Key_Escape, modifiers); });
        QCOMPARE(code, 0);
        endWindowAndCheckSaved();
    }

    void repeatedEscapeEndsOnce() {
        const int code = RunLoop([this] {
            QWidget* target = form_->TreeView;
            QTest::keyPress(target, Qt::Key_Escape);
            for (int i = 0; i < 3; ++i) {
                QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QString(), true);
                QApplication::sendEvent(target, &repeat);
            }
            QTest::keyRelease(target, Qt::Key_Escape);
        });
        QCOMPARE(code, 0);
        // Nothing of the repeats is left over to end the next run of the loop.
        QCOMPARE(RunLoop([] {}, 7, 100), 7);
        endWindowAndCheckSaved();
    }

    void altEscapeDoesNotEnd() {
        const int code = RunLoop(
            [this] { QTest::keyClick(form_->TreeView, Qt::Key_Escape, Qt::AltModifier); }, 7, 200);
        QCOMPARE(code, 7);
        QCOMPARE(folder_->shutDowns, 0);
    }

    void escapeInTheFindFieldOnlyClosesTheBar() {
        FindBar* bar = form_->findBar();
        QTest::keyClick(form_->TreeView, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(bar->isVisible());
        QTRY_COMPARE(QApplication::focusWidget(), bar->field());
        const int code = RunLoop(
            [bar] {
                QTest::keyClick(bar->field(), Qt::Key_Escape);
                QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(7); });
            },
            99, 5000);
        QCOMPARE(code, 7);
        QVERIFY(bar->isHidden());
        QVERIFY(!App().endRequested());
        // Anywhere else Escape ends the program as before.
        form_->TreeView->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), form_->TreeView);
        QCOMPARE(RunLoop([this] { QTest::keyClick(form_->TreeView, Qt::Key_Escape); }), 0);
        endWindowAndCheckSaved();
    }

    void escapeInTheErrorBoxOnlyClosesIt() {
        SetFailureReporter({});  // the real box
        QString shown;
        QTimer::singleShot(100, this, [&shown] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            shown = box->windowTitle() + u'|' + box->text();
            QCOMPARE(box->icon(), QMessageBox::Critical);
            QCOMPARE(box->buttons().size(), 1);
            QTest::keyClick(box, Qt::Key_Escape);
        });
        const int code = RunLoop(
            [] {
                ReportFailure(EFOpenError("/x/site.lst"));
                QTimer::singleShot(100, qApp, [] { QCoreApplication::exit(7); });
            },
            99, 5000);
        QCOMPARE(shown, QString("MorvexViewer|ファイル /x/site.lst は開けません."));
        QCOMPARE(code, 7);
    }

    void escapeInAnOpenListOnlyClosesIt() {
        const int code = RunLoop(
            [this] {
                form_->SiteList->showPopup();
                QWidget* list = form_->SiteList->view();
                QTRY_VERIFY(list->isVisible());
                QTest::keyClick(list, Qt::Key_Escape);
                QTRY_VERIFY(!list->isVisible());
                QTimer::singleShot(50, qApp, [] { QCoreApplication::exit(7); });
            },
            99, 5000);
        QCOMPARE(code, 7);
    }

    void closingTheWindowTakesTheSameWay() {
        const int code = RunLoop([this] { form_->close(); });
        QCOMPARE(code, 0);
        endWindowAndCheckSaved();
    }

    void failureEscapingAHandlerIsShownAndTheLoopGoesOn() {
        CapturedFailures failures;
        FailingObject failing;
        QEvent event(QEvent::User);
        QCOMPARE(QApplication::sendEvent(&failing, &event), false);
        QCOMPARE(failures.texts, QStringList{"ファイル /nowhere/site.lst は開けません."});
        // A failing site selection: reported, and the window keeps its outline.
        folder_->write("other.lst", QByteArray());
        form_->SiteList->setCurrentIndex(1);
        emit form_->SiteList->activated(1);
        QVERIFY(Settle(*form_));
        QCOMPARE(failures.texts.size(), 2);
        QCOMPARE(failures.texts.last(), QString("リストのインデックスが範囲を超えています (0)"));
        QCOMPARE(form_->TreeView->model()->rowCount(), 2);
    }

    // A book still being read when the loop ends stops at its next step, so
    // that the end waits for no worker: once the loop has ended, the
    // program's provider reads nothing more.
    void booksStopBeingReadWhenTheLoopEnds() {
        ProgramFolder data;
        data.write("morvexviewer/mine.devhelp2",
                   "<book title='Mine' name='mine' link='index.html'><chapters/></book>");
        data.write("no-system-books/.keep", "");
        const QByteArray home = qgetenv("XDG_DATA_HOME"), dirs = qgetenv("XDG_DATA_DIRS");
        qputenv("XDG_DATA_HOME", data.path().toUtf8());
        qputenv("XDG_DATA_DIRS", data.path("no-system-books").toUtf8());
        const MainFormOptions options = ProgramOptions({});
        qputenv("XDG_DATA_HOME", home);
        qputenv("XDG_DATA_DIRS", dirs);
        const auto listed = [&options] {
            int books = 0;
            for (const CatalogItem& item : options.provider->Scan().items) books += item.stem == "mine";
            return books;
        };
        QCOMPARE(listed(), 1);
        QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        qApp->exec();
        QCOMPARE(listed(), 0);
    }

    void finalPeriodRule_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("ends in kana") << "ファイル a は開けません"
                                      << "ファイル a は開けません.";
        QTest::newRow("ends in ')'") << "範囲を超えています (-1)"
                                     << "範囲を超えています (-1)";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("ends in a letter") << "I/O error 9"
                                          << "I/O error 9.";
        QTest::newRow("ends in '.'") << "Done."
                                     << "Done.";
        QTest::newRow("ends in '!'") << "Stop!"
                                     << "Stop!";
        QTest::newRow("ends in a blank") << "Trailing "
                                         << "Trailing ";
        QTest::newRow("ends in '/'") << "a/"
                                     << "a/.";
    }

    void finalPeriodRule() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(FailureText(std::runtime_error(message.toStdString())), shown);
    }

    void qtSpeaksJapanese() {
        // Qt's own dialogs (qtbase_ja.qm) and the locale the engine starts in;
        // the engine's own texts come with its module (engineModule_test).
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("キャンセル"));
        QCOMPARE(QLocale().language(), QLocale::Japanese);
    }

    void quotedFileTextIsDecodedByItsEncoding() {
        const QString path = "/サイト/ヘルプ.lst";
        for (const QByteArray& bytes : {Utf8(path), ShiftJis(path)}) {
            QCOMPARE(FailureText(EFOpenError(bytes.toStdString())),
                     QString("ファイル /サイト/ヘルプ.lst は開けません."));
        }
    }
};

int main(int argc, char** argv) {
    return RunTests<AppShellTest>(argc, argv);
}

#include "appShell_test.moc"
