#include "QtTaskRunner.h"

#include "FailureReport.h"

namespace morvex {

QtTaskRunner::QtTaskRunner(QObject* parent, int threads) : QObject(parent) {
    pool_.setMaxThreadCount(threads);
}

QtTaskRunner::~QtTaskRunner() {
    pool_.clear();
    pool_.waitForDone();
}

void QtTaskRunner::Run(std::function<void()> work, std::function<void()> done) {
    pool_.start([this, work = std::move(work), done = std::move(done)]() mutable {
        // Work is expected to catch its own failures; one that escapes still
        // must not end the program from a pool thread.
        try {
            work();
        } catch (...) {
        }
        // Posted to this object: if the runner is gone by then (it waits for
        // this thread first), the completion is dropped with its events.
        QMetaObject::invokeMethod(
            this, [done = std::move(done)] { RunHandler(done); }, Qt::QueuedConnection);
    });
}

void QtTaskRunner::waitForDone() { pool_.waitForDone(); }

}  // namespace morvex
