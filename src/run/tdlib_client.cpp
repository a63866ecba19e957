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

constexpr std::chrono::seconds REQUEST_TIMEOUT{180};
constexpr std::chrono::seconds STATE_TIMEOUT{60};
// Supergroup and channel chat ids are this number minus the supergroup id: the "-100…" form.
constexpr std::int64_t SUPERGROUP_CHAT_BASE = -1000000000000;
// TDLib message ids are server message ids shifted left by this many bits.
constexpr int SERVER_ID_SHIFT = 20;
constexpr std::int64_t LOCAL_ID_MASK = (std::int64_t{1} << SERVER_ID_SHIFT) - 1;
constexpr int EMPTY_PAGE_RETRIES = 5;
// Longer flood waits than this are reported rather than slept through.
constexpr std::chrono::seconds MAX_FLOOD_WAIT{300};
constexpr int FLOOD_RETRIES = 3;

// An error answer of TDLib; the code tells "not found" (404) from other failures.
class _TdError : public TelegramError {
public:
    _TdError(int code, const std::string& message) : TelegramError(message), code_(code) {}
    int code() const { return code_; }

private:
    int code_;
};

// The library, its one receive loop and the routing of answers and updates. TDLib allows
// only one thread in td_receive per process, so all clients share this object.
class _TdJson {
public:
    using UpdateHandler = std::function<void(const json&)>;

    static _TdJson& instance() {
        static _TdJson lib;
        return lib;
    }

    _TdJson(const _TdJson&) = delete;
    _TdJson& operator=(const _TdJson&) = delete;

    ~_TdJson() { stop_receiving(); }

    void stop_receiving() {
        if (receiver_.joinable()) {
            stop_ = true;
            receiver_.join();
        }
    }

