#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace orvex::base {

// A fixed set of threads that runs one batch of indexed tasks at a time, so that a caller with
// many batches starts its threads once. Calls come from one thread at a time.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t threads);
    ~WorkerPool(); // ends and joins the threads
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs task(i) for every i below count on the pool's threads, each taking the next index
    // from one shared counter, and returns when all have ended. When tasks throw, the remaining
    // indices still run and the first exception is rethrown at the end.
    void for_each_index(std::size_t count, const std::function<void(std::size_t)>& task);

private:
    void work(const std::stop_token& stop);

    std::mutex mu_;
    std::condition_variable_any wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* task_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::size_t batch_ = 0; // number of the current batch, so that each thread takes it once
    std::size_t busy_ = 0;  // threads still working on the current batch
    std::exception_ptr error_;
    std::vector<std::jthread> threads_;
};

// Threads that take the jobs they are given in their order, each job on the next free thread,
// while the caller goes on with its own work; a job's result (or exception) is read from its
// future, so results can be taken in the jobs' order.
class JobQueue {
public:
    explicit JobQueue(std::size_t threads);
    ~JobQueue(); // runs the jobs still queued, then joins
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    template <class Job> std::future<std::invoke_result_t<Job&>> add(Job job) {
        auto task =
            std::make_shared<std::packaged_task<std::invoke_result_t<Job&>()>>(std::move(job));
        auto result = task->get_future();
        push([task] { (*task)(); });
        return result;
    }

private:
    void push(std::function<void()> job);
    void run(const std::stop_token& stop);

    std::mutex mu_;
    std::condition_variable_any wake_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::jthread> threads_; // last: they start once the members they use exist
};

// The processors this process may run on (its affinity mask, which a container or taskset may
// narrow), at least 1.
std::size_t usable_cores();

// for_each_index on a pool of at most `threads` threads made for this call.
void for_each_index(std::size_t count, std::size_t threads,
                    const std::function<void(std::size_t)>& task);

} // namespace orvex::base
