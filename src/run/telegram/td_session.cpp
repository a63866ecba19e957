#include "run/telegram/td_session.h"

#include "run/telegram/scope_wait.h"
#include "run/telegram/td_message.h"

#include <algorithm>
#include <utility>

namespace orvex::run::telegram {

namespace {

// TDLib itself has no time-outs; this only keeps a forgotten run from waiting for ever.
constexpr std::chrono::seconds STATE_TIMEOUT{60};
// A wait shorter than this says nothing; a connected one this long says it is still waiting.
constexpr std::chrono::seconds STATUS_DELAY{2};
constexpr std::chrono::seconds SLOW_ANSWER_DELAY{20};
// Longer flood waits than this are reported rather than slept through.
constexpr std::chrono::seconds MAX_FLOOD_WAIT{300};
constexpr int FLOOD_RETRIES = 3;

std::string connection_text(const std::string& state) {
    if (state == "connectionStateWaitingForNetwork") {
        return "  Telegram: waiting for the network \u2026";
    }
    if (state == "connectionStateConnectingToProxy") {
        return "  Telegram: connecting to the proxy \u2026";
    }
    if (state == "connectionStateConnecting") {
        return "  Telegram: connecting \u2026";
    }
    if (state == "connectionStateUpdating") {
        return "  Telegram: receiving updates \u2026";
    }
    return "";
}

} // namespace

// The connection state once the wait has lasted a while, each change of it, and once that a
// connected wait goes on.
class TdSession::Waiting {
public:
    explicit Waiting(const TdSession& session) : session_(session) {}

    void operator()() {
        check_stop();
        const auto waited = Clock::now() - started_;
        if (waited < STATUS_DELAY) {
            return;
        }
        std::string now;
        {
            std::lock_guard lock(session_.mu_);
            now = session_.connection_;
        }
        const std::string line = connection_text(now);
        if (!line.empty() && now != reported_) {
            reported_ = now;
            show_status(line);
        } else if (line.empty() && !reported_.empty() && now != reported_) {
            reported_ = now;
            show_status("  Telegram: connected.");
        } else if (line.empty() && !slow_reported_ && waited >= SLOW_ANSWER_DELAY) {
            slow_reported_ = true;
            show_status("  Telegram: still waiting for an answer (it may be holding requests "
                        "back for a flood limit) \u2026");
        }
    }

private:
    const TdSession& session_;
    Clock::time_point started_ = Clock::now();
    std::string reported_;
    bool slow_reported_ = false;
};

TdSession::TdSession(ClientSettings settings) {
    TdJson& lib = TdJson::instance();
    lib.load(settings.library_path);
    settings_ = std::move(settings);
    std::error_code ec;
    const auto session_dir = settings_.session_path;
    std::filesystem::create_directories(session_dir, ec);
    std::filesystem::permissions(session_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    lib.execute({{"@type", "setLogStream"},
                 {"log_stream",
                  {{"@type", "logStreamFile"},
                   {"path", (session_dir.parent_path() / "tdlib.log").string()},
                   {"max_file_size", 10 * 1024 * 1024},
                   {"redirect_stderr", false}}}});
    client_id_ = lib.create_client([this](const json& update) { on_update(update); });
}

TdSession::~TdSession() { TdJson::instance().forget_client(client_id_); }

std::string TdSession::auth_state() const {
    std::lock_guard lock(mu_);
    return auth_state_;
}

std::string TdSession::connection_state() const {
    std::lock_guard lock(mu_);
    return connection_;
}

void TdSession::on_update(const json& update) {
    const std::string type = update.value("@type", "");
    std::lock_guard lock(mu_);
    if (type == "updateAuthorizationState") {
        auth_state_ = update["authorization_state"].value("@type", "");
        was_ready_ = was_ready_ || auth_state_ == "authorizationStateReady";
        changed_.notify_all();
    } else if (type == "updateConnectionState") {
        connection_ = update["state"].value("@type", "");
    } else if (type == "updateChatLastMessage") {
        const auto last = update.find("last_message");
        if (last != update.end() && last->is_object()) {
            std::int64_t& known = last_ids_[update.value("chat_id", std::int64_t{0})];
            known = std::max(known, id_of(*last));
        }
    }
}

// It was signed in and is no longer, or a request met 401 "Unauthorized" after the sign-in.
bool TdSession::session_ended(const TdError& e) const {
    std::lock_guard lock(mu_);
    return was_ready_ && (auth_state_ != "authorizationStateReady" || e.code() == 401);
}

json TdSession::request_once(json query) {
    Waiting waiting(*this);
    return TdJson::instance().request(client_id_, std::move(query), std::ref(waiting));
}

json TdSession::request(const json& query) {
    for (int attempt = 0;; ++attempt) {
        try {
            return request_once(query);
        } catch (const TdError& e) {
            if (session_ended(e)) {
                throw TelegramError(SESSION_CLOSED_TEXT);
            }
            if (e.code() == 401) {
                throw TelegramError("Not signed in to Telegram (" + std::string(e.what()) + ").");
            }
            const auto wait = flood_wait(e);
            if (!wait) {
                throw;
            }
            if (*wait > MAX_FLOOD_WAIT || attempt >= FLOOD_RETRIES) {
                throw TelegramError(flood_text(*wait));
            }
            show_status("  Telegram's flood limit: waiting " + std::to_string(wait->count()) +
                        " s before asking again \u2026");
            pause_for(*wait + std::chrono::seconds(1));
        }
    }
}

void TdSession::send(const json& query) const { TdJson::instance().send(client_id_, query); }

std::string TdSession::wait_state(const std::function<bool(const std::string&)>& done) {
    Waiting waiting(*this);
    const auto deadline = Clock::now() + STATE_TIMEOUT;
    std::unique_lock lock(mu_);
    const auto reached = [&] {
        return done(auth_state_) || auth_state_ == "authorizationStateClosed";
    };
    while (!changed_.wait_for(lock, WAIT_SLICE, reached)) {
        lock.unlock();
        waiting();
        if (Clock::now() >= deadline) {
            throw TelegramError("Telegram did not answer in time.");
        }
        lock.lock();
    }
    if (auth_state_ == "authorizationStateClosed" && !done(auth_state_)) {
        throw TelegramError(SESSION_CLOSED_TEXT);
    }
    return auth_state_;
}

std::int64_t TdSession::updated_last_id(std::int64_t chat_id) const {
    std::lock_guard lock(mu_);
    const auto updated = last_ids_.find(chat_id);
    return updated != last_ids_.end() ? updated->second : 0;
}

void TdSession::close() {
    if (closed_) {
        return;
    }
    closed_ = true;
    // Closing is local and quick, and the session store stays locked until it is done.
    const CallScope unstoppable({}, nullptr);
    try {
        request_once({{"@type", "close"}});
    } catch (const TdError&) {
        // Already closing: waiting for the closed state below is all that is left.
    }
    wait_state([](const std::string& s) { return s == "authorizationStateClosed"; });
}

} // namespace orvex::run::telegram