    // Loads the library once; throws TelegramError naming the file when it cannot.
    void load(const std::filesystem::path& library) {
        std::lock_guard lock(load_mu_);
        if (handle_ != nullptr) {
            return;
        }
        const std::string path = library.string();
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

    // Sends a request and waits for its answer; throws _TdError for an error answer.
    json request(int client, json query) {
        auto slot = std::make_shared<Slot>();
        const std::uint64_t extra = ++next_extra_;
        {
            std::lock_guard lock(route_mu_);
            slots_[extra] = slot;
        }
        query["@extra"] = extra;
        send_(client, query.dump().c_str());
        std::unique_lock lock(slot->mu);
        const bool answered =
            slot->done.wait_for(lock, REQUEST_TIMEOUT, [&] { return slot->answer.has_value(); });
        if (!answered) {
            // The receive thread takes the route lock before a slot's lock: never the reverse.
            lock.unlock();
            std::lock_guard route_lock(route_mu_);
            slots_.erase(extra);
            throw TelegramError("Telegram did not answer in time.");
        }
        json answer = std::move(*slot->answer);
        if (answer.value("@type", "") == "error") {
            throw _TdError(answer.value("code", 0), answer.value("message", "Telegram error"));
        }
        return answer;
    }

private:
    struct Slot {
        std::mutex mu;
        std::condition_variable done;
        std::optional<json> answer;
    };

    _TdJson() = default;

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

std::optional<std::string> _message_text(const json& content) {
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

bool _is_server_message(std::int64_t tdlib_id) { return (tdlib_id & LOCAL_ID_MASK) == 0; }

Message _to_message(const json& m) {
    Message msg;
    msg.id = m.at("id").get<std::int64_t>() >> SERVER_ID_SHIFT;
    msg.date = engine::Timestamp(std::chrono::seconds(m.value("date", std::int64_t{0})));
    msg.text = _message_text(m.value("content", json::object()));
    return msg;
}

// The wait of a 429 "Too Many Requests: retry after N" answer.
std::optional<std::chrono::seconds> _flood_wait(const _TdError& e) {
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

std::int64_t _chat_id_for(std::int64_t group_id) {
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
    bool closed = false;

    // One request as it is: the sign-in steps, whose failures go straight to the user.
    json request_once(json query) {
        return _TdJson::instance().request(client_id, std::move(query));
    }

    // A data request; a flood wait that TDLib did not sleep through itself is waited out here.
    json request(const json& query) {
        for (int attempt = 0;; ++attempt) {
            try {
                return request_once(query);
            } catch (const _TdError& e) {
                const auto wait = _flood_wait(e);
                if (!wait || *wait > MAX_FLOOD_WAIT || attempt >= FLOOD_RETRIES) {
                    throw;
                }
                std::this_thread::sleep_for(*wait + std::chrono::seconds(1));
            }
        }
    }

    // Waits until the authorisation state satisfies done; throws on time-out or a closed session.
    std::string wait_state(const std::function<bool(const std::string&)>& done) {
        std::unique_lock lock(mu);
        const bool reached = changed.wait_for(lock, STATE_TIMEOUT, [&] {
            return done(auth_state) || auth_state == "authorizationStateClosed";
        });
        if (!reached) {
            throw TelegramError("Telegram did not answer in time.");
        }
        if (auth_state == "authorizationStateClosed" && !done(auth_state)) {
            throw TelegramError("The Telegram session was closed. Sign in again.");
        }
        return auth_state;
    }

    std::int64_t last_message_id(std::int64_t chat_id) {
        const json chat = request({{"@type", "getChat"}, {"chat_id", chat_id}});
        const auto last = chat.find("last_message");
        return last != chat.end() && last->is_object() ? last->value("id", std::int64_t{0}) : 0;
    }

    // Messages newer than from_id (and from_id itself), at most 100, ascending, without gaps.
    std::vector<json> history_after(std::int64_t chat_id, std::int64_t from_id) {
        const json page = request({{"@type", "getChatHistory"},
                                   {"chat_id", chat_id},
                                   {"from_message_id", from_id},
                                   {"offset", -99},
                                   {"limit", 100},
                                   {"only_local", false}});
        std::vector<json> out;
        for (const json& m : page.value("messages", json::array())) {
            if (m.is_object() && m.value("id", std::int64_t{0}) >= from_id) {
                out.push_back(m);
            }
        }
        std::sort(out.begin(), out.end(), [](const json& a, const json& b) {
            return a["id"].get<std::int64_t>() < b["id"].get<std::int64_t>();
        });
        return out;
    }

    std::optional<json> oldest(std::int64_t chat_id) {
        if (last_message_id(chat_id) == 0) {
            return std::nullopt;
        }
        for (int attempt = 0; attempt <= EMPTY_PAGE_RETRIES; ++attempt) {
            for (const json& m : history_after(chat_id, 1)) {
                if (_is_server_message(m["id"].get<std::int64_t>())) {
                    return m;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
        return std::nullopt;
    }

    void load_all_chats() {
        for (const char* list : {"chatListMain", "chatListArchive"}) {
            for (int page = 0; page < 10000; ++page) {
                try {
                    request(
                        {{"@type", "loadChats"}, {"chat_list", {{"@type", list}}}, {"limit", 100}});
                } catch (const _TdError& e) {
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
    _TdJson& lib = _TdJson::instance();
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
    state_->client_id = lib.create_client([state](const json& update) {
        if (update.value("@type", "") != "updateAuthorizationState") {
            return;
        }
        std::lock_guard lock(state->mu);
        state->auth_state = update["authorization_state"].value("@type", "");
        state->changed.notify_all();
    });
}

TdlibClient::~TdlibClient() {
    try {
        disconnect();
    } catch (const std::exception&) {
        // The process keeps going; the session store stays as TDLib left it.
    }
    _TdJson::instance().forget_client(state_->client_id);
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
        throw TelegramError("The Telegram session was closed. Sign in again.");
    }
}

bool TdlibClient::is_authorized() {
    std::lock_guard lock(state_->mu);
    return state_->auth_state == "authorizationStateReady";
}

void TdlibClient::request_login_code(const std::string& phone) {
    state_->request_once({{"@type", "setAuthenticationPhoneNumber"},
                          {"phone_number", phone},
                          {"settings", nullptr}});
}

void TdlibClient::sign_in_code(const std::string&, const std::string& code) {
    state_->request_once({{"@type", "checkAuthenticationCode"}, {"code", code}});
    const std::string now =
        state_->wait_state([](const std::string& s) { return s != "authorizationStateWaitCode"; });
    if (now == "authorizationStateWaitPassword") {
        throw PasswordNeeded();
    }
    if (now != "authorizationStateReady") {
        throw TelegramError("Telegram asks for a sign-in step that ORVEX does not support (" + now +
                            ").");
    }
}

void TdlibClient::sign_in_password(const std::string& password) {
    state_->request_once({{"@type", "checkAuthenticationPassword"}, {"password", password}});
    const std::string now = state_->wait_state(
        [](const std::string& s) { return s != "authorizationStateWaitPassword"; });
    if (now != "authorizationStateReady") {
        throw TelegramError("Telegram asks for a sign-in step that ORVEX does not support (" + now +
                            ").");
    }
}

Entity TdlibClient::resolve_entity(std::int64_t group_id) {
    const std::int64_t chat_id = _chat_id_for(group_id);
    const json get_chat = {{"@type", "getChat"}, {"chat_id", chat_id}};
    json chat;
    try {
        chat = state_->request(get_chat);
    } catch (const _TdError& not_known) {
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
                const json group =
                    state_->request({{"@type", "getBasicGroup"}, {"basic_group_id", basic_id}});
                const std::int64_t moved = group.value("upgraded_to_supergroup_id", 0);
                chat = moved != 0 ? state_->request({{"@type", "createSupergroupChat"},
                                                     {"supergroup_id", moved},
                                                     {"force", false}})
                                  : state_->request({{"@type", "createBasicGroupChat"},
                                                     {"basic_group_id", basic_id},
                                                     {"force", false}});
            }
        } catch (const _TdError&) {
            state_->load_all_chats();
            try {
                chat = state_->request(get_chat);
            } catch (const _TdError&) {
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
    return _to_message(*m);
}

void TdlibClient::iterate_messages(std::int64_t chat_id, std::optional<engine::Timestamp> start,
                                   const std::function<bool(const Message&)>& visit) {
    const std::int64_t last_id = state_->last_message_id(chat_id);
    if (last_id == 0) {
        return;
    }
    std::optional<std::int64_t> cur;
    if (start) {
        const auto day_start =
            std::chrono::duration_cast<std::chrono::seconds>(start->time_since_epoch()).count();
        try {
            const json before = state_->request(
                {{"@type", "getChatMessageByDate"}, {"chat_id", chat_id}, {"date", day_start - 1}});
            cur = before.value("id", std::int64_t{0});
        } catch (const _TdError& e) {
            if (e.code() != 404) {
                throw;
            }
        }
    }
    if (!cur) {
        const auto first = state_->oldest(chat_id);
        if (!first) {
            return;
        }
        if (!visit(_to_message(*first))) {
            return;
        }
        cur = (*first)["id"].get<std::int64_t>();
    }
    int empty_pages = 0;
    while (true) {
        std::vector<json> page = state_->history_after(chat_id, *cur);
        std::erase_if(page, [&](const json& m) { return m["id"].get<std::int64_t>() <= *cur; });
        if (page.empty()) {
            // Short or empty pages happen anywhere; only the chat's last message ends the walk.
            if (*cur < last_id && ++empty_pages <= EMPTY_PAGE_RETRIES) {
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                continue;
            }
            return;
        }
        empty_pages = 0;
        for (const json& m : page) {
            cur = m["id"].get<std::int64_t>();
            if (_is_server_message(*cur) && !visit(_to_message(m))) {
                return;
            }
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
    try {
        state_->request_once({{"@type", "close"}});
    } catch (const _TdError&) {
        // Already closing: waiting for the closed state below is all that is left.
    }
    state_->wait_state([](const std::string& s) { return s == "authorizationStateClosed"; });
}

std::unique_ptr<TelegramClient> make_tdlib_client(const ClientSettings& settings) {
    return std::make_unique<TdlibClient>(settings);
}

} // namespace orvex::run
