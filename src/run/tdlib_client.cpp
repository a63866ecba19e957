/*
 * Implements the TelegramClient interface on top of a single TdSession, which the client owns for
 * its whole life. Sign-in, chat lookup and history calls are forwarded to the functions in the
 * telegram namespace, with that session as their shared state. The two state queries instead
 * translate TDLib's state names into the interface's own terms. connect() comes first, since it
 * gives TDLib the parameters that it needs before any sign-in step.
 */
#include "run/tdlib_client.h"

#include "run/telegram/authorization.h"
#include "run/telegram/chat_lookup.h"
#include "run/telegram/group_history.h"
#include "run/telegram/td_session.h"

namespace orvex::run {

TdlibClient::TdlibClient(ClientSettings settings)
    : session_(std::make_unique<telegram::TdSession>(std::move(settings))) {}

TdlibClient::~TdlibClient() {
    try {
        // Also runs after an explicit disconnect(), as when SessionHub releases its last lease, so
        // close() has to tolerate a second call. An exception that left the destructor would end
        // the process.
        disconnect();
    } catch (const std::exception&) {
        // The process keeps going; the session store stays as TDLib left it.
    }
}

void TdlibClient::connect() { telegram::connect(*session_); }

// Compares TDLib's type names as text; a name that matches none of the four below is reported as
// Connecting.
Connection TdlibClient::connection() {
    const std::string state = session_->connection_state();
    if (state == "connectionStateReady") {
        return Connection::Ready;
    }
    if (state == "connectionStateUpdating") {
        return Connection::Updating;
    }
    if (state == "connectionStateWaitingForNetwork") {
        return Connection::WaitingForNetwork;
    }
    if (state == "connectionStateConnectingToProxy") {
        return Connection::ConnectingToProxy;
    }
    // Before TDLib's first word on it, the link is being made.
    return Connection::Connecting;
}

// Any other state, including one that still waits for parameters or a code, counts as not
// authorised.
bool TdlibClient::is_authorized() { return session_->auth_state() == "authorizationStateReady"; }

void TdlibClient::request_login_code(const std::string& phone) {
    telegram::request_login_code(*session_, phone);
}

LoginStep TdlibClient::login_step() { return telegram::login_step(*session_); }

void TdlibClient::send_login_email(const std::string& address) {
    telegram::send_login_email(*session_, address);
}

// The phone number goes unused: TDLib keeps the one that request_login_code gave it and checks the
// code against that.
void TdlibClient::sign_in_code(const std::string&, const std::string& code) {
    telegram::sign_in_code(*session_, code);
}

void TdlibClient::sign_in_email_code(const std::string& code) {
    telegram::sign_in_email_code(*session_, code);
}

void TdlibClient::sign_in_password(const std::string& password) {
    telegram::sign_in_password(*session_, password);
}

Entity TdlibClient::resolve_entity(std::int64_t group_id) {
    return telegram::resolve_entity(*session_, group_id);
}

std::optional<Message> TdlibClient::first_message(std::int64_t chat_id) {
    return telegram::first_group_message(*session_, chat_id);
}

HistoryOutcome TdlibClient::iterate_messages(std::int64_t chat_id,
                                             std::optional<engine::Timestamp> start,
                                             const std::function<bool(const Message&)>& visit) {
    return telegram::read_history(*session_, chat_id, start, visit);
}

std::vector<Dialog> TdlibClient::list_dialogs() { return telegram::list_dialogs(*session_); }

void TdlibClient::disconnect() { session_->close(); }

// The constructor takes the settings by value, so the client works on its own copy and the
// caller's object need not outlive the call.
std::unique_ptr<TelegramClient> make_tdlib_client(const ClientSettings& settings) {
    return std::make_unique<TdlibClient>(settings);
}

} // namespace orvex::run
