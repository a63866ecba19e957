#pragma once

#include "run/run_listener.h"
#include "run/telegram_client.h"

#include <chrono>
#include <optional>

namespace orvex::run {

// How the wait for Telegram's link speaks: quiet at first, then a line with the state and the
// time waited, renewed every tick; once the link has been down this long, it says so plainly.
struct ConnectionWaits {
    // Without a link for this long the wait fails; none: it lasts until stopped.
    std::optional<std::chrono::milliseconds> give_up{};
    std::chrono::milliseconds quiet{1000};
    std::chrono::milliseconds no_network{15000};
    std::chrono::milliseconds tick{1000};
};

// Waits until the client's link is up (Updating or Ready), telling its state as a progress line
// of the Connection stage; a wait that spoke ends with "  Telegram: connected.". The calling
// thread's CallScope's stop request ends it, with Stopped; waits.give_up with a TelegramError.
void wait_for_connection(TelegramClient& client, RunListener& ui,
                         const ConnectionWaits& waits = {});

} // namespace orvex::run

namespace orvex::run::lines {

// The waiting line: the state and the time waited as m:ss, or, once the link has been down too
// long, "No connection to Telegram: check the network. Still trying … 0:45".
LogLine connection_wait(Connection state, std::chrono::seconds waited, bool too_long);

} // namespace orvex::run::lines
