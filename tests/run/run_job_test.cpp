/*
 * Checks the life of RunJob's worker thread: a start is refused while a worker is active, a stop
 * request reaches the worker through its token, and a joined job can be started again. The workers
 * wait on a future or spin on the token, so each check meets them in a known state. The UI log
 * shows that each start and end is reported once, as true and then false.
 */
#include "run_fakes.h"

#include "run/run_job.h"

#include <gtest/gtest.h>

#include <future>

namespace orvex::run {
namespace {

// Records the running changes it hears, in order.
class RunningLog : public testing::RecordingUi {
public:
    void running_changed(bool running) override {
        changes.push_back(running);
        RecordingUi::running_changed(running);
    }
    std::vector<bool> changes;
};

TEST(RunJob, OneWorkerAtATimeStoppedOnRequestAndJoined) {
    RunningLog ui;
    RunJob job;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // A plain bool is enough because the test reads it after join, which orders the worker's write
    // before the read.
    bool saw_stop = false;
    ASSERT_TRUE(job.start(ui, [&](std::stop_token stop) {
        released.wait();
        saw_stop = stop.stop_requested();
    }));
    EXPECT_TRUE(job.running());
    EXPECT_FALSE(job.start(ui, [](std::stop_token) { ADD_FAILURE() << "a second worker ran"; }));
    job.request_stop();
    release.set_value();
    job.join();
    EXPECT_FALSE(job.running());
    EXPECT_TRUE(saw_stop);
    EXPECT_EQ(ui.changes, (std::vector<bool>{true, false}));

    // The next start has a fresh stop request.
    ASSERT_TRUE(job.start(ui, [&](std::stop_token stop) { saw_stop = stop.stop_requested(); }));
    job.join();
    EXPECT_FALSE(saw_stop);
}

TEST(RunJob, DestroyingTheJobStopsAndJoinsTheWorker) {
    RunningLog ui;
    std::atomic<bool> ended{false};
    {
        RunJob job;
        job.start(ui, [&](std::stop_token stop) {
            // Only the stop request made by the destructor ends this loop; without it the test
            // would hang here.
            while (!stop.stop_requested()) {
                std::this_thread::yield();
            }
            ended = true;
        });
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(ui.changes, (std::vector<bool>{true, false}));
}

} // namespace
} // namespace orvex::run
