// What the program does before its window: the quiet logging it sets for the
// toolkit and the engine, the runtime folder it gives the toolkit when the
// session has none, and the answers to --help, --version and an
// unknown option (their texts are in commandLineOptions_test; the real
// program without a display in tests/scripts/command_line.cmake).

#include <unistd.h>

#include <QtTest>
#include <cstdio>
#include <string>

#include "OptionAnswer.h"
#include "StartupEnvironment.h"

using namespace morvex;

namespace {

// Checks the decisions taken before a window exists by calling QuietStartFor, ProvideRuntimeFolder
// and AnswerOption directly with plain values: environment strings, a temporary folder, a user id
// and open files. Nothing here needs a display. Two things are shared by the whole process, the
// logging filter rules and XDG_RUNTIME_DIR, and the cases that change them put them back. Printed
// answers go to temporary files, which ReadBack then returns as text.
std::string ReadBack(std::FILE* file) {
    // The position is at the end of what was just written; going back to the start is also what C
    // requires between writing to a stream and reading from it.
    std::rewind(file);
    std::string text;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) text.append(buffer, n);
    return text;
}

}  // namespace

// Lets a QuietStart travel through the test's data table, which stores its cells as QVariant. It
// has to stand outside any namespace.
Q_DECLARE_METATYPE(QuietStart)

class StartupEnvironmentTest : public QObject {
    Q_OBJECT

private slots:
    // Three columns are environment values and the last is the expected outcome: the filter rules
    // to set and the variables to write. Either part is empty when nothing is to be done.
    void quietUnlessTheUserSaysOtherwise_data() {
        QTest::addColumn<QByteArray>("debug");
        QTest::addColumn<QByteArray>("rules");
        QTest::addColumn<QByteArray>("flags");
        QTest::addColumn<QuietStart>("quiet");
        const QByteArray unset;  // null: not in the environment
        const std::string rules = kQuietLoggingRules;
        const std::string level = kQuietEngineFlags;
        QTest::newRow("nothing set") << unset << unset << unset
                                     << QuietStart{rules, {{"QTWEBENGINE_CHROMIUM_FLAGS", level}}};
        QTest::newRow("flags of the user kept, level appended")
            << unset << unset << QByteArray("--disable-gpu")
            << QuietStart{rules, {{"QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu " + level}}};
        // The two decisions are independent: rules given by the user leave ours out, but the
        // engine still gets its level. The flags are set but empty here, and the result is the
        // level alone, with no space before it.
        QTest::newRow("the user's rules win")
            << unset << QByteArray("qt.*=true") << QByteArray("") << QuietStart{{}, {{"QTWEBENGINE_CHROMIUM_FLAGS", level}}};
        // Setting the variable to nothing is still a choice, so only a null value, meaning absent,
        // brings in the quiet rules.
        QTest::newRow("empty rules are the user's too")
            << unset << QByteArray("") << unset << QuietStart{{}, {{"QTWEBENGINE_CHROMIUM_FLAGS", level}}};
        QTest::newRow("the user's log level wins")
            << unset << unset << QByteArray("--log-level=0") << QuietStart{rules, {}};
        QTest::newRow("the user's logging wins")
            << unset << unset << QByteArray("--enable-logging=stderr --v=1") << QuietStart{rules, {}};
        // Debugging switches off both parts at once, whereas "0" in the next row counts the same
        // as not being set.
        QTest::newRow("debug") << QByteArray("1") << unset << unset << QuietStart{};
        QTest::newRow("debug off") << QByteArray("0") << unset << unset
                                   << QuietStart{rules, {{"QTWEBENGINE_CHROMIUM_FLAGS", level}}};
    }

    void quietUnlessTheUserSaysOtherwise() {
        QFETCH(QByteArray, debug);
        QFETCH(QByteArray, rules);
        QFETCH(QByteArray, flags);
        QFETCH(QuietStart, quiet);
        // constData() of a null array points to an empty string and is not null, so an unset
        // variable has to be turned into nullptr by hand, or it would look like one set to
        // nothing.
        const auto value = [](const QByteArray& bytes) { return bytes.isNull() ? nullptr : bytes.constData(); };
        QVERIFY(QuietStartFor(value(debug), value(rules), value(flags)) == quiet);
    }

    void theRulesSilenceTheEngineDumpButNotWarnings() {
        // The rules apply to the whole process; each category below is created afterwards and so
        // takes its levels from them.
        QLoggingCategory::setFilterRules(QString::fromLatin1(kQuietLoggingRules));
        QVERIFY(!QLoggingCategory("qt.webenginecontext").isInfoEnabled());
        QVERIFY(!QLoggingCategory("js").isWarningEnabled());
        QVERIFY(!QLoggingCategory("default").isInfoEnabled());
        QVERIFY(QLoggingCategory("default").isWarningEnabled());
        QVERIFY(QLoggingCategory("qt.qpa.xcb").isWarningEnabled());
        // A book's notice goes to the log only with MORVEX_DEBUG=1.
        QVERIFY(!QLoggingCategory("morvex.sites").isInfoEnabled());
        QVERIFY(QLoggingCategory("morvex.sites").isWarningEnabled());
        // Clears the rules, so that the cases after this one run with the default levels.
        QLoggingCategory::setFilterRules({});
    }

