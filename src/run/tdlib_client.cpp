#include "run/tdlib_client.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <dlfcn.h>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>

namespace orvex::run {

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// TDLib itself has no time-outs; these only keep a forgotten run from waiting for ever.
constexpr std::chrono::seconds REQUEST_TIMEOUT{180};
constexpr std::chrono::seconds STATE_TIMEOUT{60};
// Waits wake this often to honour a stop request and to report what they wait for.
constexpr std::chrono::milliseconds WAIT_SLICE{200};
// A wait shorter than this says nothing; a connected one this long says it is still waiting.
constexpr std::chrono::seconds STATUS_DELAY{2};
constexpr std::chrono::seconds SLOW_ANSWER_DELAY{20};
// Supergroup and channel chat ids are this number minus the supergroup id: the "-100…" form.
constexpr std::int64_t SUPERGROUP_CHAT_BASE = -1000000000000;
// TDLib message ids are server message ids shifted left by this many bits.
constexpr int SERVER_ID_SHIFT = 20;
constexpr std::int64_t LOCAL_ID_MASK = (std::int64_t{1} << SERVER_ID_SHIFT) - 1;
constexpr int EMPTY_PAGE_RETRIES = 5;
constexpr std::chrono::milliseconds EMPTY_PAGE_PAUSE{300};
// Longer flood waits than this are reported rather than slept through.
constexpr std::chrono::seconds MAX_FLOOD_WAIT{300};
constexpr int FLOOD_RETRIES = 3;

const std::string SESSION_CLOSED_TEXT =
    "The Telegram session was closed (signed out on another device or by Telegram). "
    "Sign in again.";

// An error answer of TDLib; the code tells "not found" (404) from other failures.
class TdError : public TelegramError {
public:
    TdError(int code, const std::string& message) : TelegramError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The library, its one receive loop and the routing of answers and updates. TDLib allows
// only one thread in td_receive per process, so all clients share this object.
class TdJson {
public:
    using UpdateHandler = std::function<void(const json&)>;

    static TdJson& instance() {
        static TdJson lib;
        return lib;
    }

    TdJson(const TdJson&) = delete;
    TdJson& operator=(const TdJson&) = delete;

    ~TdJson() { stop_receiving(); }

    void stop_receiving() {
        if (receiver_.joinable()) {
            stop_ = true;
            receiver_.join();
        }
    }

    // Loads the library once per process (a later path is not looked at); throws TelegramError
    // naming the file when it cannot.
    void load(const std::filesystem::path& file) {
        std::lock_guard lock(load_mu_);
        if (handle_ != nullptr) {
            return;
        }
        const std::string path = file.string();
        if (path.empty()) {
            throw TelegramError("Cannot load the Telegram library: no file given.");
        }
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* why = dlerror();
            throw TelegramError("Cannot load the Telegram library " + path + ": " +
                                (why != nullptr ? why : "unknown error"));
        }
        create_ = reinterpret_cast<int (*)()>(dlsym(handle, "td_create_client_id"));
        send_ = reinterpret_cast<void (*)(int, const char*)>(dlsym(handle, "td_send"));
        receive_ = reinterpret_cast<const char* (*)(double)>(dlsym(handle, "td_receive"));
        execute_ = reinterpret_cast<const char* (*)(const char*)>(dlsym(handle, "td_execute"));
        if (create_ == nullptr || send_ == nullptr || receive_ == nullptr || execute_ == nullptr) {
            dlclose(handle);
            throw TelegramError("The Telegram library " + path + " lacks the JSON interface.");
        }
        handle_ = handle;
        // TDLib logs verbosely to stderr until told otherwise.
        execute({{"@type", "setLogVerbosityLevel"}, {"new_verbosity_level", 1}});
        receiver_ = std::thread([this] { receive_loop(); });
    }

    void execute(const json& request) { execute_(request.dump().c_str()); }

