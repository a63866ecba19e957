#pragma once

#include <stop_token>
#include <thread>

namespace orvex::cli {

// While it lives, SIGINT (Ctrl-C) and SIGTERM ask the work to stop, as the window's Stop button
// does: the work ends at its next stop point and cleans up after itself. A second signal ends
// the process at once. One at a time per process.
class Interrupt {
public:
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    // Asked to stop once a signal has arrived.
    std::stop_token token() const { return stop_.get_token(); }
    // A descriptor that turns readable once a signal has arrived, for a wait that polls.
    int fd() const;

private:
    std::stop_source stop_;
    int quit_[2] = {-1, -1};
    std::jthread watcher_;
};

// 128 + the signal that interrupted the command (130 for SIGINT, 143 for SIGTERM), as a shell
// reports a process that a signal ended; status when none did.
int interrupted_status(int status);

} // namespace orvex::cli
