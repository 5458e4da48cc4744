// MorvexViewer: a viewer for documentation sites described by the site list
// files (*.lst) beside the program and in the user's data folder, and for the
// documentation books installed on the machine.
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "ColorScheme.h"
#include "CommandLine.h"
#include "EscapeFilter.h"
#include "MorvexApplication.h"
#include "OptionAnswer.h"
#include "ProgramOptions.h"
#include "SearchCommand.h"
#include "SingleInstance.h"
#include "StartupEnvironment.h"
#include "StartupWarmUp.h"
#include "TextCodec.h"
#include "ViewerRequest.h"
#include "WindowRequests.h"
#ifdef MORVEX_LAUNCH_TRACE
#include "LaunchTrace.h"
#endif

int main(int argc, char** argv) {
    // What this start asks for, as data, for a window already running.
    const morvex::ViewerRequest request = morvex::RequestFromCommandLine(argc, argv);
    // Read before the toolkit starts, which takes the startup notice's id.
    const QVariantMap platformData = morvex::StartupPlatformData();
    const morvex::OptionChoice option = morvex::ChooseOption(argc, argv);
    // --search typed in a terminal also shows the query in the window that is
    // open; its hits are printed all the same (a pipe or an editor only gets
    // the printed hits, whatever windows are open).
    if (request.kind == morvex::RequestKind::Search && ::isatty(STDOUT_FILENO)) {
        const morvex::HandOffResult handed = morvex::HandOffWithoutDisplay(request);
        if (handed.outcome == morvex::HandOff::Refused) return morvex::ReportRefusal(handed);
    }
    // --search answers without a display: neither the window nor the engine is made.
    if (option.answer == morvex::OptionAnswer::Search)
        return morvex::RunSearchCommand(option, morvex::SearchCommandPlaces::Default(), stdout, stderr);
    // --help and --version answer before anything else starts: no display needed.
    if (option.answer != morvex::OptionAnswer::Start) return morvex::AnswerOption(option, stdout, stderr);
    morvex::QuietenStartup();  // read by the toolkit and the engine when they start
    morvex::ProvideRuntimeFolder();

    // The command line as given, before the toolkit takes its own options out;
    // an address is no site.
    morvex::StartupArguments arguments =
        request.kind == morvex::RequestKind::Address ? morvex::StartupArguments{} : request.arguments;
    // Argument 2 typed in the terminal's encoding also finds an entry of a
    // Shift-JIS site list.
    arguments.entryShiftJis = morvex::ShiftJisBytes(QString::fromLocal8Bit(arguments.entry));

    // The engine's sandbox cannot run as root; for anyone else it stays on.
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        std::fputs("MorvexViewer: running as root, the browser engine's sandbox is off.\n", stderr);
    }
    morvex::MorvexApplication app(argc, argv);

    // One window per session: a window already open takes the request, and
    // this start ends. Two starts at once: the one that gets the name opens
    // the window, the other hands its request over.
    morvex::ApplicationService service(morvex::SessionBusIfAny());
    std::unique_ptr<morvex::TMorvexMainForm> window;
    std::vector<std::pair<morvex::ViewerRequest, QVariantMap>> early;  // before the window is there
    if (service.claim() == morvex::ApplicationService::Claim::Taken) {
        const morvex::HandOffResult handed =
            morvex::HandOffRequest(morvex::SessionBusIfAny(), request, platformData);
        if (handed.outcome == morvex::HandOff::Done) return 0;
        if (handed.outcome == morvex::HandOff::Refused) return morvex::ReportRefusal(handed);
        // The owner went away meanwhile: this start opens the window, and
        // takes the name if no other start has taken it since.
        service.claim();
    }
    service.setHandler([&window, &early](const morvex::ViewerRequest& asked, const QVariantMap& data) {
        if (!window) {
            early.emplace_back(asked, data);
            return QString();
        }
        return morvex::TakeRequest(*window, asked, data);
    });

    app.installEventFilter(new morvex::EscapeFilter([&app] { app.requestEnd(); }, &app));
    app.endOnTerminationSignals();
    // Fonts and image plugins load beside the window's construction.
    const morvex::StartupWarmUp warmUp;
    // Before the window is made and the engine starts, both of which take it.
    morvex::ApplyColorScheme(morvex::ChooseColorScheme());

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
    // This start's own address, then what other starts asked meanwhile.
    if (request.kind == morvex::RequestKind::Address) {
        if (const QString refusal = window->requests()->take(request); !refusal.isEmpty())
            std::fprintf(stderr, "MorvexViewer: %s\n", qPrintable(refusal));
    }
    for (const auto& [asked, data] : std::exchange(early, {})) morvex::TakeRequest(*window, asked, data);
    const int exitCode = app.run();
    service.setHandler({});
    window.reset();  // hides the window and saves the settings
    return exitCode;
}
