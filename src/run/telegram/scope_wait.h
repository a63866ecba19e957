#pragma once

#include <chrono>
#include <string>

namespace orvex::run::telegram {

using Clock = std::chrono::steady_clock;

// Waits wake this often to honour a stop request and to report what they wait for.
inline constexpr std::chrono::milliseconds WAIT_SLICE{200};
// A wait shorter than this says nothing of what it waits for.
inline constexpr std::chrono::seconds STATUS_DELAY{2};

// Hands a status line to the calling thread's CallScope, if it has one.
void show_status(const std::string& line);

// Hands a countdown line, which stands for the previous one, to the calling thread's CallScope.
void show_ticker(const std::string& line);

// Throws Stopped when the calling thread's CallScope was asked to stop.
void check_stop();

// Sleeps, waking each slice to honour a stop request.
void pause_for(std::chrono::milliseconds total);

} // namespace orvex::run::telegram
