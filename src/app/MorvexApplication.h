#pragma once

#include <QApplication>

namespace morvex {

// The application object: the title "MorvexViewer", the error box for every
// failure that escapes an event handler, and the one way to end the program.
class MorvexApplication : public QApplication {
    Q_OBJECT
public:
    MorvexApplication(int& argc, char** argv);

    // Failures that escape a handler end that handler only: the error box
    // shows them and the loop goes on with the next event.
    bool notify(QObject* receiver, QEvent* event) override;

    // Asks the program to end through the normal shut-down: the loop ends,
    // then the main window is destroyed and saves the settings. Asking again
    // before the loop has ended changes nothing.
    void requestEnd();
    // The main window could not be completed: says why on stderr and ends the
    // loop with exit code 1.
    void endWithFatalError(const QString& message);
    bool endRequested() const { return ending_; }

    // The end of the user's session reaches a program on Linux as SIGTERM or
    // SIGHUP as often as through the session manager; both then end it
    // through the same shut-down.
    void endOnTerminationSignals();

    // Runs the message loop until the end is asked for and returns the exit
    // code; an end asked for before the loop started ends it at once.
    int run();

private:
    void endWith(int exitCode);

    bool ending_ = false;
    int exitCode_ = 0;
};

}  // namespace morvex
