#pragma once

#include "run/telegram/scope_wait.h"
#include "run/telegram/td_errors.h"
#include "run/telegram/td_json.h"
#include "run/telegram_client.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace orvex::run::telegram {

// What updates told of one chat's messages.
struct ChatNews {
    std::uint64_t count = 0; // updates of new, deleted or last messages so far
    // The last message of the latest updateChatLastMessage: 0 when it was none or unknown, absent
    // when no such update came.
    std::optional<std::int64_t> last_id;
};

// One TDLib client of the process: what its updates tell (authorisation and connection state,
// the chats' messages) and the requests made on it. Requests block the calling thread and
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
    // A data request: a flood wait that TDLib did not sleep through itself is waited out here
    // with a countdown, up to the limit of the settings' waits (beyond it, or when asked once too
    // often, FloodLimit); an ended session or a missing sign-in becomes a TelegramError with the
    // user's text.
    json request(const json& query);
    // The same, given up (none) when no answer has come by the deadline; waiting_line is shown
    // when the wait lasts.
    std::optional<json> request_until(const json& query, Clock::time_point deadline,
                                      const std::string& waiting_line);
    // A request whose answer nobody waits for.
    void send(const json& query) const;

    // Waits until the authorisation state satisfies done and returns it; throws on time-out or
    // when the session closes on its way.
    std::string wait_state(const std::function<bool(const std::string&)>& done);

    ChatNews news(std::int64_t chat_id) const;
    // Whether TDLib is connected and has fetched what happened while it was not.
    bool connection_ready() const;

    // Closes the client once and waits until it is closed; a stop request does not cut it short.
    void close();

private:
    // Reports what one wait is waiting for.
    class Waiting;

    void on_update(const json& update);
    std::optional<json> ask(const json& query, std::optional<Clock::time_point> deadline,
                            const std::string& waiting_line);
    void wait_out_flood(std::chrono::seconds wait) const;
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
    std::map<std::int64_t, ChatNews> news_;
};

} // namespace orvex::run::telegram
