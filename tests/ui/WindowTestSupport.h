#pragma once

// What the window tests share: a program folder in a temporary directory with
// the site lists a test writes into it, a window built on it with the real
// controller, the failures the error box would show, and a test main that runs
// under the program's own application object and Escape hook.

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>
#include <string>

#include "BrowserPane.h"
#include "EscapeFilter.h"
#include "FailureReport.h"
#include "MorvexApplication.h"
#include "MorvexMainForm.h"

namespace morvex::testing {

inline QByteArray Utf8(const QString& text) {
    return text.toUtf8();
}

inline QByteArray ShiftJis(const QString& text) {
    QStringEncoder encoder("windows-31j");
    return encoder.encode(text);
}

// A small site: two categories, entries at two depths, one label too long for
// the tree, and pages under html/.
inline QString SiteText(const QString& caption) {
    return caption + QStringLiteral(
                         "|html/index.html|html/\n"
                         "概要\n"
                         " 目次=index.html\n"
                         " title=title.html\n"
                         "要素\n"
                         " 見出し\n"
                         "  h1=h1.html\n"
                         "  とても長い名前の項目で木の幅には収まりきらないラベル=long.html\n");
}

// Forwards to the real controller and counts the shut-downs it is asked for,
// which the window runs right after it has saved the settings.
class CountingController : public ViewerActions {
public:
    CountingController(const ControllerParts& parts, int& shutDowns)
        : real_(parts.programDir, parts.view, parts.provider, parts.runner), shutDowns_(shutDowns) {}

    void FormCreate(const StartupArguments& arguments) override { real_.FormCreate(arguments); }
    void UpdateSiteListClick(bool byUser) override { real_.UpdateSiteListClick(byUser); }
    void SiteListSelect() override { real_.SiteListSelect(); }
    void TreeViewChange(NodeId node) override { real_.TreeViewChange(node); }
    void FormDestroy() override {
        ++shutDowns_;
        real_.FormDestroy();
    }
    const TCurrentSiteInformation& CurrentSite() const override { return real_.CurrentSite(); }
    const Outline& outline() const override { return real_.outline(); }
    Outline& outline() override { return real_.outline(); }
    const EntryTable& Entries() const override { return real_.Entries(); }
    const std::vector<CatalogItem>& Catalog() const override { return real_.Catalog(); }
    const CatalogItem* CurrentItem() const override { return real_.CurrentItem(); }
    const std::string& SiteFolder() const override { return real_.SiteFolder(); }
    void ShowSiteEntry(std::size_t index, NodeId node, const std::string& name) override {
        real_.ShowSiteEntry(index, node, name);
    }
    void ShowSite(std::size_t index, std::function<void()> then) override {
        real_.ShowSite(index, std::move(then));
    }

private:
    ViewerController real_;
    int& shutDowns_;
};

// The catalog and the chosen site are read away from the window; this waits
// until what the start-up or a user's action asked for is in place.
inline bool Settle(const TMorvexMainForm& form, int timeoutMs = 10000) {
    return QTest::qWaitFor([&form] { return !form.isReading(); }, timeoutMs);
}

// A program folder of its own for one test.
class ProgramFolder {
public:
    ProgramFolder() { QVERIFY(dir_.isValid()); }

    QString path(const QString& name = {}) const { return dir_.path() + u'/' + name; }
    std::string programDir() const { return path().toStdString(); }
    std::string settingsPath() const {
        return path(QStringLiteral("morvexviewer.ini")).toStdString();
    }

    void write(const QString& name, const QByteArray& bytes) const {
        QDir().mkpath(QFileInfo(path(name)).path());
        QFile file(path(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QByteArray read(const QString& name) const {
        QFile file(path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A window on this folder; `shutDowns` counts its controller's shut-downs.
    std::unique_ptr<TMorvexMainForm> window(StartupArguments arguments = {}, bool engine = false) {
        MainFormOptions options;
        options.programDir = programDir();
        options.arguments = std::move(arguments);
        options.settingsPath = settingsPath();
        options.startBrowserEngine = engine;
        options.controllerFactory = [this](const ControllerParts& parts) {
            return std::make_unique<CountingController>(parts, shutDowns);
        };
        auto form = std::make_unique<TMorvexMainForm>(std::move(options));
        Settle(*form);
        return form;
    }

    int shutDowns = 0;

private:
    QTemporaryDir dir_;
};

// What the error box would have shown while this lives.
class CapturedFailures {
public:
    CapturedFailures()
        : previous_(SetFailureReporter([this](const QString& text) { texts << text; })) {}
    ~CapturedFailures() { SetFailureReporter(std::move(previous_)); }

    QStringList texts;

private:
    FailureReporter previous_;
};

inline MorvexApplication& App() {
    return *static_cast<MorvexApplication*>(qApp);
}

// Runs the program's message loop with `during` done inside it; the loop is
// ended with `timeoutCode` if nothing else ends it within `timeoutMs`.
template <typename Action>
int RunLoop(Action during, int timeoutCode = 99, int timeoutMs = 10000) {
    QTimer::singleShot(0, qApp, during);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, qApp,
                     [timeoutCode] { QCoreApplication::exit(timeoutCode); });
    guard.start(timeoutMs);
    return App().run();
}

template <typename Test>
int RunTestClass(int argc, char** argv) {
    Test test;
    return QTest::qExec(&test, argc, argv);
}

// The tests' main: the program's application object and Escape hook around
// every test class given.
template <typename... Tests>
int RunTests(int argc, char** argv) {
    MorvexApplication app(argc, argv);
    app.installEventFilter(new EscapeFilter([&app] { app.requestEnd(); }, &app));
    int status = 0;
    ((status |= RunTestClass<Tests>(argc, argv)), ...);
    return status;
}

}  // namespace morvex::testing
