#pragma once

#include "run/telegram/td_errors.h"
#include "run/telegram/td_json.h"
#include "run/telegram_client.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace orvex::run::telegram {

// One TDLib client of the process: what its updates tell (authorisation and connection state,
// the chats' last messages) and the requests made on it. Requests block the calling thread and
// honour its CallScope; updates arrive on the receive thread.
class TdSession {
public:
    // Loads the library (throws TelegramError naming the file when that fails), routes TDLib's
    // log to a file beside the session store and creates the client.
    explicit TdSession(ClientSettings settings);
    ~TdSession();
    TdSession(const TdSession&) = delete;
    TdSession& operator=(const TdSession&) = delete;

    const ClientSettings& settings() const { return settings_; }
    std::string auth_state() const;
    // The latest updateConnectionState's state type; empty before the first.
    std::string connection_state() const;

    // One request as it is (the sign-in steps); throws TdError for an error answer.
    json request_once(json query);
    // A data request: a flood wait that TDLib did not sleep through itself is waited out here,
    // and an ended session or a missing sign-in becomes a TelegramError with the user's text.
    json request(const json& query);
    // A request whose answer nobody waits for.
    void send(const json& query) const;

    // Waits until the authorisation state satisfies done and returns it; throws on time-out or
    // when the session closes on its way.
    std::string wait_state(const std::function<bool(const std::string&)>& done);

    // The newest last message of the chat that updates have told of; 0 when none.
    std::int64_t updated_last_id(std::int64_t chat_id) const;

    // Closes the client once and waits until it is closed; a stop request does not cut it short.
    void close();

private:
    // Reports what one wait is waiting for.
    class Waiting;

    void on_update(const json& update);
    // Whether a failure means that the session was ended elsewhere.
    bool session_ended(const TdError& e) const;

    ClientSettings settings_;
    int client_id_ = 0;
    bool closed_ = false;
    mutable std::mutex mu_;
    std::condition_variable changed_;
    std::string auth_state_;
    bool was_ready_ = false;
    std::string connection_;
    std::map<std::int64_t, std::int64_t> last_ids_; // chat -> last message, from updates
};

} // namespace orvex::run::telegram
