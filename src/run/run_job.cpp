#include "run/run_job.h"

#include <utility>

namespace orvex::run {

RunJob::~RunJob() {
    request_stop();
    join();
}

bool RunJob::start(RunListener& ui, Task task) {
    if (running_.exchange(true)) {
        return false;
    }
    // The previous worker has told its end; only its thread remains to be collected.
    join();
    stop_ = std::stop_source();
    worker_ = std::jthread([this, &ui, task = std::move(task), stop = stop_.get_token()] {
        ui.running_changed(true);
        task(stop);
        running_ = false;
        ui.running_changed(false);
    });
    return true;
}

void RunJob::request_stop() { stop_.request_stop(); }

void RunJob::join() {
    if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) {
        worker_.join();
    }
}

} // namespace orvex::run
