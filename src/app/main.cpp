// MorvexViewer: a viewer for documentation sites described by the site list
// files (*.lst) beside the program and in the user's data folder, and for the
// documentation books installed on the machine.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "BookPageReader.h"
#include "BookPageSource.h"
#include "BookProvider.h"
#include "BookSchemeHandler.h"
#include "ColorScheme.h"
#include "CommandLine.h"
#include "EngineGraphics.h"
#include "EscapeFilter.h"
#include "MorvexApplication.h"
#include "MorvexMainForm.h"
#include "OptionAnswer.h"
#include "SearchPresenter.h"
#include "SessionState.h"
#include "SettingsPlace.h"
#include "StartupEnvironment.h"
#include "TextCodec.h"
#ifdef MORVEX_LAUNCH_TRACE
#include "LaunchTrace.h"
#endif

int main(int argc, char** argv) {
    // --help and --version answer before anything else starts: no display needed.
    if (const morvex::OptionChoice option = morvex::ChooseOption(argc, argv);
        option.answer != morvex::OptionAnswer::Start) {
        return morvex::AnswerOption(option, stdout, stderr);
    }
    morvex::QuietenStartup();  // read by the toolkit and the engine when they start

    // The command line as given, before the toolkit takes its own options out.
    morvex::StartupArguments arguments = morvex::ParseArguments(argc, argv);
    // Argument 2 typed in the terminal's encoding also finds an entry of a
    // Shift-JIS site list.
    arguments.entryShiftJis = morvex::ShiftJisBytes(QString::fromLocal8Bit(arguments.entry));

    // The engine's sandbox cannot run as root; for anyone else it stays on.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("MorvexViewer: running as root, the browser engine's sandbox is off.\n", stderr);
    }
    morvex::ChooseEngineRendering();
    morvex::BookSchemeHandler::RegisterSchemes();  // before the application, as the engine asks
    morvex::MorvexApplication app(argc, argv);
    auto* escape = new morvex::EscapeFilter([&app] { app.requestEnd(); }, &app);
    app.installEventFilter(escape);
    app.endOnTerminationSignals();
    // Before the window is made and the engine starts, both of which take it.
    morvex::ApplyColorScheme(morvex::ChooseColorScheme());

    std::unique_ptr<morvex::TMorvexMainForm> window;
    try {
        morvex::MainFormOptions options;
        options.programDir = morvex::CurrentProgramDir();
        // Site lists and the books installed on the machine; the pages inside
        // Qt help and CHM files are served by a handler of the application's.
        auto archives = std::make_shared<morvex::BookArchives>();
        options.provider = std::make_shared<morvex::BookProvider>(
            morvex::BookRoots::ForProgram(options.programDir), archives);
        new morvex::BookSchemeHandler(std::make_shared<morvex::BookPageReader>(archives), &app);
        // The full-text index reads the pages inside those books too.
        options.search = morvex::SearchPlaces::Default();
        options.search->pageReaders = {std::make_shared<morvex::LocalPageReader>(),
                                       std::make_shared<morvex::BookPageSource>(archives)};
        options.arguments = arguments;
        options.settingsPath = morvex::CurrentSettingsPath();
        options.sessionPath = morvex::SessionPath();
        window = std::make_unique<morvex::TMorvexMainForm>(std::move(options));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "MorvexViewer: the main window cannot be built: %s\n",
                     qPrintable(morvex::DecodeBytes(failure.what())));
        return 1;
    }
    QObject::connect(window.get(), &morvex::TMorvexMainForm::engineFailed, &app,
                     [&app](const QString& message) { app.endWithFatalError(message); });
#ifdef MORVEX_LAUNCH_TRACE
    morvex::TraceLaunch(*window);
#endif
    window->show();
    const int exitCode = app.run();
    window.reset();  // hides the window and saves the settings
    return exitCode;
}
