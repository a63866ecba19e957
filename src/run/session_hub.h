#pragma once

#include "run/connection_wait.h"
#include "run/run_listener.h"
#include "run/telegram_client.h"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <stop_token>

namespace orvex::run {

// The scope of a run's or a listing's Telegram calls: stop ends their waits, which say what they
// wait for in warn lines to ui; a countdown stands in place as a Wait progress line.
CallScope shown_waits(std::stop_token stop, RunListener& ui);

// Keeps one Telegram client per process, since two clients cannot open one session store at
// once. A run or a listing takes a lease (create and connect); the client is disconnected when
// the last lease is released. When several users find the session not authorised, one login
// dialogue runs and the others wait for its outcome. Nothing is asked of the user while the
// link to Telegram is down: opening waits for it first, saying how long it has waited.
class SessionHub {
public:
    explicit SessionHub(ClientFactory factory, ConnectionWaits waits = {});

    // One user's hold on the shared client.
    class Lease {
    public:
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();

        TelegramClient& client() { return *client_; }
        // Connects, waits for the link and, when the session is not authorised, runs the login
        // dialogue with ui.
        void open(RunListener& ui);
        // Gives the client back; throws when the final disconnect fails.
        void release();

    private:
        friend class SessionHub;
        Lease(SessionHub& hub, TelegramClient& client) : hub_(hub), client_(&client) {}
        SessionHub& hub_;
        TelegramClient* client_;
        bool released_ = false;
    };

    // Creates the client when there is none (settings of the first user stand); throws when
    // creating fails.
    std::unique_ptr<Lease> acquire(const ClientSettings& settings);

private:
    void open(RunListener& ui);
    void release();

    ClientFactory factory_;
    ConnectionWaits waits_;
    std::mutex mu_;
    std::condition_variable login_done_;
    std::unique_ptr<TelegramClient> client_;
    int users_ = 0;
    bool connected_ = false;
    bool login_running_ = false;
    unsigned login_generation_ = 0;
    std::exception_ptr login_error_;
};

} // namespace orvex::run
