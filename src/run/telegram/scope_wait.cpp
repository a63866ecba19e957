/*
 * Lets code deep in a wait report progress and obey a stop through the calling thread's CallScope,
 * so no scope has to be passed down. On a thread without one, lines are dropped and waits run
 * their full length.
 */
#include "run/telegram/scope_wait.h"

#include "run/telegram_client.h"

#include <algorithm>
#include <thread>

namespace orvex::run::telegram {

void show_status(const std::string& line) {
    if (const CallScope* scope = CallScope::current()) {
        scope->status(line);
    }
}

void show_ticker(const std::string& line) {
    if (const CallScope* scope = CallScope::current()) {
        scope->tick(line);
    }
}

void check_stop() {
    const CallScope* scope = CallScope::current();
    if (scope != nullptr && scope->stop().stop_requested()) {
        throw Stopped();
    }
}

void pause_for(std::chrono::milliseconds total) {
    const auto until = Clock::now() + total;
    while (Clock::now() < until) {
        check_stop();
        std::this_thread::sleep_for(std::min<Clock::duration>(WAIT_SLICE, until - Clock::now()));
    }
    // Catches a stop that came during the last slice, or with a total of zero.
    check_stop();
}

} // namespace orvex::run::telegram
