/*
 * Keeps the state of one TDLib client and makes blocking requests on it. Updates come in on the
 * receive thread and are stored under mu_, where the calling threads read them. Data requests go
 * through ask, which sorts error answers into an ended session, a missing sign-in, a flood wait or
 * a plain error. During each wait a Waiting object is called between slices to report progress
 * and, where a deadline is set, to end the wait. Only a change of the authorisation state wakes
 * wait_state, which close() uses to see the client through to its closed state.
 */
#include "run/telegram/td_session.h"

#include "run/telegram/td_message.h"

#include <utility>

namespace orvex::run::telegram {

namespace {

// TDLib itself has no time-outs; this only keeps a forgotten run from waiting for ever.
constexpr std::chrono::seconds STATE_TIMEOUT{60};
// A connected wait this long says it is still waiting.
constexpr std::chrono::seconds SLOW_ANSWER_DELAY{20};
// A request is asked again after this many flood waits at most.
constexpr int FLOOD_RETRIES = 3;

// Empty for the ready state, for one not listed here and before the first update; Waiting treats
// all of these as nothing to report.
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

// "  Flood wait: 6:58 left", the seconds rounded up.
std::string countdown_text(Clock::duration left) {
    // With 417.2 seconds left this gives 418, shown as 6:58; 65 is padded to 1:05.
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(left).count();
    const std::string secs = std::to_string(seconds % 60);
    return "  Flood wait: " + std::to_string(seconds / 60) + ":" +
           (secs.size() < 2 ? "0" + secs : secs) + " left";
}

// Ends a wait for an answer at its deadline.
struct PastDeadline {};

} // namespace

// The connection state once the wait has lasted a while, each change of it, and once that a
// connected wait goes on; a wait with a deadline ends there (PastDeadline) and says once what it
// waits for.
class TdSession::Waiting {
public:
    explicit Waiting(const TdSession& session, std::optional<Clock::time_point> deadline = {},
                     std::string line = {})
        : session_(session), deadline_(deadline), line_(std::move(line)) {}

