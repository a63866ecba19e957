/*
 * Runs caller-supplied work on jthreads, either as one indexed batch at a time or as a queue of
 * separate jobs. Both forms guard their state with a mutex, sleep on a condition that a stop
 * request can also end, and release the lock while caller code runs. A batch is announced by a
 * raised batch number and is over once the busy count is back at 0.
 */
#include "base/worker_pool.h"

#include <algorithm>
#include <sched.h>
#include <utility>

namespace orvex::base {

namespace {

template <class Body> std::vector<std::jthread> start_threads(std::size_t count, Body body) {
    std::vector<std::jthread> threads;
    threads.reserve(count);
    for (std::size_t t = 0; t < count; ++t) {
        threads.emplace_back(body);
    }
    return threads;
}

// The stop requests wake the threads' waits; the jthreads join as they are destroyed.
void stop_threads(std::vector<std::jthread>& threads) {
    // All threads are told to stop before the first join, so they wind down side by side.
    for (std::jthread& thread : threads) {
        thread.request_stop();
    }
    threads.clear();
}

} // namespace

WorkerPool::WorkerPool(std::size_t threads)
    : threads_(start_threads(threads, [this](const std::stop_token& stop) { work(stop); })) {}

WorkerPool::~WorkerPool() { stop_threads(threads_); }

void WorkerPool::for_each_index(std::size_t count, const std::function<void(std::size_t)>& task) {
    if (count == 0) {
        return;
    }
    std::unique_lock lock(mu_);
    task_ = &task;
    count_ = count;
    next_ = 0;
    error_ = nullptr;
    // Each thread signs off once per batch, even one that finds no index left, so task_ stays set
    // as long as a thread may still read it.
    busy_ = threads_.size();
    ++batch_;
    wake_.notify_all();
    done_.wait(lock, [this] { return busy_ == 0; });
    task_ = nullptr;
    if (error_) {
        std::rethrow_exception(std::exchange(error_, nullptr));
    }
}

void WorkerPool::work(const std::stop_token& stop) {
    std::size_t done_batch = 0;
    std::unique_lock lock(mu_);
    while (wake_.wait(lock, stop, [&] { return batch_ != done_batch; })) {
        done_batch = batch_;
        const auto& task = *task_;
        const std::size_t count = count_;
        lock.unlock();
        // The counter runs past the end: 3 tasks on 2 threads leave it at 5, since each thread
        // draws one index too high before it stops.
        for (std::size_t i = next_++; i < count; i = next_++) {
            try {
                task(i);
            } catch (...) {
                const std::lock_guard error_lock(mu_);
                if (!error_) {
                    error_ = std::current_exception();
                }
            }
        }
        lock.lock();
        if (--busy_ == 0) {
            done_.notify_one();
        }
    }
}

JobQueue::JobQueue(std::size_t threads)
    : threads_(start_threads(threads, [this](const std::stop_token& stop) { run(stop); })) {}

// A stop request ends a thread's wait only once no job is left.
JobQueue::~JobQueue() { stop_threads(threads_); }

void JobQueue::push(std::function<void()> job) {
    const std::lock_guard lock(mu_);
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

void JobQueue::run(const std::stop_token& stop) {
    std::unique_lock lock(mu_);
    while (wake_.wait(lock, stop, [this] { return !jobs_.empty(); })) {
        // The job leaves the queue under the lock but runs outside it, so a long one does not hold
        // up push.
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job(); // a packaged task: it keeps its own exception
        lock.lock();
    }
}

std::size_t usable_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0) {
        return std::max(1, CPU_COUNT(&set));
    }
    // hardware_concurrency may report 0, hence the floor.
    return std::max(1u, std::thread::hardware_concurrency());
}

void for_each_index(std::size_t count, std::size_t threads,
                    const std::function<void(std::size_t)>& task) {
    WorkerPool pool(std::min(count, threads));
    pool.for_each_index(count, task);
}

} // namespace orvex::base