    int create_client(UpdateHandler on_update) {
        const int id = create_();
        // The receive loop has to end before the library's own statics, created with the first
        // client, are destroyed at exit; exit handlers registered later run earlier.
        std::call_once(exit_hook_, [] { std::atexit([] { instance().stop_receiving(); }); });
        std::lock_guard lock(route_mu_);
        handlers_[id] = std::move(on_update);
        return id;
    }

    void forget_client(int id) {
        std::lock_guard lock(route_mu_);
        handlers_.erase(id);
    }

    // Sends a request whose answer nobody waits for.
    void send(int client, json query) { send_(client, query.dump().c_str()); }

    // Sends a request and waits for its answer, calling tick between slices of the wait (tick
    // may throw to give up); throws TdError for an error answer.
    json request(int client, json query, const std::function<void()>& tick) {
        auto slot = std::make_shared<Slot>();
        const std::uint64_t extra = ++next_extra_;
        {
            std::lock_guard lock(route_mu_);
            slots_[extra] = slot;
        }
        query["@extra"] = extra;
        send_(client, query.dump().c_str());
        const auto deadline = Clock::now() + REQUEST_TIMEOUT;
        std::unique_lock lock(slot->mu);
        while (!slot->done.wait_for(lock, WAIT_SLICE, [&] { return slot->answer.has_value(); })) {
            // The receive thread takes the route lock before a slot's lock: never the reverse.
            lock.unlock();
            try {
                tick();
                if (Clock::now() >= deadline) {
                    throw TelegramError("Telegram did not answer in time.");
                }
            } catch (...) {
                std::lock_guard route_lock(route_mu_);
                slots_.erase(extra);
                throw;
            }
            lock.lock();
        }
        json answer = std::move(*slot->answer);
        if (answer.value("@type", "") == "error") {
            throw TdError(answer.value("code", 0), answer.value("message", "Telegram error"));
        }
        return answer;
    }

private:
    struct Slot {
        std::mutex mu;
        std::condition_variable done;
        std::optional<json> answer;
    };

    TdJson() = default;

    void receive_loop() {
        while (!stop_) {
            const char* text = receive_(0.5);
            if (text == nullptr) {
                continue;
            }
            json event = json::parse(text, nullptr, false);
            if (event.is_discarded()) {
                continue;
            }
            std::lock_guard lock(route_mu_);
            if (const auto extra = event.find("@extra"); extra != event.end()) {
                if (!extra->is_number_unsigned()) {
                    continue;
                }
                const auto slot = slots_.find(extra->get<std::uint64_t>());
                if (slot != slots_.end()) {
                    const std::shared_ptr<Slot> waiting = slot->second;
                    slots_.erase(slot);
                    std::lock_guard slot_lock(waiting->mu);
                    waiting->answer = std::move(event);
                    waiting->done.notify_all();
                }
                continue;
            }
            const auto handler = handlers_.find(event.value("@client_id", 0));
            if (handler != handlers_.end()) {
                handler->second(event);
            }
        }
    }

    std::mutex load_mu_;
    std::once_flag exit_hook_;
    void* handle_ = nullptr;
    int (*create_)() = nullptr;
    void (*send_)(int, const char*) = nullptr;
    const char* (*receive_)(double) = nullptr;
    const char* (*execute_)(const char*) = nullptr;