    // As root over ssh or in a container: the toolkit's own default folder,
    // made as it would make it, and not a word about it.
    void aStartWithoutARuntimeFolderGetsTheToolkitsOwn() {
        const QByteArray before = qgetenv("XDG_RUNTIME_DIR");
        // Runs on every way out, including the early return of a failed check. A null value means
        // that the variable was not there, so it is removed again instead of being set to empty.
        const auto restore = qScopeGuard([before] {
            if (before.isNull()) qunsetenv("XDG_RUNTIME_DIR"); else qputenv("XDG_RUNTIME_DIR", before);
        });
        QTemporaryDir temp;
        const std::string tempDir = temp.path().toStdString();
        const unsigned uid = ::geteuid();
        // A folder already named by the session is left alone, and without a user name there is
        // nothing to build a name from; both give an empty string.
        QCOMPARE(ProvideRuntimeFolder("/run/user/1", tempDir, uid, "me"), std::string());
        QCOMPARE(ProvideRuntimeFolder(nullptr, tempDir, uid, ""), std::string());

        // The temporary folder is passed with a slash at its end, yet the result must hold only
        // one before "runtime-me".
        const std::string made = ProvideRuntimeFolder(nullptr, tempDir + "/", uid, "me");
        QCOMPARE(made, tempDir + "/runtime-me");
        QCOMPARE(qgetenv("XDG_RUNTIME_DIR").toStdString(), made);
        // Qt keeps each class of permission in one hex digit: owner, user, group, others. The mask
        // keeps all four and the expected value is 0x7700, so group and others must have no access
        // at all.
        QCOMPARE(QFileInfo(QString::fromStdString(made)).permissions() & 0x7777,
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadUser |
                     QFileDevice::WriteUser | QFileDevice::ExeUser);
        QCOMPARE(ProvideRuntimeFolder("", tempDir, uid, "me"), made);  // there already: taken again
        // Has to come before the call below, as that is where the toolkit would print its warning
        // about the folder.
        QTest::failOnWarning(QRegularExpression("XDG_RUNTIME_DIR"));
        QCOMPARE(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString(), made);

        // Not what the toolkit would take either: left to it.
        qunsetenv("XDG_RUNTIME_DIR");
        // The link leads to the good folder made above, and is refused all the same because it is
        // a link.
        QVERIFY(QFile::link(QString::fromStdString(made), temp.filePath("runtime-linked")));
        QCOMPARE(ProvideRuntimeFolder(nullptr, tempDir, uid, "linked"), std::string());
        // A plain mkdir follows the umask, which usually leaves the folder readable by others, so
        // it is not private enough to be taken.
        QVERIFY(QDir().mkdir(temp.filePath("runtime-open")));
        QCOMPARE(ProvideRuntimeFolder(nullptr, tempDir, uid, "open"), std::string());
        // The folder and its permissions are right, but it belongs to another user than the one
        // asked for.
        QCOMPARE(ProvideRuntimeFolder(nullptr, tempDir, uid + 1, "me"), std::string());
        // None of the refused calls may leave the variable set behind them.
        QVERIFY(qgetenv("XDG_RUNTIME_DIR").isNull());
    }

    void answersEndTheProgram_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");
        QTest::newRow("help") << int(OptionAnswer::Help) << 0 << "使い方: morvexviewer" << "";
        QTest::newRow("version") << int(OptionAnswer::Version) << 0
                                 << QStringLiteral("^MorvexViewer \\d+\\.\\d+\\.\\d+ \\(Qt %1\\)\n$").arg(qVersion())
                                 << "";
        // For a wrong option the usage goes to the error output as well, normal output stays empty
        // and the program ends with 2.
        QTest::newRow("unknown") << int(OptionAnswer::Unknown) << 2 << ""
                                 << "morvexviewer: 不明なオプションです: --bogus\n\n使い方: morvexviewer";
    }

    void answersEndTheProgram() {
        QFETCH(int, answer);
        QFETCH(int, code);
        QFETCH(QString, out);
        QFETCH(QString, err);
        std::FILE* outFile = std::tmpfile();
        std::FILE* errFile = std::tmpfile();
        OptionChoice choice;
        choice.answer = OptionAnswer(answer);
        // Set for every row, though only the unknown answer prints it.
        choice.option = "--bogus";
        QCOMPARE(AnswerOption(choice, outFile, errFile), code);
        // Read before the files are closed, because a file from tmpfile() is deleted on closing.
        const QString printedOut = QString::fromStdString(ReadBack(outFile));
        const QString printedErr = QString::fromStdString(ReadBack(errFile));
        std::fclose(outFile);
        std::fclose(errFile);
        // An expected text starting with ^ is used as a pattern, as the version line holds
        // changing numbers; others need only match the start, since the usage goes on after it.
        const bool outMatches = out.startsWith(u'^') ? QRegularExpression(out).match(printedOut).hasMatch()
                                                     : printedOut.startsWith(out);
        // An empty expectation means that nothing may be printed, which a test with startsWith("")
        // would accept for any text.
        QVERIFY2(out.isEmpty() ? printedOut.isEmpty() : outMatches, qPrintable(printedOut));
        QVERIFY2(err.isEmpty() ? printedErr.isEmpty() : printedErr.startsWith(err), qPrintable(printedErr));
    }
};

// Starts only the core application, so the test runs where no display can be opened.
QTEST_GUILESS_MAIN(StartupEnvironmentTest)

#include "startupEnvironment_test.moc"
