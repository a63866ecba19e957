#include "cli/interrupt.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <unistd.h>

namespace orvex::cli {

namespace {

constexpr int SIGNALS[] = {SIGINT, SIGTERM};

// All that the handler touches: an atomic and a pipe that stays readable once written.
std::atomic<int> received{0};
int signalled[2] = {-1, -1};

extern "C" void on_signal(int number) {
    int expected = 0;
    if (!received.compare_exchange_strong(expected, number)) {
        // A second signal: the user does not want to wait for the clean-up.
        ::signal(number, SIG_DFL);
        ::raise(number);
        return;
    }
    const int saved = errno;
    const char byte = 1;
    (void)!::write(signalled[1], &byte, 1);
    errno = saved;
}

void set_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : SIGNALS) {
        ::sigaction(number, &action, nullptr);
    }
}

} // namespace

Interrupt::Interrupt() {
    if (::pipe2(signalled, O_CLOEXEC) != 0 || ::pipe2(quit_, O_CLOEXEC) != 0) {
        throw std::runtime_error("Cannot set up the handling of Ctrl-C");
    }
    set_handler(on_signal);
    // request_stop may not run in a signal handler: it takes locks and runs callbacks.
    watcher_ = std::jthread([this] {
        pollfd wake[2] = {{signalled[0], POLLIN, 0}, {quit_[0], POLLIN, 0}};
        while (::poll(wake, 2, -1) < 0 && errno == EINTR) {
        }
        if ((wake[0].revents & POLLIN) != 0) {
            stop_.request_stop();
        }
    });
}

Interrupt::~Interrupt() {
    set_handler(SIG_DFL);
    const char byte = 1;
    (void)!::write(quit_[1], &byte, 1);
    watcher_.join();
    for (int* fds : {signalled, quit_}) {
        ::close(fds[0]);
        ::close(fds[1]);
    }
}

int Interrupt::fd() const { return signalled[0]; }

int interrupted_status(int status) {
    const int number = received.load();
    return number != 0 ? 128 + number : status;
}

} // namespace orvex::cli
