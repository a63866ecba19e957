/*
 * Checks the two ways of sharing work among threads: running a function over a range of indices,
 * which returns when the whole batch is done, and queueing single jobs whose results come back
 * through futures. In both, an exception reaches the caller without keeping the other work from
 * running.
 */
#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

namespace orvex::base {
namespace {

TEST(WorkerPool, EveryIndexOnceAndTheFirstFailureAfterAll) {
    std::vector<std::atomic<int>> seen(1000);
    for_each_index(seen.size(), 8, [&](std::size_t i) { ++seen[i]; });
    for (const auto& n : seen) {
        EXPECT_EQ(n, 1);
    }
    std::atomic<int> ran{0};
    // Indices 0, 10, 20, 30 and 40 throw, yet all 50 run and the caller gets a single exception.
    EXPECT_THROW(for_each_index(50, 4,
                                [&](std::size_t i) {
                                    ++ran;
                                    if (i % 10 == 0) {
                                        throw std::runtime_error("broken");
                                    }
                                }),
                 std::runtime_error);
    EXPECT_EQ(ran, 50);
    // An empty range returns without calling the function.
    for_each_index(0, 8, [](std::size_t) { FAIL(); });
}

TEST(WorkerPool, OnePoolServesBatchAfterBatchOnTheSameThreads) {
    WorkerPool pool(3);
    std::mutex mu;
    std::set<std::thread::id> threads;
    for (std::size_t batch = 0; batch < 40; ++batch) {
        // Sizes go from 0 to 300 in steps of 50, so empty batches come up between full ones.
        std::vector<std::size_t> out(batch % 7 * 50);
        const auto task = [&](std::size_t i) {
            out[i] = i * batch;
            // Each index writes its own element of out and needs no lock; the set of thread ids is
            // shared and does.
            const std::lock_guard lock(mu);
            threads.insert(std::this_thread::get_id());
        };
        // The failed batch is followed by a normal one on the same pool, which shows that an
        // exception does not leave it unusable.
        if (batch == 5) {
            EXPECT_THROW(
                pool.for_each_index(10, [](std::size_t) { throw std::runtime_error("x"); }),
                std::runtime_error);
        }
        pool.for_each_index(out.size(), task);
        for (std::size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out[i], i * batch) << "batch " << batch;
        }
    }
    // An upper bound, since nothing makes every worker take an index. The calling thread only
    // waits and runs none itself.
    EXPECT_LE(threads.size(), 3u);
    EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
}

// Each job's own result or exception, whichever thread ran it; the jobs still queued when the
// queue ends are run, not dropped.
TEST(JobQueue, ResultsByJobAndQueuedJobsRunAtTheEnd) {
    std::atomic<int> ran{0};
    std::vector<std::future<std::size_t>> results;
    {
        // The block ends the queue before ran is checked, so its destructor has to finish all 200
        // jobs.
        JobQueue queue(4);
        for (std::size_t i = 0; i < 200; ++i) {
            results.push_back(queue.add([i, &ran] {
                ++ran;
                if (i == 7) {
                    throw std::runtime_error("job 7");
                }
                return i * i;
            }));
        }
    }
    EXPECT_EQ(ran, 200);
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (i == 7) {
            EXPECT_THROW(results[i].get(), std::runtime_error);
        } else {
            EXPECT_EQ(results[i].get(), i * i);
        }
    }
}

} // namespace
} // namespace orvex::base
