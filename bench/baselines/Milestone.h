#pragma once

#include <QApplication>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <chrono>
#include <cstdio>

// The same milestones as the viewer's launch trace: microseconds since the
// epoch on stderr.
inline void Milestone(const char* name) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    std::fprintf(
        stderr, "morvex-trace %s %lld\n", name,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::microseconds>(now).count()));
    std::fflush(stderr);
}

// "ready" once the window's first paint is done, taken as the viewer takes it:
// in the loop's next turn after the first paint event of the window or of any
// widget in it (a child that covers the whole window spares it its own).
class ReadyOnFirstPaint : public QObject {
public:
    explicit ReadyOnFirstPaint(QWidget* window) : QObject(window), window_(window) {
        qApp->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == window_) {
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [] { Milestone("ready"); });
        }
        return false;
    }

private:
    QWidget* window_;
};
