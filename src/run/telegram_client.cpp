/*
 * Keeps each thread's chain of call scopes and supplies the default email sign-in steps, which
 * refuse by throwing until a client overrides them.
 */
#include "run/telegram_client.h"

#include <utility>

namespace orvex::run {

namespace {

thread_local const CallScope* innermost = nullptr;

} // namespace

CallScope::CallScope(std::stop_token stop, StatusSink status, StatusSink ticker)
    : stop_(std::move(stop)), status_(std::move(status)), ticker_(std::move(ticker)),
      outer_(innermost) {
    // The new scope hides the outer one until its destructor restores it, so scopes must end on
    // their own thread in reverse order of creation.
    innermost = this;
}

CallScope::~CallScope() { innermost = outer_; }

const CallScope* CallScope::current() { return innermost; }

void CallScope::status(const std::string& line) const {
    if (status_) {
        status_(line);
    }
}

void CallScope::tick(const std::string& line) const {
    if (ticker_) {
        ticker_(line);
    }
}

void TelegramClient::send_login_email(const std::string&) {
    throw TelegramError("Telegram asks for an email address, which this sign-in cannot give.");
}

void TelegramClient::sign_in_email_code(const std::string&) {
    throw TelegramError("Telegram asks for an email code, which this sign-in cannot give.");
}

} // namespace orvex::run
