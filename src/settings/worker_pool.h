#pragma once

#include <cstddef>
#include <functional>

namespace orvex::settings {

// Runs task(i) for every i below count on at most `threads` threads, each taking the next
// index from one shared counter, and returns when all have ended. When tasks throw, the
// remaining indices still run and the first exception is rethrown at the end.
void for_each_index(std::size_t count, std::size_t threads,
                    const std::function<void(std::size_t)>& task);

} // namespace orvex::settings
