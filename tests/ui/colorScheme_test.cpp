// The colour scheme: MORVEX_COLOR_SCHEME decides, else the desktop's
// preference; dark gives the window the dark Fusion palette and the pages
// prefers-color-scheme: dark, checked on the bundled pages, which carry a
// dark style.

#include <QDBusConnection>
#include <QDBusVariant>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStyle>
#include <QThread>
#include <atomic>
#include <QToolButton>

#include "BrowserPane.h"
#include "ColorScheme.h"
#include "EngineTestSupport.h"
#include "WindowTestSupport.h"

using namespace morvex;
using namespace morvex::testing;

// The desktop portal's settings, answering from a thread of its own (the
// program's call waits for the answer without running its loop).
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    std::atomic<uint> scheme{0};
public slots:
    QDBusVariant Read(const QString& space, const QString& key) {
        if (space != "org.freedesktop.appearance" || key != "color-scheme") return {};
        // Wrapped twice, as the portal does.
        return QDBusVariant(QVariant::fromValue(QDBusVariant(uint(scheme))));
    }
};

class ColorSchemeTest : public QObject {
    Q_OBJECT

private slots:
    void choice_data() {
        QTest::addColumn<QByteArray>("chosen");
        QTest::addColumn<QByteArray>("gtkTheme");
        QTest::addColumn<bool>("dark");
        QTest::newRow("dark") << QByteArray("dark") << QByteArray("Adwaita") << true;
        QTest::newRow("light over a dark desktop") << QByteArray("light") << QByteArray("Adwaita:dark")
                                                   << false;
        QTest::newRow("any case, blanks") << QByteArray(" Dark ") << QByteArray() << true;
        QTest::newRow("desktop dark") << QByteArray() << QByteArray("Adwaita:dark") << true;
        QTest::newRow("desktop light") << QByteArray() << QByteArray("Adwaita") << false;
        QTest::newRow("unknown word: the desktop") << QByteArray("sepia") << QByteArray("Yaru:dark")
                                                   << true;
    }

    void choice() {
        QFETCH(QByteArray, chosen);
        QFETCH(QByteArray, gtkTheme);
        QFETCH(bool, dark);
        qputenv("MORVEX_COLOR_SCHEME", chosen);
        qputenv("GTK_THEME", gtkTheme);
        QCOMPARE(ChooseColorScheme() == ColorScheme::Dark, dark);
        qunsetenv("MORVEX_COLOR_SCHEME");
        qunsetenv("GTK_THEME");
    }

    void desktopPortalAnswers() {
        QProcess daemon;
        daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!daemon.waitForStarted() || !daemon.waitForReadyRead(5000))
            QSKIP("no dbus-daemon to stand in for the session bus");
        const QByteArray address = daemon.readLine().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", address);
        QThread thread;
        FakePortal portal;
        portal.moveToThread(&thread);
        thread.start();
        QDBusConnection bus = QDBusConnection::connectToBus(QString::fromUtf8(address), "portal");
        QVERIFY(bus.registerObject("/org/freedesktop/portal/desktop", &portal,
                                   QDBusConnection::ExportAllSlots));
        QVERIFY(bus.registerService("org.freedesktop.portal.Desktop"));

        qputenv("GTK_THEME", "Adwaita");
        portal.scheme = 1;  // prefers dark
        QCOMPARE(DesktopColorScheme(), ColorScheme::Dark);
        qputenv("GTK_THEME", "Adwaita:dark");
        portal.scheme = 2;  // prefers light
        QCOMPARE(DesktopColorScheme(), ColorScheme::Light);
        portal.scheme = 0;  // no preference: GTK_THEME
        QCOMPARE(DesktopColorScheme(), ColorScheme::Dark);

        qunsetenv("GTK_THEME");
        QDBusConnection::disconnectFromBus("portal");
        thread.quit();
        thread.wait();
        // The portal gone (the bus answers that no one has its name), the wait
        // for it is short. The bus itself stays until then: a call blocked on
        // a bus that is being killed is a race in the D-Bus library, not a
        // question this test asks.
        QElapsedTimer waited;
        waited.start();
        DesktopColorScheme();
        QVERIFY(waited.elapsed() < 1000);
        daemon.kill();
        daemon.waitForFinished();
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

    void darkWindowAndPages() {
        qputenv("MORVEX_COLOR_SCHEME", "dark");
        ApplyColorScheme(ChooseColorScheme());
        QCOMPARE(QApplication::style()->name(), QString("fusion"));
        QVERIFY(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--force-dark-mode"));
        QVERIFY(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS").split(' ').contains("--disable-gpu"));

        // The bundled site in a program folder of its own.
        ProgramFolder folder;
        const QString sites = QStringLiteral(MORVEX_SOURCE_DIR "/sites/");
        QDirIterator files(sites, QDir::Files, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString file = files.next();
            QFile source(file);
            QVERIFY(source.open(QIODevice::ReadOnly));
            folder.write(file.mid(sites.size()), source.readAll());
        }
        MainFormOptions options;
        options.programDir = folder.programDir();
        options.arguments = {"html", ""};
        options.settingsPath = folder.settingsPath();
        TMorvexMainForm form(std::move(options));
        QVERIFY(Settle(form));
        const QPalette palette = form.palette();
        QVERIFY(palette.color(QPalette::Window).lightness() < 80);
        QVERIFY(palette.color(QPalette::WindowText).lightness() > 200);
        QVERIFY(palette.color(QPalette::Base).lightness() < 80);

        QVERIFY(QTest::qWaitFor([&form] { return form.WebBrowser->engineStarted(); }, 20000));
        QTest::mouseClick(form.HomeBtn, Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(form.WebBrowser->LocationURL(),
                                  QUrl::fromLocalFile(folder.path("html/index.html")), 20000);
        QTRY_VERIFY(!form.WebBrowser->Busy());
        QCOMPARE(RunScript(*form.WebBrowser, "matchMedia('(prefers-color-scheme: dark)').matches"),
                 QVariant(true));
        QCOMPARE(RunScript(*form.WebBrowser, "getComputedStyle(document.body).backgroundColor"),
                 QVariant("rgb(23, 25, 28)"));
    }
};

int main(int argc, char** argv) {
    return RunTests<ColorSchemeTest>(argc, argv);
}

#include "colorScheme_test.moc"
