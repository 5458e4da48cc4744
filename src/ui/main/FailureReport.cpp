#include "FailureReport.h"

#include <QApplication>
#include <QMessageBox>
#include <QWidget>
#include <stdexcept>

#include "Errors.h"
#include "TextCodec.h"

namespace morvex {
namespace {

// The box that the toolkit's default failure handler would show.
void ShowErrorBox(const QString& text) {
    // Whatever holds the mouse or the keyboard lets go first, and an open
    // popup list closes, as a window is told to cancel its mode.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
    if (QWidget* grabber = QWidget::keyboardGrabber()) grabber->releaseKeyboard();
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    QWidget* active = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, QStringLiteral("MorvexViewer"), text, QMessageBox::Ok,
                    active);
    box.setWindowModality(Qt::ApplicationModal);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

FailureReporter& CurrentReporter() {
    static FailureReporter reporter;
    return reporter;
}

}  // namespace

QString WithFinalPeriod(QString message) {
    // The code of the last character's first byte: above '.' for every
    // character outside ASCII, whichever encoding the text had.
    if (!message.isEmpty() && message.back().unicode() > u'.') message += u'.';
    return message;
}

QString MessageText(const std::exception& failure) {
    if (const auto* error = dynamic_cast<const EMorvexError*>(&failure)) {
        return QString::fromUtf8(error->before()) + DecodeBytes(error->quoted()) +
               QString::fromUtf8(error->after());
    }
    return DecodeBytes(failure.what());
}

QString FailureText(const std::exception& failure) {
    return WithFinalPeriod(MessageText(failure));
}

FailureReporter SetFailureReporter(FailureReporter reporter) {
    return std::exchange(CurrentReporter(), std::move(reporter));
}

void ReportFailure(const std::exception& failure) {
    const QString text = FailureText(failure);
    if (const FailureReporter& reporter = CurrentReporter()) {
        reporter(text);
    } else {
        ShowErrorBox(text);
    }
}

void ReportUnknownFailure() {
    ReportFailure(std::runtime_error("Unknown failure"));
}

}  // namespace morvex
