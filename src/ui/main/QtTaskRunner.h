#pragma once

#include <QObject>
#include <QThreadPool>

#include "TaskRunner.h"

namespace morvex {

// Work on a small pool of threads of its own, completions on the thread that
// owns the runner (the window's), one at a time from the event loop. A failure
// that a completion throws is shown in the error box like any handler's. The
// runner waits for running work when it goes, and no completion runs after.
class QtTaskRunner : public QObject, public TaskRunner {
    Q_OBJECT
public:
    explicit QtTaskRunner(QObject* parent = nullptr, int threads = 2);
    ~QtTaskRunner() override;

    void Run(std::function<void()> work, std::function<void()> done) override;

    // Blocks until no work is running or queued; for tests and the end.
    void waitForDone();

private:
    QThreadPool pool_;
};

}  // namespace morvex
