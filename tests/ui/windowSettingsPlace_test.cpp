// Where the real window keeps its settings: beside the program when the
// program's folder takes new files, else in the user's configuration folder
// ($XDG_CONFIG_HOME, a temporary folder here), which is made when missing; and
// a save that fails is shown in the error box at the end, while the exit code
// stays 0.

#include <sys/stat.h>

#include "SettingsPlace.h"
#include "WindowTestSupport.h"
#include "XdgDirs.h"
#include "../core/TestFiles.h"

using namespace morvex;
using namespace morvex::testing;

class SettingsPlaceTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> config_;

    // A window on `folder` whose settings path is chosen as the program
    // chooses it for an executable in that folder.
    static std::unique_ptr<TMorvexMainForm> window(ProgramFolder& folder) {
        MainFormOptions options;
        options.programDir = folder.programDir();
        options.settingsPath = ChooseSettingsPath(folder.programDir() + "morvexviewer", XdgConfigHome());
        options.startBrowserEngine = false;
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        Settle(*form);
        return form;
    }

    QString configFile() const { return config_->path() + "/morvexviewer/morvexviewer.ini"; }

    static QByteArray read(const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    static QByteArray windowSize(const QRect& outer) {
        return QStringLiteral("WindowSize=%1,%2,%3,%4\r\n")
            .arg(outer.top())
            .arg(outer.left())
            .arg(outer.top() + outer.height())
            .arg(outer.left() + outer.width())
            .toLatin1();
    }

private slots:
    void init() {
        config_ = std::make_unique<QTemporaryDir>();
        QVERIFY(config_->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config_->path()));
    }

    void cleanup() {
        qunsetenv("XDG_CONFIG_HOME");
        config_.reset();
    }

    void writableProgramFolderKeepsThemBesideIt() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        auto form = window(folder);
        form->resize(form->width() + 40, form->height());
        const QRect outer = form->frameGeometry();
        form.reset();
        QVERIFY2(folder.read("morvexviewer.ini").contains(windowSize(outer)), folder.read("morvexviewer.ini"));
        QVERIFY(!QFile::exists(configFile()));
        QVERIFY(!QFile::exists(config_->path() + "/morvexviewer"));
    }

    void readOnlyProgramFolderUsesTheConfigurationFolder() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        QVERIFY(::chmod(folder.path().toLocal8Bit().constData(), 0555) == 0);
        test::ObeyPermissionBits obey;
        if (!obey.active()) QSKIP("permission bits cannot be made to apply here");

        auto form = window(folder);
        form->resize(form->width() + 40, form->height() + 20);
        form->setLeftPaneWidth(123);
        const QRect outer = form->frameGeometry();
        form.reset();

        const QByteArray saved = read(configFile());
        QVERIFY2(saved.contains("[General]\r\n" + windowSize(outer) + "StripPos=123\r\n"), saved);
        QVERIFY(folder.read("morvexviewer.ini").isEmpty());
        struct stat made {};
        QVERIFY(::stat(QFile::encodeName(config_->path() + "/morvexviewer").constData(), &made) == 0);
        QCOMPARE(made.st_mode & 0777, 0700u);  // private to the user

        // The next start restores from there.
        auto again = window(folder);
        QCOMPARE(again->frameGeometry(), outer);
        QCOMPARE(again->leftPaneWidth(), 123);
        again.reset();
        ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    }

    void aFailingSaveIsShownAndTheExitCodeStaysZero() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        // The configuration folder cannot be made: a file has its name.
        QFile blocker(config_->path() + "/morvexviewer");
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        QVERIFY(::chmod(folder.path().toLocal8Bit().constData(), 0555) == 0);
        test::ObeyPermissionBits obey;
        if (!obey.active()) QSKIP("permission bits cannot be made to apply here");

        CapturedFailures failures;
        auto form = window(folder);
        QVERIFY(failures.texts.isEmpty());
        const int code = RunLoop([] { App().requestEnd(); });
        form.reset();
        QCOMPARE(code, 0);
        QCOMPARE(failures.texts,
                 QStringList{QStringLiteral("ファイル %1 を保存できません: パスの途中にフォルダーでないものがあります.")
                                 .arg(configFile())});
        QCOMPARE(QFileInfo(blocker.fileName()).isFile(), true);
        ::chmod(folder.path().toLocal8Bit().constData(), 0755);
    }

    void aFailingSaveBesideTheProgramIsShownToo() {
        ProgramFolder folder;
        folder.write("a.lst", Utf8(SiteText("a")));
        folder.write("morvexviewer.ini", "[General]\r\nStripPos=150\r\n");
        const std::string path = folder.settingsPath();
        const std::string other = folder.path("shared.ini").toStdString();
        QVERIFY(::link(path.c_str(), other.c_str()) == 0);

        CapturedFailures failures;
        auto form = window(folder);
        form.reset();
        QCOMPARE(failures.texts.size(), 1);
        const QString shown = failures.texts.value(0);
        QVERIFY2(shown.startsWith(QStringLiteral("ファイル %1 を保存できません: ").arg(folder.path("morvexviewer.ini"))),
                 qPrintable(shown));
        QVERIFY(shown.contains(QStringLiteral("ハードリンク")));
        QCOMPARE(folder.read("shared.ini"), QByteArray("[General]\r\nStripPos=150\r\n"));
    }
};

int main(int argc, char** argv) {
    return RunTests<SettingsPlaceTest>(argc, argv);
}

#include "windowSettingsPlace_test.moc"
