/*
 * Spreads indexed work over a set of threads that lives only for one call, with an atomic counter
 * handing out the indices.
 */
#include "settings/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvex::settings {

void for_each_index(std::size_t count, std::size_t threads,
                    const std::function<void(std::size_t)>& task) {
    std::atomic<std::size_t> next{0};
    std::mutex error_mu;
    std::exception_ptr error;
    {
        // Leaving this block joins the threads, so the read of error below needs no lock.
        std::vector<std::jthread> pool;
        for (std::size_t t = 0; t < std::min(count, threads); ++t) {
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < count; i = next++) {
                    try {
                        // An exception leaving a thread's function would end the program, so it is
                        // caught here.
                        task(i);
                    } catch (...) {
                        std::lock_guard lock(error_mu);
                        if (!error) {
                            error = std::current_exception();
                        }
                    }
                }
            });
        }
    }
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace orvex::settings
