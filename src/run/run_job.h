#pragma once

#include "run/run_listener.h"

#include <atomic>
#include <functional>
#include <stop_token>
#include <thread>

namespace orvex::run {

// One worker thread of a backtest run or a group listing, with its stop request. The job tells
// its listener when it starts and ends, on the worker thread. Destroying the job requests the
// stop and joins the worker.
class RunJob {
public:
    using Task = std::function<void(std::stop_token)>;

    RunJob() = default;
    ~RunJob();
    RunJob(const RunJob&) = delete;
    RunJob& operator=(const RunJob&) = delete;

    // Starts task on a new worker unless one is running (then false). ui must outlive the
    // worker; the task must not throw.
    bool start(RunListener& ui, Task task);
    // Asks the running task to stop at its next stop point; it ends on its own.
    void request_stop();
    // True from start() until the task has returned (before the listener hears of the end).
    bool running() const { return running_; }
    // Waits for the worker to end.
    void join();

private:
    std::atomic<bool> running_{false};
    // Made before the worker starts, so that the worker itself may request its stop at once.
    std::stop_source stop_;
    std::jthread worker_;
};

} // namespace orvex::run