    std::mutex route_mu_;
    std::unordered_map<std::uint64_t, std::shared_ptr<Slot>> slots_;
    std::map<int, UpdateHandler> handlers_;
    std::atomic<std::uint64_t> next_extra_{0};
    std::atomic<bool> stop_{false};
    std::thread receiver_;
};

std::optional<std::string> message_text(const json& content) {
    static const std::set<std::string> CAPTIONED = {
        "messagePhoto",     "messageVideo",     "messageDocument",  "messageAudio",
        "messageAnimation", "messageVoiceNote", "messagePaidMedia",
    };
    const std::string type = content.value("@type", "");
    const json* formatted = nullptr;
    if (type == "messageText" && content.contains("text")) {
        formatted = &content["text"];
    } else if (CAPTIONED.count(type) > 0 && content.contains("caption")) {
        formatted = &content["caption"];
    }
    if (formatted == nullptr || !formatted->is_object()) {
        return std::nullopt;
    }
    return formatted->value("text", "");
}

bool is_server_message(std::int64_t tdlib_id) { return (tdlib_id & LOCAL_ID_MASK) == 0; }

std::int64_t server_id(std::int64_t tdlib_id) { return tdlib_id >> SERVER_ID_SHIFT; }

std::int64_t id_of(const json& message) { return message.at("id").get<std::int64_t>(); }

engine::Timestamp time_of(std::int64_t unix_seconds) {
    return engine::Timestamp(std::chrono::seconds(unix_seconds));
}

Message to_message(const json& m) {
    Message msg;
    msg.id = server_id(id_of(m));
    msg.date = time_of(m.value("date", std::int64_t{0}));
    msg.text = message_text(m.value("content", json::object()));
    if (const std::int64_t edited = m.value("edit_date", std::int64_t{0}); edited > 0) {
        msg.edited = time_of(edited);
    }
    return msg;
}

// The wait of a 429 "Too Many Requests: retry after N" answer.
std::optional<std::chrono::seconds> flood_wait(const TdError& e) {
    static const std::string MARK = "retry after ";
    const std::string text = e.what();
    const auto at = text.find(MARK);
    if (e.code() != 429 || at == std::string::npos) {
        return std::nullopt;
    }
    long long seconds = 0;
    const char* first = text.data() + at + MARK.size();
    const auto [end, ec] = std::from_chars(first, text.data() + text.size(), seconds);
    if (ec != std::errc() || end == first) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

std::string flood_text(std::chrono::seconds wait) {
    return "Telegram's flood limit: it asks to wait " + std::to_string(wait.count()) +
           " s before the next request. Try again later.";
}

// The user's text for a refused sign-in step: Telegram's error names, said plainly.
std::string sign_in_text(const TdError& e) {
    static const std::map<std::string, std::string> TEXTS = {
        {"PHONE_NUMBER_INVALID", "The phone number is not valid."},
        {"PHONE_NUMBER_BANNED", "Telegram has banned this phone number."},
        {"PHONE_CODE_INVALID", "The login code is wrong."},
        {"PHONE_CODE_EXPIRED", "The login code has expired. Sign in again for a new one."},
        {"EMAIL_CODE_INVALID", "The email code is wrong."},
        {"EMAIL_ADDRESS_INVALID", "The email address is not valid."},
        {"PASSWORD_HASH_INVALID", "The cloud password is wrong."},
    };
    if (const auto wait = flood_wait(e)) {
        return flood_text(*wait);
    }
    const auto known = TEXTS.find(e.what());
    return known != TEXTS.end() ? known->second : e.what();
}

// The step a sign-in waits for in an authorisation state; throws what the user has to do for
// the states that this sign-in cannot answer.
LoginStep login_step_of(const std::string& state) {
    if (state == "authorizationStateWaitCode") {
        return LoginStep::Code;
    }
    if (state == "authorizationStateWaitEmailAddress") {
        return LoginStep::EmailAddress;
    }
    if (state == "authorizationStateWaitEmailCode") {
        return LoginStep::EmailCode;
    }
    if (state == "authorizationStateWaitPassword") {
        return LoginStep::Password;
    }
    if (state == "authorizationStateReady") {
        return LoginStep::Done;
    }
    if (state == "authorizationStateWaitRegistration") {
        throw TelegramError("This phone number has no Telegram account yet. Create the account "
                            "in a Telegram app first, then sign in here.");
    }
    if (state == "authorizationStateWaitPremiumPurchase") {
        throw TelegramError("Telegram asks for a Telegram Premium subscription before this "
                            "number can sign in from a new app. Sign in once in an official "
                            "Telegram app, then try again here.");
    }
    if (state == "authorizationStateLoggingOut" || state == "authorizationStateClosing" ||
        state == "authorizationStateClosed") {
        throw TelegramError(SESSION_CLOSED_TEXT);
    }
    throw TelegramError("Telegram asks for a sign-in step that ORVEX cannot take (for example "
                        "a confirmation on another device). Sign in with a Telegram app first.");
}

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

void show_status(const std::string& line) {
    if (const CallScope* scope = CallScope::current()) {
        scope->status(line);
    }
}

void check_stop() {
    const CallScope* scope = CallScope::current();
    if (scope != nullptr && scope->stop().stop_requested()) {
        throw Stopped();
    }
}

// Sleeps, waking each slice to honour a stop request.
void pause_for(std::chrono::milliseconds total) {
    const auto until = Clock::now() + total;
    while (Clock::now() < until) {
        check_stop();
        std::this_thread::sleep_for(std::min<Clock::duration>(WAIT_SLICE, until - Clock::now()));
    }
    check_stop();
}

std::int64_t chat_id_for(std::int64_t group_id) {
    // A bare positive number is a basic group as the group listing shows it.
    return group_id > 0 ? -group_id : group_id;
}

} // namespace

struct TdlibClient::State {
    ClientSettings settings;
    int client_id = 0;
    std::mutex mu;
    std::condition_variable changed;
    std::string auth_state;
    bool was_ready = false;
    std::string connection;
    std::map<std::int64_t, std::int64_t> last_ids; // chat -> last message, from updates
    bool closed = false;