    void operator()() {
        check_stop();
        const auto now_time = Clock::now();
        if (deadline_ && now_time >= *deadline_) {
            throw PastDeadline();
        }
        const auto waited = now_time - started_;
        if (waited < STATUS_DELAY) {
            return;
        }
        if (!line_.empty()) {
            show_status(line_);
            // Emptied so that later calls do not show it again.
            line_.clear();
        }
        std::string now;
        {
            // Copied under the lock and shown after its release, so that the status sink never
            // runs while on_update is kept waiting for mu_.
            std::lock_guard lock(session_.mu_);
            now = session_.connection_;
        }
        const std::string line = connection_text(now);
        if (!line.empty() && now != reported_) {
            reported_ = now;
            // This needs an earlier report, so a wait that was connected throughout never says so.
            // Storing the new state keeps the next call from repeating it and lets the slow-answer
            // line have its turn.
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
    std::optional<Clock::time_point> deadline_;
    std::string line_;
    Clock::time_point started_ = Clock::now();
    std::string reported_;
    bool slow_reported_ = false;
};

TdSession::TdSession(ClientSettings settings) {
    TdJson& lib = TdJson::instance();
    // Must come before the move below, which may leave library_path empty.
    lib.load(settings.library_path);
    settings_ = std::move(settings);
    // Failures to create the folder or set its mode are ignored here.
    std::error_code ec;
    const auto session_dir = settings_.session_path;
    std::filesystem::create_directories(session_dir, ec);
    std::filesystem::permissions(session_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    // Set before the client exists, so that its log lines go to the file from the start.
    lib.execute({{"@type", "setLogStream"},
                 {"log_stream",
                  {{"@type", "logStreamFile"},
                   {"path", (session_dir.parent_path() / "tdlib.log").string()},
                   {"max_file_size", 10 * 1024 * 1024},
                   {"redirect_stderr", false}}}});
    // The handler captures this, so the destructor has to withdraw it. Updates may arrive before
    // the constructor returns; the members on_update uses are initialised by then.
    client_id_ = lib.create_client([this](const json& update) { on_update(update); });
}

// Only removes the routing; closing the TDLib client is left to close().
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
        // Once true it stays true, which lets session_ended tell a lost session from a sign-in not
        // yet finished.
        was_ready_ = was_ready_ || auth_state_ == "authorizationStateReady";
        changed_.notify_all();
    } else if (type == "updateConnectionState") {
        connection_ = update["state"].value("@type", "");
    } else if (type == "updateChatLastMessage") {
        // The latest word counts: a deleted last message moves it back.
        ChatNews& news = news_[update.value("chat_id", std::int64_t{0})];
        const auto last = update.find("last_message");
        // Stores 0 rather than leaving it absent, so that a chat reported without a last message
        // differs from one never reported.
        news.last_id = last != update.end() && last->is_object() ? id_of(*last) : 0;
        ++news.count;
    } else if (type == "updateNewMessage") {
        // Leaves last_id alone; only updateChatLastMessage moves it.
        ++news_[update.value("message", json::object()).value("chat_id", std::int64_t{0})].count;
    } else if (type == "updateDeleteMessages") {
        ++news_[update.value("chat_id", std::int64_t{0})].count;
    }
}

// It was signed in and is no longer, or a request met 401 "Unauthorized" after the sign-in.
bool TdSession::session_ended(const TdError& e) const {
    std::lock_guard lock(mu_);
    // Once the state has left ready, an error with any code counts as the end of the session.
    // Before the first sign-in even a 401 does not.
    return was_ready_ && (auth_state_ != "authorizationStateReady" || e.code() == 401);
}

json TdSession::request_once(json query) {
    Waiting waiting(*this);
    return TdJson::instance().request(client_id_, std::move(query), std::ref(waiting));
}

// Without a deadline PastDeadline cannot be thrown, so ask either returns an answer or throws, and
// the optional is never empty here.
json TdSession::request(const json& query) { return *ask(query, std::nullopt, ""); }

std::optional<json> TdSession::request_until(const json& query, Clock::time_point deadline,
                                             const std::string& waiting_line) {
    return ask(query, deadline, waiting_line);
}

std::optional<json> TdSession::ask(const json& query, std::optional<Clock::time_point> deadline,
                                   const std::string& waiting_line) {
    for (int attempt = 0;; ++attempt) {
        try {
            // Made anew for each attempt, so the delays before status lines start over, while the
            // deadline is a fixed point in time and carries across attempts.
            Waiting waiting(*this, deadline, waiting_line);
            return TdJson::instance().request(client_id_, query, std::ref(waiting));
        } catch (const PastDeadline&) {
            return std::nullopt;
        } catch (const TdError& e) {
            // Tested before the plain 401 check, which would otherwise report a revoked session as
            // never signed in.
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
            // Attempts 0, 1 and 2 may wait; a flood error on attempt 3, the fourth request,
            // throws. With the default limit of 900 seconds, a wait of 900 is waited out and one
            // of 901 is not.
            if (*wait > settings_.waits.flood_limit || attempt >= FLOOD_RETRIES) {
                throw FloodLimit(*wait);
            }
            wait_out_flood(*wait);
        }
    }
}

void TdSession::wait_out_flood(std::chrono::seconds wait) const {
    show_status("  Telegram's flood limit: waiting " + std::to_string(wait.count()) +
                " s before asking again \u2026");
    // The margin is part of the countdown: with the default of one second, a 30 second wait starts
    // at 0:31.
    const auto until = Clock::now() + wait + settings_.waits.flood_margin;
    for (auto left = until - Clock::now(); left > Clock::duration::zero();
         left = until - Clock::now()) {
        show_ticker(countdown_text(left));
        // Wakes on the second, so that the countdown steps evenly.
        const auto to_next = left - std::chrono::floor<std::chrono::seconds>(left);
        // With 6.4 seconds left it pauses 0.4, then about a second at a time. Rounding up to whole
        // milliseconds avoids waking just before the second and showing the same number twice.
        pause_for(std::chrono::ceil<std::chrono::milliseconds>(
            to_next > Clock::duration::zero() ? to_next : std::chrono::seconds(1)));
    }
}

void TdSession::send(const json& query) const { TdJson::instance().send(client_id_, query); }

std::string TdSession::wait_state(const std::function<bool(const std::string&)>& done) {
    Waiting waiting(*this);
    const auto deadline = Clock::now() + STATE_TIMEOUT;
    std::unique_lock lock(mu_);
    // Runs with mu_ held, so done must not call back into the session's locking methods. A state
    // already reached returns without waiting.
    const auto reached = [&] {
        return done(auth_state_) || auth_state_ == "authorizationStateClosed";
    };
    while (!changed_.wait_for(lock, WAIT_SLICE, reached)) {
        // Waiting locks mu_ itself, so calling it with the lock held would deadlock; the release
        // also lets on_update in.
        lock.unlock();
        waiting();
        if (Clock::now() >= deadline) {
            throw TelegramError("Telegram did not answer in time.");
        }
        lock.lock();
    }
    // Closed ends every wait, but it is a failure only for a caller that did not ask for it, as
    // close() does.
    if (auth_state_ == "authorizationStateClosed" && !done(auth_state_)) {
        throw TelegramError(SESSION_CLOSED_TEXT);
    }
    return auth_state_;
}

ChatNews TdSession::news(std::int64_t chat_id) const {
    std::lock_guard lock(mu_);
    // Looks up without adding an entry; an unknown chat gives a count of 0 and no last_id.
    const auto found = news_.find(chat_id);
    return found != news_.end() ? found->second : ChatNews{};
}

bool TdSession::connection_ready() const {
    std::lock_guard lock(mu_);
    return connection_ == "connectionStateReady";
}

void TdSession::close() {
    if (closed_) {
        return;
    }
    // Set before the request, so a second call returns at once even if this one throws.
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
