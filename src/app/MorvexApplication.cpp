#include "MorvexApplication.h"

#include <fcntl.h>
#include <unistd.h>

#include <QLibraryInfo>
#include <QLocale>
#include <QSocketNotifier>
#include <QTranslator>
#include <csignal>
#include <cstdio>

#include "FailureReport.h"

namespace morvex {
namespace {

// A signal handler may do almost nothing: it wakes the loop through a pipe.
int signalPipe[2] = {-1, -1};

void WakeLoopOnSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
}

// The program speaks Japanese throughout: Qt's own texts (qtbase_ja.qm for
// its dialogs) and a Japanese locale, which the browser engine also takes for
// its error pages and the languages pages are asked in. The engine's own
// texts come with its module, when it starts.
void UseJapanese(QCoreApplication& application) {
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    auto* translator = new QTranslator(&application);
    if (translator->load(QStringLiteral("qtbase_ja"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return;
    delete translator;
}

}  // namespace

MorvexApplication::MorvexApplication(int& argc, char** argv) : QApplication(argc, argv) {
    setApplicationName(QStringLiteral("MorvexViewer"));
    setApplicationDisplayName(QStringLiteral("MorvexViewer"));
    // Lets the desktop match the window to its desktop entry (its icon and
    // name in the task bar; the application id under Wayland).
    setDesktopFileName(QStringLiteral("io.github.morvexviewer.MorvexViewer"));
    // Qt's own dialogs speak Japanese, as the window does.
    UseJapanese(*this);
    // The end of the user's session ends the program like a closed window.
    connect(this, &QGuiApplication::commitDataRequest, this, [this] { requestEnd(); });
}

bool MorvexApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& failure) {
        ReportFailure(failure);
    } catch (...) {
        ReportUnknownFailure();
    }
    return false;
}

void MorvexApplication::endOnTerminationSignals() {
    if (signalPipe[0] >= 0 || ::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(signalPipe[0], bytes, sizeof bytes) > 0) {
        }
        requestEnd();
    });
    struct sigaction action {};
    action.sa_handler = WakeLoopOnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void MorvexApplication::requestEnd() {
    endWith(0);
}

void MorvexApplication::endWithFatalError(const QString& message) {
    std::fprintf(stderr, "MorvexViewer: %s\n", qPrintable(message));
    endWith(1);
}

void MorvexApplication::endWith(int exitCode) {
    if (ending_) return;
    ending_ = true;
    exitCode_ = exitCode;
    exit(exitCode);
}

int MorvexApplication::run() {
    const int code = ending_ ? exitCode_ : exec();
    ending_ = false;
    exitCode_ = 0;
    return code;
}

}  // namespace morvex
