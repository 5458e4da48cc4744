// What a screen reader is told about the window: every control has a name
// (toolbar buttons the first line of their hint, the status panels "サイト"
// and "状態", the tree "目次", the address box "アドレス"), and the tree's
// hidden header is not announced as the column's number.

#include <QAccessible>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSizeGrip>
#include <QToolButton>

#include "AddressBox.h"
#include "BrowserPane.h"
#include "OutlineTreeView.h"
#include "PaneSplitter.h"
#include "PanelStatusBar.h"
#include "SiteChooser.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

QString AccessibleName(QObject* object) {
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(object);
    return face ? face->text(QAccessible::Name) : QStringLiteral("(no interface)");
}

// What a screen reader on Linux says a control is. Qt names a combo box there
// by its text and announces its label through the "labelled by" relation (a
// group box around it); an editable one takes the focus in its line edit,
// which is announced by its own name.
QString AnnouncedLabel(QWidget* widget) {
    auto* box = qobject_cast<QComboBox*>(widget);
    if (!box) return AccessibleName(widget);
    if (box->isEditable()) return AccessibleName(box->lineEdit());
    QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
    const auto labels = face->relations(QAccessible::Label);
    return labels.isEmpty() ? QString() : labels.first().first->text(QAccessible::Name);
}

// Roles a user works with or reads; containers and scroll bars are announced
// by their role alone, a page by its own title.
bool IsControl(QAccessible::Role role) {
    switch (role) {
        case QAccessible::PushButton:
        case QAccessible::ButtonMenu:
        case QAccessible::ComboBox:
        case QAccessible::EditableText:
        case QAccessible::Tree:
        case QAccessible::List:
        case QAccessible::StaticText:
        case QAccessible::StatusBar:
        case QAccessible::ToolBar:
        case QAccessible::ProgressBar:
        case QAccessible::Splitter:
        case QAccessible::Separator:
        case QAccessible::Grip:
        case QAccessible::Grouping:
        case QAccessible::ColumnHeader:
            return true;
        default:
            return false;
    }
}

// Every control below `face` that has no name, as "role objectName".
void CollectNameless(QAccessibleInterface* face, QStringList& nameless, int depth = 0) {
    if (!face || depth > 12) return;
    const QAccessible::Role role = face->role();
    if (IsControl(role) && face->text(QAccessible::Name).trimmed().isEmpty()) {
        QObject* object = face->object();
        nameless << QStringLiteral("%1 %2").arg(int(role)).arg(object ? object->objectName() : QString());
    }
    // The rows of a tree or a list are its data, a page's parts its content.
    if (role == QAccessible::Tree || role == QAccessible::List || role == QAccessible::WebDocument) return;
    for (int i = 0; i < face->childCount(); ++i) CollectNameless(face->child(i), nameless, depth + 1);
}

}  // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT

private slots:
    void everyControlHasItsName_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::newRow("refresh") << "RefreshBtn" << "ページを再読込します。";
        QTest::newRow("home") << "HomeBtn" << "このサイトのトップページに移動します。";
        QTest::newRow("browser") << "URLBtn" << "このページをブラウザで開きなおします。";
        QTest::newRow("site list update") << "UpdateSiteList" << "サイトリストを更新します。";
        QTest::newRow("tree") << "TreeView" << "目次";
        QTest::newRow("address") << "URLEdit" << "アドレス";
        QTest::newRow("site chooser") << "SiteList" << "サイト選択";
        QTest::newRow("site group") << "SiteGroup" << "サイト選択";
        QTest::newRow("splitter") << "Splitter" << "目次とページの区切り";
        QTest::newRow("toolbar") << "ToolBarPanel" << "ツールバー";
        QTest::newRow("status bar") << "StatusBar" << "ステータスバー";
    }

    void everyControlHasItsName() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        auto form = folder.window();
        QWidget* widget = form->findChild<QWidget*>(control);
        QVERIFY(widget);
        QCOMPARE(widget->accessibleName(), name);  // what other platforms announce
        QCOMPARE(AnnouncedLabel(widget), name);
    }

    void statusPanelsAndTheEditLine() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        auto form = folder.window();
        QCOMPARE(AccessibleName(form->StatusBar->panel(0)), QStringLiteral("サイト"));
        QCOMPARE(AccessibleName(form->StatusBar->panel(1)), QStringLiteral("状態"));
        QCOMPARE(AccessibleName(form->URLEdit->lineEdit()), QStringLiteral("アドレス"));
        // What a panel shows is told with its name, as its description.
        QCOMPARE(form->StatusBar->panelText(0), QStringLiteral("a"));
        QAccessibleInterface* site = QAccessible::queryAccessibleInterface(form->StatusBar->panel(0));
        QCOMPARE(site->text(QAccessible::Description), QStringLiteral("a"));
        form->SetBrowserStatus(QStringLiteral("file:///x.html"));
        QAccessibleInterface* state = QAccessible::queryAccessibleInterface(form->StatusBar->panel(1));
        QCOMPARE(state->text(QAccessible::Name), QStringLiteral("状態"));
        QCOMPARE(state->text(QAccessible::Description), QStringLiteral("file:///x.html"));
    }

    void theHiddenHeaderIsNotANumber() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        auto form = folder.window();
        QAccessibleInterface* tree = QAccessible::queryAccessibleInterface(form->TreeView);
        QVERIFY(tree && tree->childCount() > 0);
        QAccessibleInterface* header = tree->child(0);
        QVERIFY(header);
        QCOMPARE(header->role(), QAccessible::ColumnHeader);
        QCOMPARE(header->text(QAccessible::Name), QStringLiteral("目次"));

    }

    void noControlOfTheWindowIsNameless() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        auto form = folder.window({}, true);
        QTRY_VERIFY_WITH_TIMEOUT(form->WebBrowser->view() != nullptr, 20000);
        QCOMPARE(AccessibleName(form->WebBrowser->view()), QStringLiteral("ページ"));
        QStringList nameless;
        CollectNameless(QAccessible::queryAccessibleInterface(form.get()), nameless);
        QVERIFY2(nameless.isEmpty(), qPrintable(nameless.join(u", ")));
    }
};

int main(int argc, char** argv) {
    return RunTests<AccessibilityTest>(argc, argv);
}

#include "accessibility_test.moc"
