// The browser engine comes from a module of its own, loaded when the engine
// starts. This test program, like the real one, is not linked with the
// engine's libraries, so they are not in the process until then. A module
// that is missing, is not a library, has no entry point, is of another
// version or cannot start gives the window's failure ("ブラウザーを起動でき
// ません: " and the reason), which ends the program with exit code 1; the
// real module, found beside the program, starts the engine in the background
// with its texts in Japanese.

#include <QFile>
#include <QLibrary>
#include <QPagedPaintDevice>
#include <QStackedLayout>
#include <QTemporaryDir>

#include "BrowserPane.h"
#include "EngineModule.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

namespace {

// Whether a library whose file name holds `name` is mapped into this process.
bool Mapped(const QByteArray& name) {
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(name);
}

// Names the module to load while it lives.
class ChosenModule {
public:
    explicit ChosenModule(const QString& path) { qputenv(kEngineModuleVariable, QFile::encodeName(path)); }
    ~ChosenModule() { qunsetenv(kEngineModuleVariable); }
    ChosenModule(const ChosenModule&) = delete;
    ChosenModule& operator=(const ChosenModule&) = delete;
};

// Hears nothing: the engine of another version is never made.
class NoEvents : public BrowserEngineEvents {
public:
    void navigationStarting(const QUrl&) override {}
    void navigationCompleted(const QUrl&) override {}
    void loadFinished(bool) override {}
    void statusTextChanged(const QString&) override {}
    void windowRequested(const QUrl&) override {}
    void historyChanged() override {}
    void found(int, int) override {}
    void contextMenuRequested(const QPoint&) override {}
    void printRequested() override {}
    void printFinished(bool) override {}
    void pdfSaved(const QString&, bool) override {}
};

}  // namespace

class EngineModuleTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;

    QString path(const QString& name) const { return dir_.filePath(name); }

