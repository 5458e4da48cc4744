// MorvexViewer: a viewer for documentation sites described by the site list
// files (*.lst) beside the program and in the user's data folder, and for the
// documentation books installed on the machine.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "ColorScheme.h"
#include "CommandLine.h"
#include "EscapeFilter.h"
#include "MorvexApplication.h"
#include "OptionAnswer.h"
#include "ProgramOptions.h"
#include "StartupEnvironment.h"
#include "StartupWarmUp.h"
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
    morvex::ProvideRuntimeFolder();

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
    morvex::MorvexApplication app(argc, argv);
    app.installEventFilter(new morvex::EscapeFilter([&app] { app.requestEnd(); }, &app));
    app.endOnTerminationSignals();
    // Fonts and image plugins load beside the window's construction.
    const morvex::StartupWarmUp warmUp;
    // Before the window is made and the engine starts, both of which take it.
    morvex::ApplyColorScheme(morvex::ChooseColorScheme());

    std::unique_ptr<morvex::TMorvexMainForm> window;
    try {
        window = std::make_unique<morvex::TMorvexMainForm>(morvex::ProgramOptions(std::move(arguments)));
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "MorvexViewer: the main window cannot be built: %s\n",
                     qPrintable(morvex::DecodeBytes(failure.what())));
        return 1;
    }
    // The engine starts after the first paint, from a module of its own; when
    // it cannot, the window cannot be completed.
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
