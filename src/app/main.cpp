// MorvexViewer: a viewer for documentation sites described by the site list
// files (*.lst) beside the program.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "ColorScheme.h"
#include "CommandLine.h"
#include "EngineGraphics.h"
#include "EscapeFilter.h"
#include "MorvexApplication.h"
#include "MorvexMainForm.h"
#include "SessionState.h"
#include "TextCodec.h"
#include "WindowSettings.h"
#ifdef MORVEX_LAUNCH_TRACE
#include "LaunchTrace.h"
#endif

int main(int argc, char** argv) {
    // The command line as given, before the toolkit takes its own options out.
    const morvex::StartupArguments arguments = morvex::ParseArguments(argc, argv);

    // The engine's sandbox cannot run as root; for anyone else it stays on.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("MorvexViewer: running as root, the browser engine's sandbox is off.\n", stderr);
    }
    morvex::ReserveSharedGraphicsContext();  // created after the window's first paint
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
        options.arguments = arguments;
        options.settingsPath = morvex::SettingsPath();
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