private slots:
    void initTestCase() {
        QVERIFY(dir_.isValid());
        QFile text(path(QStringLiteral("text/libmorvex_engine.so")));
        QVERIFY(QDir().mkpath(path(QStringLiteral("text"))));
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("not a library\n");
        QVERIFY2(!Mapped("libQt6WebEngineCore"), "the test program is linked with the engine");
        QVERIFY(!Mapped("libQt6Quick"));
        // Printing comes with the module, and the pictures are PNG files:
        // neither library is the window's before the engine starts.
        QVERIFY2(!Mapped("libQt6PrintSupport"), "the window is linked with Qt Print Support");
        QVERIFY2(!Mapped("libQt6Svg"), "the window is linked with Qt SVG");
    }

    void brokenModuleFails_data() {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("expected");  // a regular expression for the failure's text
        const QString missing = path(QStringLiteral("none/libmorvex_engine.so"));
        QTest::newRow("missing") << missing
                                 << QRegularExpression::escape(missing + " が見つかりません") + "$";
        const QString text = path(QStringLiteral("text/libmorvex_engine.so"));
        QTest::newRow("not a library")
            << text << QRegularExpression::escape(text + " を読み込めません (") + ".+\\)$";
        const QString withoutEntry = QStringLiteral(MORVEX_MODULE_WITHOUT_ENTRY);
        QTest::newRow("no entry point")
            << withoutEntry
            << QRegularExpression::escape(withoutEntry + " に morvex_create_browser_engine がありません") + "$";
        QTest::newRow("cannot start") << QStringLiteral(MORVEX_MODULE_REFUSING)
                                      << QStringLiteral("試験用のモジュールは起動しません$");
    }

    void brokenModuleFails() {
        QFETCH(QString, module);
        QFETCH(QString, expected);
        ChosenModule chosen(module);
        QWidget window;
        auto* pane = new BrowserPane(&window);
        try {
            pane->startEngine();
            QFAIL("the engine started");
        } catch (const std::runtime_error& failure) {
            const QString text = QString::fromUtf8(failure.what());
            QVERIFY2(text.startsWith("ブラウザーを起動できません: "), qPrintable(text));
            QVERIFY2(QRegularExpression(expected).match(text).hasMatch(), qPrintable(text));
        }
        QVERIFY(!pane->engineStarted());
        QCOMPARE(pane->view(), nullptr);
        QVERIFY(!Mapped("libQt6WebEngineCore"));
    }

    // As main() has it: the window's failure ends the program with exit code 1.
    void brokenModuleEndsTheProgram() {
        const QString missing = path(QStringLiteral("none/libmorvex_engine.so"));
        ChosenModule chosen(missing);
        ProgramFolder folder;
        folder.write("html.lst", Utf8(SiteText("html")));
        MainFormOptions options;
        options.programDir = folder.programDir();
        options.settingsPath = folder.settingsPath();
        TMorvexMainForm form(std::move(options));
        QStringList messages;
        connect(&form, &TMorvexMainForm::engineFailed, &App(), [&messages](const QString& message) {
            messages << message;
            App().endWithFatalError(message);
        });
        QCOMPARE(RunLoop([] {}, 99, 20000), 1);
        QCOMPARE(messages, QStringList{"ブラウザーを起動できません: " + missing + " が見つかりません."});
        QVERIFY(!form.WebBrowser->engineStarted());
    }

    void moduleOfAnotherVersionIsRefused() {
        const CreateBrowserEngine create = LoadEngineModule(EngineModulePath());
        QWidget parent;
        NoEvents events;
        QString failure;
        QCOMPARE(create(kBrowserEngineVersion + 1, EngineSetup{}, &parent, events, failure), nullptr);
        QCOMPARE(failure, QStringLiteral("%1 版のモジュールは %2 版のプログラムとは合いません")
                              .arg(kBrowserEngineVersion)
                              .arg(kBrowserEngineVersion + 1));
        QVERIFY(parent.children().isEmpty());
    }

    // The printer and its dialog come from the module, of this version only.
    void printingComesFromTheModule() {
        const PrintFunctions& printing = LoadPrintFunctions(EngineModulePath());
        QPrinter* printer = printing.createPrinter();
        QVERIFY(printer != nullptr);
        QPagedPaintDevice* device = printing.paintDevice(printer);
        QVERIFY(device != nullptr);
        QCOMPARE(device->logicalDpiX(), 1200);  // high resolution
        printing.deletePrinter(printer);

        QLibrary module(EngineModulePath());
        const auto get = reinterpret_cast<GetPrintFunctions>(module.resolve(kPrintFunctionsSymbol));
        QVERIFY(get != nullptr);
        QCOMPARE(get(kBrowserEngineVersion), &printing);
        QCOMPARE(get(kBrowserEngineVersion + 1), nullptr);

        const QString missing = path(QStringLiteral("none/libmorvex_engine.so"));
        try {
            LoadPrintFunctions(missing);
            QFAIL("printing came from a module that is not there");
        } catch (const std::runtime_error& failure) {
            QCOMPARE(QString::fromUtf8(failure.what()),
                     "ブラウザーを起動できません: " + missing + " が見つかりません");
        }
    }

    // The module beside the program, loaded away from the window's thread.
    void realModuleStartsTheEngine() {
        QCOMPARE(EngineModulePath(), QCoreApplication::applicationDirPath() + "/engine/libmorvex_engine.so");
        QTemporaryDir pages;
        QFile page(pages.filePath("page.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<html><head><title>t</title></head><body>page</body></html>");
        page.close();

        QWidget window;
        window.resize(400, 300);
        auto* pane = new BrowserPane(&window);
        (new QStackedLayout(&window))->addWidget(pane);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QSignalSpy started(pane, &BrowserPane::EngineStarted);
        QSignalSpy failed(pane, &BrowserPane::EngineFailed);
        QSignalSpy completed(pane, &BrowserPane::NavigateComplete2);
        const QUrl address = QUrl::fromLocalFile(page.fileName());
        pane->Navigate(address);
        pane->startEngineInBackground();
        QVERIFY(started.wait(60000));
        QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(0).toString()));
        QVERIFY(pane->engineStarted());
        QCOMPARE(pane->view()->objectName(), QString("WebBrowser"));
        QCOMPARE(pane->view()->parentWidget(), pane);
        QVERIFY(Mapped("libQt6WebEngineCore"));
        // The address asked for before the engine was there is shown.
        QTRY_VERIFY_WITH_TIMEOUT(completed.contains(QVariantList{address}), 30000);
        QCOMPARE(pane->LocationURL(), address);
        QCOMPARE(pane->Title(), QString("t"));
        // The engine's own texts in Japanese (Qt has none for it).
        QCOMPARE(QCoreApplication::translate("RenderViewContextMenuQt", "Back"), QString("戻る"));
        QCOMPARE(QCoreApplication::translate("RenderViewContextMenuQt", "Open link in new window"),
                 QString("リンクを新しいウィンドウで開く"));
    }
};

int main(int argc, char** argv) {
    return RunTests<EngineModuleTest>(argc, argv);
}

#include "engineModule_test.moc"
