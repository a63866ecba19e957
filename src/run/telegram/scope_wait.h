#pragma once

#include <chrono>
#include <string>

namespace orvex::run::telegram {

using Clock = std::chrono::steady_clock;

// Waits wake this often to honour a stop request and to report what they wait for.
inline constexpr std::chrono::milliseconds WAIT_SLICE{200};

// Hands a status line to the calling thread's CallScope, if it has one.
void show_status(const std::string& line);

// Throws Stopped when the calling thread's CallScope was asked to stop.
void check_stop();

// Sleeps, waking each slice to honour a stop request.
void pause_for(std::chrono::milliseconds total);

} // namespace orvex::run::telegram