    // Called on the receive thread.
    void on_update(const json& update) {
        const std::string type = update.value("@type", "");
        std::lock_guard lock(mu);
        if (type == "updateAuthorizationState") {
            auth_state = update["authorization_state"].value("@type", "");
            was_ready = was_ready || auth_state == "authorizationStateReady";
            changed.notify_all();
        } else if (type == "updateConnectionState") {
            connection = update["state"].value("@type", "");
        } else if (type == "updateChatLastMessage") {
            const auto last = update.find("last_message");
            if (last != update.end() && last->is_object()) {
                std::int64_t& known = last_ids[update.value("chat_id", std::int64_t{0})];
                known = std::max(known, id_of(*last));
            }
        }
    }

    // What one wait reports: the connection state once it has lasted a while, each change of it,
    // and once that a connected wait goes on.
    class Waiting {
    public:
        explicit Waiting(State& state) : state_(state) {}

        void operator()() {
            check_stop();
            const auto waited = Clock::now() - started_;
            if (waited < STATUS_DELAY) {
                return;
            }
            std::string now;
            {
                std::lock_guard lock(state_.mu);
                now = state_.connection;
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
        State& state_;
        Clock::time_point started_ = Clock::now();
        std::string reported_;
        bool slow_reported_ = false;
    };

    // Whether a failure means that the session was ended elsewhere: it was signed in and is no
    // longer, or a request met 401 "Unauthorized" after the sign-in.
    bool session_ended(const TdError& e) {
        std::lock_guard lock(mu);
        return was_ready && (auth_state != "authorizationStateReady" || e.code() == 401);
    }

    // One request as it is: the sign-in steps.
    json request_once(json query) {
        Waiting waiting(*this);
        return TdJson::instance().request(client_id, std::move(query), std::ref(waiting));
    }

    json sign_in_step(json query) {
        try {
            return request_once(std::move(query));
        } catch (const TdError& e) {
            throw TelegramError(sign_in_text(e));
        }
    }

    // A data request; a flood wait that TDLib did not sleep through itself is waited out here.
    json request(const json& query) {
        for (int attempt = 0;; ++attempt) {
            try {
                return request_once(query);
            } catch (const TdError& e) {
                if (session_ended(e)) {
                    throw TelegramError(SESSION_CLOSED_TEXT);
                }
                if (e.code() == 401) {
                    throw TelegramError("Not signed in to Telegram (" + std::string(e.what()) +
                                        ").");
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

    // Waits until the authorisation state satisfies done; throws on time-out or a closed session.
    std::string wait_state(const std::function<bool(const std::string&)>& done) {
        Waiting waiting(*this);
        const auto deadline = Clock::now() + STATE_TIMEOUT;
        std::unique_lock lock(mu);
        const auto reached = [&] {
            return done(auth_state) || auth_state == "authorizationStateClosed";
        };
        while (!changed.wait_for(lock, WAIT_SLICE, reached)) {
            lock.unlock();
            waiting();
            if (Clock::now() >= deadline) {
                throw TelegramError("Telegram did not answer in time.");
            }
            lock.lock();
        }
        if (auth_state == "authorizationStateClosed" && !done(auth_state)) {
            throw TelegramError(SESSION_CLOSED_TEXT);
        }
        return auth_state;
    }

    // The sign-in after a code or password was accepted: done, or the cloud password next.
    void finish_sign_in(const std::string& left_state) {
        const std::string now = wait_state([&](const std::string& s) { return s != left_state; });
        const LoginStep step = login_step_of(now);
        if (step == LoginStep::Password) {
            throw PasswordNeeded();
        }
        if (step != LoginStep::Done) {
            throw TelegramError("Telegram asks for a further sign-in step that ORVEX cannot "
                                "take. Sign in with a Telegram app first.");
        }
    }

    // The chat's last message as TDLib knows it; 0 when the chat has none. A null last message
    // may only mean "unknown": asking for history from the end makes TDLib fetch it.
    std::int64_t last_message_id(std::int64_t chat_id) {
        const json chat = request({{"@type", "getChat"}, {"chat_id", chat_id}});
        std::int64_t last = 0;
        if (const auto m = chat.find("last_message"); m != chat.end() && m->is_object()) {
            last = id_of(*m);
        } else {
            const json page = request({{"@type", "getChatHistory"},
                                       {"chat_id", chat_id},
                                       {"from_message_id", 0},
                                       {"offset", 0},
                                       {"limit", 1},
                                       {"only_local", false}});
            for (const json& newest : page.value("messages", json::array())) {
                if (newest.is_object()) {
                    last = std::max(last, id_of(newest));
                }
            }
        }
        std::lock_guard lock(mu);
        const auto updated = last_ids.find(chat_id);
        return updated != last_ids.end() ? std::max(last, updated->second) : last;
    }

    // The newest last message that updates have told of since; 0 when none.
    std::int64_t updated_last_id(std::int64_t chat_id) {
        std::lock_guard lock(mu);
        const auto updated = last_ids.find(chat_id);
        return updated != last_ids.end() ? updated->second : 0;
    }

    // Messages newer than after, asked from from_id, at most 99, ascending.
    std::vector<json> history_after(std::int64_t chat_id, std::int64_t from_id,
                                    std::int64_t after) {
        const json page = request({{"@type", "getChatHistory"},
                                   {"chat_id", chat_id},
                                   {"from_message_id", from_id},
                                   {"offset", -99},
                                   {"limit", 100},
                                   {"only_local", false}});
        std::vector<json> out;
        for (const json& m : page.value("messages", json::array())) {
            if (m.is_object() && id_of(m) > after) {
                out.push_back(m);
            }
        }
        std::sort(out.begin(), out.end(),
                  [](const json& a, const json& b) { return id_of(a) < id_of(b); });
        return out;
    }

    std::optional<json> oldest(std::int64_t chat_id) {
        if (last_message_id(chat_id) == 0) {
            return std::nullopt;
        }
        for (int attempt = 0; attempt <= EMPTY_PAGE_RETRIES; ++attempt) {
            for (const json& m : history_after(chat_id, 1, 0)) {
                if (is_server_message(id_of(m))) {
                    return m;
                }
            }
            pause_for(EMPTY_PAGE_PAUSE);
        }
        return std::nullopt;
    }

    // The last message dated before start, where reading begins; none when start precedes the
    // chat.
    std::optional<std::int64_t> anchor(std::int64_t chat_id, engine::Timestamp start) {
        const auto day_start =
            std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count();
        try {
            return id_of(request({{"@type", "getChatMessageByDate"},
                                  {"chat_id", chat_id},
                                  {"date", day_start - 1}}));
        } catch (const TdError& e) {
            if (e.code() != 404) {
                throw;
            }
            return std::nullopt;
        }
    }

    // One chat's messages from start on; false when visit asked to stop. The chat is open
    // meanwhile: TDLib fetches newer messages than it knows of only for open chats.
    bool walk(std::int64_t chat_id, std::optional<engine::Timestamp> start,
              const std::function<bool(const Message&)>& visit) {
        // Closed also after a failure or a stop, without waiting for the answer.
        struct Closer {
            State& state;
            std::int64_t chat_id;
            ~Closer() {
                TdJson::instance().send(state.client_id,
                                        {{"@type", "closeChat"}, {"chat_id", chat_id}});
            }
        } closer{*this, chat_id};
        request({{"@type", "openChat"}, {"chat_id", chat_id}});

        std::int64_t last = last_message_id(chat_id);
        if (last == 0) {
            return true;
        }
        std::optional<std::int64_t> cur;
        if (start) {
            cur = anchor(chat_id, *start);
        }
        if (!cur) {
            const auto first = oldest(chat_id);
            if (!first) {
                return true;
            }
            if (!visit(to_message(*first))) {
                return false;
            }
            cur = id_of(*first);
        }
        int empty_pages = 0;
        while (true) {
            std::vector<json> page = history_after(chat_id, *cur, *cur);
            if (page.empty() && *cur >= last) {
                // The last message may have moved on since the walk began.
                last = last_message_id(chat_id);
                if (*cur >= last) {
                    return true;
                }
                continue;
            }
            if (page.empty()) {
                // Pages can be empty anywhere; a few more tries, then past the break.
                if (++empty_pages <= EMPTY_PAGE_RETRIES) {
                    pause_for(EMPTY_PAGE_PAUSE);
                    continue;
                }
                const std::int64_t next = (server_id(*cur) + 1) << SERVER_ID_SHIFT;
                page = history_after(chat_id, next, *cur);
                if (page.empty()) {
                    last = last_message_id(chat_id);
                    if (*cur >= last) {
                        return true;
                    }
                    throw TelegramError("Telegram returned no messages after message " +
                                        std::to_string(server_id(*cur)) +
                                        " although the chat's last message is " +
                                        std::to_string(server_id(last)) +
                                        ". The results would be incomplete; try again later.");
                }
            }
            empty_pages = 0;
            for (const json& m : page) {
                cur = id_of(m);
                if (is_server_message(*cur) && !visit(to_message(m))) {
                    return false;
                }
            }
            last = std::max(last, updated_last_id(chat_id));
        }
    }

    // The supergroup chat that a basic group was upgraded to; 0 when it was not.
    std::int64_t upgraded_chat(std::int64_t chat_id) {
        const json chat = request({{"@type", "getChat"}, {"chat_id", chat_id}});
        const json type = chat.value("type", json::object());
        if (type.value("@type", "") != "chatTypeBasicGroup") {
            return 0;
        }
        const json group = request(
            {{"@type", "getBasicGroup"}, {"basic_group_id", type.value("basic_group_id", 0)}});
        const std::int64_t moved = group.value("upgraded_to_supergroup_id", std::int64_t{0});
        if (moved == 0) {
            return 0;
        }
        return request(
                   {{"@type", "createSupergroupChat"}, {"supergroup_id", moved}, {"force", false}})
            .value("id", SUPERGROUP_CHAT_BASE - moved);
    }

    void load_all_chats() {
        for (const char* list : {"chatListMain", "chatListArchive"}) {
            for (int page = 0; page < 10000; ++page) {
                try {
                    request(
                        {{"@type", "loadChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100}});
                } catch (const TdError& e) {
                    if (e.code() == 404) {
                        break;
                    }
                    throw;
                }
            }
        }
    }
};

TdlibClient::TdlibClient(ClientSettings settings) : state_(std::make_unique<State>()) {
    TdJson& lib = TdJson::instance();
    lib.load(settings.library_path);
    state_->settings = std::move(settings);
    std::error_code ec;
    const auto session_dir = state_->settings.session_path;
    std::filesystem::create_directories(session_dir, ec);
    std::filesystem::permissions(session_dir, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, ec);
    lib.execute({{"@type", "setLogStream"},
                 {"log_stream",
                  {{"@type", "logStreamFile"},
                   {"path", (session_dir.parent_path() / "tdlib.log").string()},
                   {"max_file_size", 10 * 1024 * 1024},
                   {"redirect_stderr", false}}}});
    State* state = state_.get();
    state_->client_id =
        lib.create_client([state](const json& update) { state->on_update(update); });
}

TdlibClient::~TdlibClient() {
    try {
        disconnect();
    } catch (const std::exception&) {
        // The process keeps going; the session store stays as TDLib left it.
    }
    TdJson::instance().forget_client(state_->client_id);
}

void TdlibClient::connect() {
    state_->request_once({{"@type", "getAuthorizationState"}});
    const std::string now = state_->wait_state([](const std::string& s) { return !s.empty(); });
    if (now == "authorizationStateWaitTdlibParameters") {
        const ClientSettings& s = state_->settings;
        state_->request_once(
            {{"@type", "setTdlibParameters"},
             {"use_test_dc", false},
             {"database_directory", std::filesystem::absolute(s.session_path).string()},
             {"files_directory", ""},
             {"database_encryption_key", ""},
             {"use_file_database", false},
             {"use_chat_info_database", true},
             {"use_message_database", true},
             {"use_secret_chats", false},
             {"api_id", s.api_id},
             {"api_hash", s.api_hash},
             {"system_language_code", "en"},
             {"device_model", "ORVEX"},
             {"system_version", ""},
             {"application_version", "1.0"}});
        state_->wait_state([](const std::string& now_state) {
            return now_state != "authorizationStateWaitTdlibParameters";
        });
    }
    const std::string reached = state_->wait_state([](const std::string&) { return true; });
    if (reached == "authorizationStateClosing" || reached == "authorizationStateLoggingOut") {
        throw TelegramError(SESSION_CLOSED_TEXT);
    }
}

bool TdlibClient::is_authorized() {
    std::lock_guard lock(state_->mu);
    return state_->auth_state == "authorizationStateReady";
}

void TdlibClient::request_login_code(const std::string& phone) {
    state_->sign_in_step({{"@type", "setAuthenticationPhoneNumber"},
                          {"phone_number", phone},
                          {"settings", nullptr}});
}

LoginStep TdlibClient::login_step() {
    // TDLib sends the new state before it answers the step that caused it.
    return login_step_of(state_->wait_state([](const std::string& s) {
        return s != "authorizationStateWaitPhoneNumber" &&
               s != "authorizationStateWaitTdlibParameters";
    }));
}

void TdlibClient::send_login_email(const std::string& address) {
    state_->sign_in_step({{"@type", "setAuthenticationEmailAddress"}, {"email_address", address}});
    state_->wait_state(
        [](const std::string& s) { return s != "authorizationStateWaitEmailAddress"; });
}

void TdlibClient::sign_in_code(const std::string&, const std::string& code) {
    state_->sign_in_step({{"@type", "checkAuthenticationCode"}, {"code", code}});
    state_->finish_sign_in("authorizationStateWaitCode");
}

void TdlibClient::sign_in_email_code(const std::string& code) {
    state_->sign_in_step({{"@type", "checkAuthenticationEmailCode"},
                          {"code", {{"@type", "emailAddressAuthenticationCode"}, {"code", code}}}});
    state_->finish_sign_in("authorizationStateWaitEmailCode");
}

void TdlibClient::sign_in_password(const std::string& password) {
    state_->sign_in_step({{"@type", "checkAuthenticationPassword"}, {"password", password}});
    state_->finish_sign_in("authorizationStateWaitPassword");
}

Entity TdlibClient::resolve_entity(std::int64_t group_id) {
    const std::int64_t chat_id = chat_id_for(group_id);
    const json get_chat = {{"@type", "getChat"}, {"chat_id", chat_id}};
    json chat;
    try {
        chat = state_->request(get_chat);
    } catch (const TdError& not_known) {
        // A chat this session has not met yet: look the group up by its own id, then make it
        // known; as a last resort load the dialog list.
        try {
            if (chat_id < SUPERGROUP_CHAT_BASE) {
                const std::int64_t supergroup_id = SUPERGROUP_CHAT_BASE - chat_id;
                state_->request({{"@type", "getSupergroup"}, {"supergroup_id", supergroup_id}});
                chat = state_->request({{"@type", "createSupergroupChat"},
                                        {"supergroup_id", supergroup_id},
                                        {"force", false}});
            } else {
                const std::int64_t basic_id = -chat_id;
                state_->request({{"@type", "getBasicGroup"}, {"basic_group_id", basic_id}});
                chat = state_->request({{"@type", "createBasicGroupChat"},
                                        {"basic_group_id", basic_id},
                                        {"force", false}});
            }
        } catch (const TdError&) {
            state_->load_all_chats();
            try {
                chat = state_->request(get_chat);
            } catch (const TdError&) {
                throw TelegramError(std::string(not_known.what()) + " (Group ID " +
                                    std::to_string(group_id) + ")");
            }
        }
    }
    return Entity{chat.value("id", chat_id), chat.value("title", "")};
}

std::optional<Message> TdlibClient::first_message(std::int64_t chat_id) {
    const auto m = state_->oldest(chat_id);
    if (!m) {
        return std::nullopt;
    }
    return to_message(*m);
}

void TdlibClient::iterate_messages(std::int64_t chat_id, std::optional<engine::Timestamp> start,
                                   const std::function<bool(const Message&)>& visit) {
    // A basic group's history ends where it was upgraded; the rest is in the supergroup.
    for (std::int64_t chat = chat_id; chat != 0; chat = state_->upgraded_chat(chat)) {
        if (chat != chat_id) {
            show_status("  The group was upgraded to a supergroup; reading on in it (ID " +
                        std::to_string(chat) + ") \u2026");
        }
        if (!state_->walk(chat, start, visit)) {
            return;
        }
    }
}

std::vector<Dialog> TdlibClient::list_dialogs() {
    state_->load_all_chats();
    std::vector<std::int64_t> ids;
    std::set<std::int64_t> seen;
    for (const char* list : {"chatListMain", "chatListArchive"}) {
        const json chats = state_->request(
            {{"@type", "getChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100000}});
        for (const json& id : chats.value("chat_ids", json::array())) {
            if (seen.insert(id.get<std::int64_t>()).second) {
                ids.push_back(id.get<std::int64_t>());
            }
        }
    }
    std::vector<Dialog> dialogs;
    for (const std::int64_t id : ids) {
        const json chat = state_->request({{"@type", "getChat"}, {"chat_id", id}});
        const json type = chat.value("type", json::object());
        Dialog d;
        d.name = chat.value("title", "");
        const std::string kind = type.value("@type", "");
        if (kind == "chatTypeSupergroup") {
            d.kind = type.value("is_channel", false) ? EntityKind::BroadcastChannel
                                                     : EntityKind::Supergroup;
            d.entity_id = type.value("supergroup_id", std::int64_t{0});
        } else if (kind == "chatTypeBasicGroup") {
            d.kind = EntityKind::BasicGroup;
            d.entity_id = type.value("basic_group_id", std::int64_t{0});
        }
        dialogs.push_back(std::move(d));
    }
    return dialogs;
}

void TdlibClient::disconnect() {
    if (state_->closed) {
        return;
    }
    state_->closed = true;
    // Closing is local and quick, and the session store stays locked until it is done: a stop
    // request does not cut it short.
    const CallScope unstoppable({}, nullptr);
    try {
        state_->request_once({{"@type", "close"}});
    } catch (const TdError&) {
        // Already closing: waiting for the closed state below is all that is left.
    }
    state_->wait_state([](const std::string& s) { return s == "authorizationStateClosed"; });
}

std::unique_ptr<TelegramClient> make_tdlib_client(const ClientSettings& settings) {
    return std::make_unique<TdlibClient>(settings);
}

} // namespace orvex::run
