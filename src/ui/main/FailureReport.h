#pragma once

#include <QString>
#include <exception>
#include <functional>
#include <utility>

namespace morvex {

// The text of the error box for a failure: its message, with the file's own
// text decoded by its encoding, and "." appended when the last character sorts
// after "." (every non-ASCII character does).
QString FailureText(const std::exception& failure);
// The message alone, decoded the same way, without the final ".".
QString MessageText(const std::exception& failure);
QString WithFinalPeriod(QString message);

// Shows a text in the error box. The default shows the modal box: caption
// "MorvexViewer", the critical icon and one OK button.
using FailureReporter = std::function<void(const QString& text)>;

// Replaces the reporter, returning the one before, so that tests can capture
// what would be shown; an empty function puts the default back.
FailureReporter SetFailureReporter(FailureReporter reporter);

// The error box for a failure that escaped a handler. The handler's remaining
// steps are skipped by the throw itself; the program carries on.
void ReportFailure(const std::exception& failure);
void ReportUnknownFailure();

// Runs one event handler and reports what escapes it. Handlers reached through
// signals catch here, at their own boundary, rather than unwinding through the
// toolkit's frames to the application's notify().
template <typename Handler>
void RunHandler(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& failure) {
        ReportFailure(failure);
    } catch (...) {
        ReportUnknownFailure();
    }
}

}  // namespace morvex
