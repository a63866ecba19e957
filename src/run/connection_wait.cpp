/*
 * Holds the calling thread until the client's link is up, by polling its state. Each pass looks
 * for a stop request first, then the time limit, then whether a progress line is due, and then
 * sleeps. The stop request comes from the calling thread's CallScope, so the wait must run on the
 * thread that has that scope.
 */
#include "run/connection_wait.h"

#include <string>
#include <thread>

namespace orvex::run {

namespace {

using Clock = std::chrono::steady_clock;

// The wait looks at the state this often, and so notices a stop request.
constexpr std::chrono::milliseconds POLL{100};

bool is_up(Connection state) { return state == Connection::Updating || state == Connection::Ready; }

// 45 s gives "0:45" and 125 s gives "2:05". Minutes do not roll over into hours: 3600 s is
// "60:00".
std::string elapsed_text(std::chrono::seconds waited) {
    const long long secs = waited.count();
    const std::string s = std::to_string(secs % 60);
    return std::to_string(secs / 60) + ":" + (s.size() < 2 ? "0" + s : s);
}

void throw_if_stopped() {
    const CallScope* scope = CallScope::current();
    // On a thread without a scope nothing can stop the wait; only the link or give_up ends it.
    if (scope != nullptr && scope->stop().stop_requested()) {
        throw Stopped();
    }
}

} // namespace

void wait_for_connection(TelegramClient& client, RunListener& ui, const ConnectionWaits& waits) {
    const auto started = Clock::now();
    auto next_line = started + waits.quiet;
    bool spoke = false;
    // The state is read before the first pass, so a link that is already up returns at once and in
    // silence.
    for (Connection state = client.connection(); !is_up(state); state = client.connection()) {
        throw_if_stopped();
        const auto now = Clock::now();
        if (waits.give_up && now - started >= *waits.give_up) {
            // Rounded up so that a limit below a second does not read as 0 s; 1500 ms is told as 2
            // s.
            const auto limit = std::chrono::ceil<std::chrono::seconds>(*waits.give_up);
            throw TelegramError("No connection to Telegram after " + std::to_string(limit.count()) +
                                " s: check the network.");
        }
        if (now >= next_line) {
            const auto waited = std::chrono::floor<std::chrono::seconds>(now - started);
            ui.progress({Stage::Connection, 0, 0,
                         lines::connection_wait(state, waited, now - started >= waits.no_network)});
            spoke = true;
            // Counted from now, not from the time the line was due, so a late pass does not set
            // off a burst of lines.
            next_line = now + waits.tick;
        }
        std::this_thread::sleep_for(POLL);
    }
    // Closes the progress line only if one was opened; a wait shorter than quiet leaves no trace.
    if (spoke) {
        ui.progress({Stage::Connection, 1, 1, {"  Telegram: connected.", Tag::Win}});
    }
}

} // namespace orvex::run

namespace orvex::run::lines {

LogLine connection_wait(Connection state, std::chrono::seconds waited, bool too_long) {
    const std::string time = elapsed_text(waited);
    if (too_long) {
        return {"No connection to Telegram: check the network. Still trying \u2026 " + time,
                Tag::Warn};
    }
    const char* what = state == Connection::WaitingForNetwork   ? "waiting for the network"
                       : state == Connection::ConnectingToProxy ? "connecting to the proxy"
                                                                : "connecting";
    return {std::string("  Telegram: ") + what + " \u2026 " + time, Tag::Dim};
}

} // namespace orvex::run::lines
