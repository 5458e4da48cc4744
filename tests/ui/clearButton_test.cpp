// The button that empties a field, in the window's search field and its find
// bar: hidden while the field is empty, shown once it holds text; a click
// empties it, reported as an edit, and hides it again. Made with the
// program's picture, not looked up in the desktop's icon theme.

#include <QAction>
#include <QLineEdit>
#include <QSignalSpy>

#include "ClearButton.h"
#include "SearchField.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

class ClearButtonTest : public QObject {
    Q_OBJECT

private slots:
    void emptiesTheFieldAsAnEdit_data() {
        QTest::addColumn<QString>("field");
        QTest::newRow("a plain field") << "plain";
        QTest::newRow("the search field") << "search";
        QTest::newRow("the window's find bar") << "find";
    }

    void emptiesTheFieldAsAnEdit() {
        QFETCH(QString, field);
        ProgramFolder folder;
        folder.write("html.lst", Utf8(SiteText("html")));
        std::unique_ptr<TMorvexMainForm> form;
        QWidget parent;
        QLineEdit* edit = nullptr;
        QAction* clear = nullptr;
        if (field == "plain") {
            edit = new QLineEdit(&parent);
            clear = AddClearButton(edit);
        } else {
            form = folder.window({});
            edit = field == "search" ? static_cast<QLineEdit*>(form->SearchEdit)
                                     : form->findChild<QLineEdit*>("FindEdit");
            QVERIFY(edit);
            clear = edit->findChild<QAction*>("ClearButton");
        }
        QVERIFY(clear);
        QVERIFY(!clear->icon().isNull());
        QCOMPARE(clear->icon().availableSizes().value(0), QSize(16, 16));
        // Qt's own is not there besides.
        QCOMPARE(edit->findChildren<QAction*>("_q_qlineeditclearaction").size(), 0);
        QVERIFY(!clear->isVisible());

        QSignalSpy edited(edit, &QLineEdit::textEdited);
        edit->setText("word");
        QVERIFY(clear->isVisible());
        clear->trigger();
        QCOMPARE(edit->text(), QString());
        QCOMPARE(edited.count(), 1);
        QCOMPARE(edited.at(0).at(0).toString(), QString());
        QVERIFY(!clear->isVisible());
        // An empty field has nothing to report.
        clear->trigger();
        QCOMPARE(edited.count(), 1);
    }
};

int main(int argc, char** argv) {
    return RunTests<ClearButtonTest>(argc, argv);
}

#include "clearButton_test.moc"
