#include "run/session_hub.h"

#include "run/login.h"

#include <utility>

namespace orvex::run {

CallScope shown_waits(std::stop_token stop, RunListener& ui) {
    return CallScope(
        std::move(stop), [&ui](const std::string& line) { ui.log(line, Tag::Warn); },
        [&ui](const std::string& line) {
            ui.progress({Stage::Wait, 0, 0, {line, Tag::Warn}});
        });
}

SessionHub::SessionHub(ClientFactory factory, ConnectionWaits waits)
    : factory_(std::move(factory)), waits_(waits) {}

SessionHub::Lease::~Lease() {
    if (!released_) {
        try {
            release();
        } catch (const std::exception&) {
            // A disconnect failure while unwinding has nobody left to report to.
        }
    }
}

void SessionHub::Lease::open(RunListener& ui) { hub_.open(ui); }

void SessionHub::Lease::release() {
    if (released_) {
        return;
    }
    // Set first, so that after a failed disconnect the destructor does not give the same hold back
    // again.
    released_ = true;
    hub_.release();
}

std::unique_ptr<SessionHub::Lease> SessionHub::acquire(const ClientSettings& settings) {
    std::lock_guard lock(mu_);
    if (!client_) {
        client_ = factory_(settings);
    }
    // Counted after the factory returned, so a throw leaves users_ unchanged.
    ++users_;
    return std::unique_ptr<Lease>(new Lease(*this, *client_));
}

void SessionHub::open(RunListener& ui) {
    std::unique_lock lock(mu_);
    if (!connected_) {
        client_->connect();
        connected_ = true;
    }
    // The client stays while this user holds its lease; the wait may be long and blocks no one.
    TelegramClient& client = *client_;
    lock.unlock();
    // A sign-in nobody can answer fails at once, link or not.
    if (ui.can_ask() || client.is_authorized()) {
        wait_for_connection(client, ui, waits_);
    }
    lock.lock();
    if (login_running_) {
        const unsigned generation = login_generation_;
        login_done_.wait(lock, [&] { return login_generation_ != generation; });
        if (login_error_) {
            std::rethrow_exception(login_error_);
        }
        return;
    }
    if (client.is_authorized()) {
        return;
    }
    login_running_ = true;
    lock.unlock();
    std::exception_ptr error;
    try {
        _do_login(client, ui);
    } catch (...) {
        error = std::current_exception();
    }
    lock.lock();
    login_running_ = false;
    login_error_ = error;
    ++login_generation_;
    login_done_.notify_all();
    if (error) {
        std::rethrow_exception(error);
    }
}

void SessionHub::release() {
    // Disconnecting under the lock keeps a new client off the session store until the old one
    // has closed it.
    std::lock_guard lock(mu_);
    if (--users_ > 0) {
        return;
    }
    // Taken out before the disconnect, so even if that throws, the next acquire creates a new
    // client.
    const std::unique_ptr<TelegramClient> last = std::move(client_);
    connected_ = false;
    last->disconnect();
}

} // namespace orvex::run
