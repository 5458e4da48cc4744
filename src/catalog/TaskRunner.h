#pragma once

#include <functional>

namespace morvex {

// Runs slow work (reading the catalog, reading a site) away from the window's
// thread and then its completion on the window's thread, where the result is
// put in place. A completion is never run after the runner is gone.
class TaskRunner {
public:
    virtual ~TaskRunner() = default;
    // `work` must not touch what the window's thread uses; `done` may throw,
    // and what it throws is reported as any failure of a handler is.
    virtual void Run(std::function<void()> work, std::function<void()> done) = 0;
};

// Does both at once, in the caller: the order of a synchronous program, for
// tests and tools.
class InlineTaskRunner : public TaskRunner {
public:
    void Run(std::function<void()> work, std::function<void()> done) override {
        work();
        done();
    }
};

}  // namespace morvex
