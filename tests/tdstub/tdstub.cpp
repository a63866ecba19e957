// A scripted stand-in for TDLib's JSON library (libtdjson.so): the same four functions, playing
// an account and its chats as td_api.tl and TDLib's sources describe them. A test loads the same
// file, picks the account with td_execute requests of its own, then lets the real client load it:
//   {"@type":"stubReset","scenario":{...}}     a new account (fields read in World::reset)
//   {"@type":"stubAddMessages","chat_id":N,"messages":[...]}   new messages on the server
//   {"@type":"stubDeleteMessages","chat_id":N,"ids":[...]}     messages deleted (server ids)
//   {"@type":"stubSignOut"}                    the session is ended from another device
//   {"@type":"stubJournal"}                    every request received so far
// A separate process reads its scenario from the file named by TDSTUB_SCENARIO instead, and
// writes the stubJournal answer at its exit to the file that TDSTUB_JOURNAL names, if any.
// A message is {"id": server id, "date", "edit_date", "content", "forward_info", "reply_to": the
// server id it answers, or a reply object}; a basic group's messages without an id take the next
// ids of the account's counter, in date order over all of the account's basic groups, as Telegram
// numbers them.
//
// What the stand-in plays of TDLib's less kind sides:
// - The last-known mark: TDLib answers only up to the last message it knows. New messages on the
//   server become known only with the catch-up that openChat starts ("open_lag" data requests or
//   "open_lag_ms" after it), announced by updateNewMessage and updateChatLastMessage; or, in a
//   supergroup, at once when getMessages asks for a newer id that the server has (TDLib then
//   brings the chat up to date before it answers; with a pending timed catch-up, when that
//   arrives). Basic groups catch up with the account's updates while the connection is
//   "updating" ("updating_ms" after the parameters).
// - Deleted messages vanish with updateDeleteMessages; a deleted last message moves the chat's
//   last message back (updateChatLastMessage).
// - Hidden pre-history: a supergroup's messages up to "hidden_before" are not shown to this member,
//   who joined at "join_date".
// - Flood waits: "flood" rules answer 429 after "silent_ms" without a word, as TDLib stays silent
//   while it sleeps through shorter waits.
#include <nlohmann/json.hpp>
#include <queue>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

using nlohmann::json;

namespace {

using Clock = std::chrono::steady_clock;

// TDLib's id of a server message is the server id times 2^20: server id 3 becomes 3145728.
constexpr int SERVER_ID_SHIFT = 20;

// Scenarios and stub requests give server ids, while stored messages and the client's requests use
// TDLib ids. A server id has to pass through here before it is compared with a stored one.
std::int64_t td_id(std::int64_t server_id) { return server_id << SERVER_ID_SHIFT; }

json error(int code, const std::string& message) {
    return {{"@type", "error"}, {"code", code}, {"message", message}};
}

json ok() { return {{"@type", "ok"}}; }

// Serves authorization and connection states alike: both are objects with nothing but a type.
json state_object(const std::string& name) { return {{"@type", name}}; }

// A request whose answer is held back. It keeps its own client, since the probes held by one chat
// can come from several, and its "@extra", by which the client matches the late answer.
struct Pending {
    int client;
    json extra;
    json request;
};

// A break in TDLib's chain of stored messages right after one message: history requests from
// that message see nothing newer, for a number of answers or for ever.
struct ChainBreak {
    // Turned into a TDLib id in history(); a break after a message that TDLib does not know, or
    // that was deleted, has no effect.
    std::int64_t after = 0; // server id
    // Counted down with each history answer that the break cuts off; at 0 the break is healed.
    int empty_answers = -1; // -1: for ever
    // When true, the break stops a request from exactly its own message, but one from any higher
    // id passes it, even if that id belongs to no message.
    bool next_id_recovers = false;
};

// One chat as the server has it and as TDLib knows it. The messages TDLib knows are the first
// "known" of the list, so the list must stay sorted and every change to it must keep the mark
// right.
struct Chat {
    std::int64_t id = 0;
    std::string title;
    json type;
    std::vector<json> messages; // ascending by id, TDLib ids
    // A count, not an id: messages[known - 1] is the last message TDLib knows, and 0 means it
    // knows none. Messages added later should have higher ids than the known ones, or they would
    // push a known one past the mark.
    std::size_t known = 0;      // how many of them TDLib knows: the last-known mark
    // Makes the chat object show no last message although some are known, until a history request
    // from the end or a catch-up with new messages clears it.
    bool last_message_null = false;
    bool loaded = true; // false: "Chat not found" until the chat list has been loaded
    bool in_main_list = true;
    // Set once loadChats has announced the chat, so that the next page goes on with other chats.
    bool sent_in_list = false;
    std::int64_t upgraded_to_supergroup_id = 0;
    int open_lag = 0;      // data requests after openChat before the mark moves
    int open_lag_ms = 0;   // or time after openChat
    int pending_open = -1; // data requests left until the catch-up; -1: none pending
    // True from openChat until the catch-up. Meanwhile getMessages for newer ids waits in
    // held_probes, and a timer that finds it false does nothing.
    bool timed_catch_up = false;
    // Such requests go to the client's held list, not to held_probes, so a catch-up does not
    // answer them either; sign-out or close does.
    bool silent_probes = false;       // getMessages of unknown ids stays unanswered
    std::vector<Pending> held_probes; // getMessages answered with the catch-up
    std::int64_t upgraded_from_basic_group_id = 0;
    // A server id, shifted when the full info is sent.
    std::int64_t upgraded_from_max_message_id = 0;
    std::int64_t join_date = 0;
    std::string member_status = "chatMemberStatusMember";
    std::vector<ChainBreak> breaks;
    // History then gives a random number of the newer messages asked for, but at least one, so a
    // client cannot take a short page for the end.
    bool short_pages = false;
    int empty_every = 0; // every n-th history page is empty once (0: never)
    // Counts the history requests that passed the parameter checks while the chat had known
    // messages; empty_every goes by it.
    int history_calls = 0;
};

// One TDLib instance and its place in the sign-in dialogue. Whether the account is signed in is
// kept in World, so a new client can start out ready.
struct Client {
    std::string state = "authorizationStateWaitTdlibParameters";
    bool parameters_set = false;
    bool closed = false;
    // Whether the first getAuthorizationState has been seen; that one is preceded by an update
    // with the same state.
    bool announced = false;
    // Requests left without an answer while offline, or as silent probes. Sign-out answers them
    // with 401, close with 500.
    std::vector<Pending> held;
    std::string connection;
};

// The two counters run one after the other. With after 2 and times 1, two requests are answered,
// the third gets 429 and the fourth is answered again.
struct FloodRule {
    int after = 0; // requests of the method answered before the first 429
    int times = 1; // 429 answers left
    int retry_after = 1;
    int silent_ms = 0;
};

// One line for td_receive, already serialized, with the time from which it may be handed out.
struct Event {
    Clock::time_point due;
    std::uint64_t seq;
    std::string text;
    // Makes std::greater put the earliest event on top of the queue. Events due at the same moment
    // leave in the order they were queued, which keeps an update ahead of the answer it belongs
    // to.
    bool operator>(const Event& o) const { return due != o.due ? due > o.due : seq > o.seq; }
};

// The account, its chats and its clients behind one mutex. The public methods lock it and the
// private ones rely on that; the mutex is not recursive, so a private method must not call a
// public one. There is no thread here: timed changes run inside send() and receive().
class World {
public:
    // Clients, queued events and the client counter outlive a reset, so client ids are never given
    // out twice. Timers are dropped, because they refer to chats of the old scenario.
    void reset(const json& scenario) {
        std::lock_guard lock(mu_);
        // Kept whole, since the sign-in, the updating time and the size of chat list pages are
        // read from it later.
        scenario_ = scenario;
        chats_.clear();
        journal_.clear();
        flood_.clear();
        timers_.clear();
        known_basic_groups_.clear();
        authorized_ = scenario.value("authorized", true);
        offline_ = scenario.value("offline", false);
        // The number of data requests let through before the session ends: -1 for no end, 0 to end
        // it at the first one.
        sign_out_after_ = scenario.value("sign_out_after", -1);
        data_requests_ = 0;
        // With the same seed and the same order of calls, the delays, the extra updates and the
        // short pages are drawn alike.
        rng_.seed(scenario.value("seed", 1u));
        // A named copy, because items() refers to the object it is called on and a temporary would
        // be gone before the loop runs.
        const json flood = scenario.value("flood", json::object());
        for (const auto& [method, rule] : flood.items()) {
            flood_[method] = {rule.value("after", 0), rule.value("times", 1),
                              rule.value("retry_after", 1), rule.value("silent_ms", 0)};
        }
        // Ids are given out over all chats before any chat is read: the counter belongs to the
        // account, and the code below expects every message to have an id.
        const json chats = with_account_ids(scenario.value("chats", json::array()));
        for (const json& c : chats) {
            Chat chat;
            chat.id = c.at("id").get<std::int64_t>();
            chat.title = c.value("title", "");
            // Without a type the chat is a supergroup whose id is derived from the chat id:
            // -1001234567890 gives supergroup 1234567890.
            chat.type = c.value("type", json{{"@type", "chatTypeSupergroup"},
                                             {"supergroup_id", -1000000000000 - chat.id},
                                             {"is_channel", false}});
            // Filtered by server id before the ids are shifted; the message with the id
            // hidden_before itself is hidden too. Messages that come later through stubAddMessages
            // are not filtered.
            json visible = json::array();
            for (const json& m : c.value("messages", json::array())) {
                if (m.at("id").get<std::int64_t>() > c.value("hidden_before", std::int64_t{0})) {
                    visible.push_back(m);
                }
            }
            add_messages(chat, visible);
            // Must follow add_messages, as it counts in the finished list. With messages 10, 11
            // and 12, "known": 11 gives 2; without the field TDLib knows them all.
            chat.known = c.contains("known") ? known_count(chat, c["known"].get<std::int64_t>())
                                             : chat.messages.size();
            chat.last_message_null = c.value("last_message_null", false);
            chat.loaded = c.value("loaded", true);
            chat.in_main_list = c.value("in_main_list", true);
            chat.upgraded_to_supergroup_id = c.value("upgraded_to_supergroup_id", 0);
            chat.open_lag = c.value("open_lag", 0);
            chat.open_lag_ms = c.value("open_lag_ms", 0);
            chat.silent_probes = c.value("silent_probes", false);
            chat.upgraded_from_basic_group_id = c.value("upgraded_from_basic_group_id", 0);
            chat.upgraded_from_max_message_id = c.value("upgraded_from_max_message_id", 0);
            chat.join_date = c.value("join_date", 0);
            chat.member_status = c.value("member_status", "chatMemberStatusMember");
            chat.short_pages = c.value("short_pages", false);
            chat.empty_every = c.value("empty_every", 0);
            for (const json& b : c.value("breaks", json::array())) {
                chat.breaks.push_back({b.at("after").get<std::int64_t>(),
                                       b.value("empty_answers", -1),
                                       b.value("next_id_recovers", false)});
            }
            // A chat id that occurs twice in the scenario leaves the later chat.
            chats_[chat.id] = std::move(chat);
        }
    }

    // Answers the test's own requests within the call, past the event queue. What they change can
    // still queue updates for the clients.
    json control(const json& request) {
        const std::string type = request.value("@type", "");
        std::lock_guard lock(mu_);
        if (type == "stubAddMessages") {
            const auto chat = chats_.find(request.value("chat_id", std::int64_t{0}));
            if (chat == chats_.end()) {
                return error(400, "Chat not found");
            }
            // No update goes out here: the messages lie beyond the mark until a catch-up moves it.
            add_messages(chat->second, request.value("messages", json::array()));
            return ok();
        }
        if (type == "stubDeleteMessages") {
            const auto chat = chats_.find(request.value("chat_id", std::int64_t{0}));
            if (chat == chats_.end()) {
                return error(400, "Chat not found");
            }
            delete_messages(chat->second, request.value("ids", json::array()));
            return ok();
        }
        // Requests that parsed as objects, in the order received, including those that were
        // refused, held or sent to a closed client.
        if (type == "stubJournal") {
            return {{"@type", "stubJournal"}, {"requests", journal_}};
        }
        if (type == "stubSignOut") {
            sign_out_all();
            return ok();
        }
        // Tells whether the account is signed in at the moment, whichever client did it.
        if (type == "stubAuthorized") {
            return {{"@type", "stubAuthorized"}, {"value", authorized_}};
        }
        return error(400, "Unknown stub request");
    }

    // Ids start at 1. The new client stays silent until it gets a request.
    int create_client() {
        std::lock_guard lock(mu_);
        const int id = ++last_client_;
        clients_[id] = Client{};
        return id;
    }

    void send(int client_id, const char* text) {
        // With exceptions off, bad JSON gives a discarded value, which is checked below.
        json request = json::parse(text, nullptr, false);
        std::lock_guard lock(mu_);
        if (request.is_discarded() || !request.is_object()) {
            // There is no "@extra" to return, so this goes past answer(), without a random delay.
            emit(client_id, error(400, "Failed to parse JSON object as TDLib request"), false);
            return;
        }
        // Null when the request has none; answer() then leaves the field out.
        const json extra = request.contains("@extra") ? request["@extra"] : json();
        // Recorded before any check, so that the journal shows what the client sent and not what
        // was accepted.
        journal_.push_back(request);
        // A catch-up that is already due takes effect before this request looks at the chats, even
        // if nobody has called receive() since.
        run_timers();
        const auto found = clients_.find(client_id);
        if (found == clients_.end()) {
            answer(client_id, extra, error(400, "Invalid TDLib instance specified"));
            return;
        }
        Client& client = found->second;
        // A closed client stays in the map, so late requests get "Request aborted" and not the
        // error for an unknown id.
        if (client.closed) {
            answer(client_id, extra, error(500, "Request aborted"));
            return;
        }
        handle(client_id, client, request, extra);
    }

    // The next event due, waiting up to timeout seconds.
    std::optional<std::string> receive(double timeout) {
        std::unique_lock lock(mu_);
        const auto until = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                              std::chrono::duration<double>(timeout));
        // Everything is looked at afresh after each wake-up: it may come from a new event, a due
        // timer, the timeout or nothing at all.
        while (true) {
            // Timers go first, because they may queue the event that is returned next.
            run_timers();
            const auto now = Clock::now();
            if (!events_.empty() && events_.top().due <= now) {
                // Copied before pop() destroys it.
                std::string text = events_.top().text;
                events_.pop();
                return text;
            }
            // Checked after the queue, so a timeout of 0 still returns an event that is due.
            if (now >= until) {
                return std::nullopt;
            }
            // Sleeps until the timeout, the next event or the next timer, whichever comes first.
            // Without the timers a timed catch-up would wait for the next call.
            auto wake = events_.empty() ? until : std::min(until, events_.top().due);
            if (!timers_.empty()) {
                wake = std::min(wake, timers_.begin()->first);
            }
            // Releases the mutex while waiting, so that send() can get in; emit() then wakes this
            // thread to work out its waking time again.
            ready_.wait_until(lock, wake);
        }
    }

private:
    // Reads the scenario's form of a chat, before a Chat exists. A chat without a type counts as
    // no basic group, in line with the default in reset().
    static bool is_basic_group(const json& chat) {
        return chat.value("type", json::object()).value("@type", "") == "chatTypeBasicGroup";
    }

    // The chats with ids for their basic groups' messages that have none: one counter for the
    // whole account, in date order.
    static json with_account_ids(json chats) {
        // Pointers into the messages of "chats". They stay good because no array grows below;
        // adding an "id" changes the message object in place.
        std::vector<json*> unnumbered;
        for (json& c : chats) {
            if (!is_basic_group(c)) {
                continue;
            }
            if (!c.contains("messages")) {
                continue;
            }
            for (json& m : c["messages"]) {
                if (!m.contains("id")) {
                    unnumbered.push_back(&m);
                }
            }
        }
        // Stable, so messages of the same date keep the order of the scenario. If one group has
        // dates 10 and 30 and another has 20, they get ids 1 and 3, and 2.
        std::stable_sort(unnumbered.begin(), unnumbered.end(), [](const json* a, const json* b) {
            return a->value("date", 0) < b->value("date", 0);
        });
        // Ids that the scenario gives itself are not skipped, so a scenario that mixes both kinds
        // has to keep its own ids clear of 1, 2, 3 and so on.
        std::int64_t next = 0;
        for (json* m : unnumbered) {
            (*m)["id"] = ++next;
        }
        return chats;
    }

    // Turns a server id into the mark. The id need not exist: with messages 10 and 20, a last
    // known id of 15 gives 1, and 0 gives 0.
    static std::size_t known_count(const Chat& chat, std::int64_t last_known_server_id) {
        return static_cast<std::size_t>(
            std::count_if(chat.messages.begin(), chat.messages.end(), [&](const json& m) {
                return m["id"].get<std::int64_t>() <= td_id(last_known_server_id);
            }));
    }

    // Turns messages from the scenario's form into TDLib's and puts them in their place. The mark
    // is left to the caller: reset() sets it afterwards, while stubAddMessages leaves it, so new
    // messages stay unknown.
    static void add_messages(Chat& chat, const json& messages) {
        for (const json& in : messages) {
            // An id is required here, and at() throws without one; the other fields have defaults.
            json m = {{"@type", "message"},
                      {"id", td_id(in.at("id").get<std::int64_t>())},
                      {"chat_id", chat.id},
                      {"date", in.value("date", 0)},
                      {"edit_date", in.value("edit_date", 0)},
                      {"is_outgoing", false},
                      {"content", in.value("content", json{{"@type", "messageUnsupported"}})}};
            if (in.contains("forward_info")) {
                m["forward_info"] = in["forward_info"];
            }
            // A reply gives the server id of the message of this chat that it answers, or
            // TDLib's own object for any other.
            if (in.contains("reply_to")) {
                m["reply_to"] =
                    in["reply_to"].is_object()
                        ? in["reply_to"]
                        : json{{"@type", "messageReplyToMessage"},
                               {"chat_id", chat.id},
                               {"message_id", td_id(in["reply_to"].get<std::int64_t>())}};
            }
            chat.messages.push_back(std::move(m));
        }
        // Sorted anew after each batch, since the mark, the history and the catch-up all depend on
        // ascending ids.
        std::sort(chat.messages.begin(), chat.messages.end(), [](const json& a, const json& b) {
            return a["id"].get<std::int64_t>() < b["id"].get<std::int64_t>();
        });
    }

    // Queues one event; events of one call keep their order, calls overtake each other.
    void emit(int client_id, json event, bool delayed = true) {
        event["@client_id"] = client_id;
        // Up to 3 ms, enough for the answers to requests sent close together to change places.
        const auto delay =
            delayed ? std::chrono::microseconds(std::uniform_int_distribution<int>(0, 3000)(rng_))
                    : std::chrono::microseconds(0);
        // The first event of a batch sets its time and the later ones share it while it lies
        // ahead. Once it has passed a new one is drawn, which is later than the old, so the order
        // within the batch holds.
        if (batch_due_ < Clock::now()) {
            batch_due_ = Clock::now() + delay;
        }
        events_.push(Event{batch_due_, ++seq_, event.dump()});
        ready_.notify_all();
    }

    // Queues one event for a later time.
    void emit_at(int client_id, json event, Clock::time_point due) {
        // Leaves batch_due_ alone: a late event must not hold back the others.
        event["@client_id"] = client_id;
        events_.push(Event{due, ++seq_, event.dump()});
        ready_.notify_all();
    }

    // Runs the timers that are due.
    void run_timers() {
        while (!timers_.empty() && timers_.begin()->first <= Clock::now()) {
            // Taken out of the map before it runs, so that the change may touch timers_ without
            // disturbing this loop.
            const std::function<void()> change = std::move(timers_.begin()->second);
            timers_.erase(timers_.begin());
            change();
        }
    }

    // Every answer that belongs to a request goes through here, except the 429 of a flood rule,
    // which has its own time.
    void answer(int client_id, const json& extra, json body) {
        if (!extra.is_null()) {
            body["@extra"] = extra;
        }
        emit(client_id, std::move(body));
        // Updates of no interest come between answers, as they do from TDLib.
        if (std::uniform_int_distribution<int>(0, 3)(rng_) == 0) {
            // Follows about one answer in four and shares its batch, so a client has to skip
            // updates it does not know.
            emit(client_id,
                 {{"@type", "updateOption"},
                  {"name", "unix_time"},
                  {"value", {{"@type", "optionValueInteger"}, {"value", "1700000000"}}}});
        }
    }

    // Stores the state and announces it in one step. Callers that also answer a request do so
    // afterwards, so the client sees the new state before the "ok".
    void set_state(int client_id, Client& client, const std::string& state) {
        client.state = state;
        emit(client_id,
             {{"@type", "updateAuthorizationState"}, {"authorization_state", state_object(state)}});
    }

    void set_connection(int client_id, Client& client, const std::string& state) {
        client.connection = state;
        emit(client_id, {{"@type", "updateConnectionState"}, {"state", state_object(state)}});
    }

    // Ends the session of every ready client in a fixed order: logging out, 401 for whatever was
    // held, closing, closed. Clients still signing in are left as they are.
    void sign_out_all() {
        // The account is signed out, not just these clients: one created later has to start with
        // the phone number.
        authorized_ = false;
        for (auto& [id, client] : clients_) {
            if (client.closed || client.state != "authorizationStateReady") {
                continue;
            }
            set_state(id, client, "authorizationStateLoggingOut");
            for (const Pending& p : client.held) {
                answer(p.client, p.extra, error(401, "Unauthorized"));
            }
            client.held.clear();
            drop_held_probes(id, error(401, "Unauthorized"));
            set_state(id, client, "authorizationStateClosing");
            set_state(id, client, "authorizationStateClosed");
            client.closed = true;
        }
    }

    // Answers and removes this client's probes in all chats, before it closes, so that none stays
    // without an answer. Probes of other clients stay where they are.
    void drop_held_probes(int client_id, const json& why) {
        for (auto& [id, chat] : chats_) {
            std::erase_if(chat.held_probes, [&](const Pending& p) {
                if (p.client == client_id) {
                    answer(p.client, p.extra, why);
                }
                return p.client == client_id;
            });
        }
    }

    // Unlike a sign-out this leaves authorized_ as it is: the next client is ready right after its
    // parameters. The "ok" comes first, then the aborted requests, and the closed state last.
    void close(int client_id, Client& client, const json& extra) {
        answer(client_id, extra, ok());
        set_state(client_id, client, "authorizationStateClosing");
        for (const Pending& p : client.held) {
            answer(p.client, p.extra, error(500, "Request aborted"));
        }
        client.held.clear();
        drop_held_probes(client_id, error(500, "Request aborted"));
        set_state(client_id, client, "authorizationStateClosed");
        client.closed = true;
    }

    // Sends a request through its checks in order: close and state queries work in any state, then
    // come parameters, sign-in steps, the ready state, offline, the planned sign-out and flood
    // rules. A request that gets past them all reads data.
    void handle(int client_id, Client& client, const json& request, const json& extra) {
        const std::string type = request.value("@type", "");
        // Starts a new batch: a time in the past makes the next emit() draw a fresh delay, so
        // these events may overtake those of an earlier request.
        batch_due_ = {};
        if (type == "close") {
            close(client_id, client, extra);
            return;
        }
        if (type == "getAuthorizationState") {
            if (!client.announced) {
                client.announced = true;
                emit(client_id, {{"@type", "updateAuthorizationState"},
                                 {"authorization_state", state_object(client.state)}});
            }
            answer(client_id, extra, state_object(client.state));
            return;
        }
        if (type == "setTdlibParameters") {
            set_parameters(client_id, client, request, extra);
            return;
        }
        // Comes before the check for parameters, so a sign-in step sent too early gets the
        // "unexpected" error and not the one about parameters.
        if (auth_step(client_id, client, request, extra)) {
            return;
        }
        if (!client.parameters_set) {
            answer(client_id, extra, error(400, "Initialization parameters are needed"));
            return;
        }
        if (client.state != "authorizationStateReady") {
            answer(client_id, extra, error(401, "Unauthorized"));
            return;
        }
        // Nothing is answered while offline; the request waits for close or sign-out.
        if (offline_) {
            client.held.push_back({client_id, extra, request});
            return;
        }
        // Counts data requests of all clients since the last reset, and only if a limit is set.
        // With a limit of 2, the first two pass and the third ends the session. It is held first,
        // so that sign_out_all() answers it with 401.
        if (sign_out_after_ >= 0 && data_requests_++ >= sign_out_after_) {
            client.held.push_back({client_id, extra, request});
            sign_out_all();
            return;
        }
        const auto rule = flood_.find(type);
        if (rule != flood_.end() && rule->second.after > 0) {
            --rule->second.after;
        } else if (rule != flood_.end() && rule->second.times > 0) {
            --rule->second.times;
            json body = error(429, "Too Many Requests: retry after " +
                                       std::to_string(rule->second.retry_after));
            // Set by hand, because emit_at() bypasses answer().
            body["@extra"] = extra;
            emit_at(client_id, std::move(body),
                    Clock::now() + std::chrono::milliseconds(rule->second.silent_ms));
            // A request refused this way does not move a pending catch-up forward, as it never
            // gets to the step below.
            return;
        }
        // Runs before the request is answered: with an open_lag of 1, the first data request after
        // openChat already sees the new messages.
        advance_open_lags(client_id);
        // Handled apart from data(), which has to return its answer at once, while this one may
        // hold it back.
        if (type == "getMessages") {
            get_messages(client_id, client, request, extra);
            return;
        }
        answer(client_id, extra, data(client_id, request));
    }

    // Messages by id: TDLib asks the server for those it does not know. When the server has a
    // newer message of a supergroup, TDLib first brings the chat up to date.
    void get_messages(int client_id, Client& client, const json& request, const json& extra) {
        Chat* chat = find_chat(request);
        if (chat == nullptr) {
            answer(client_id, extra, error(400, "Chat not found"));
            return;
        }
        // True if at least one id asked for lies beyond the mark. Ids that the server does not
        // have either do not count.
        bool on_server_only = false;
        for (const json& id : request.value("message_ids", json::array())) {
            for (std::size_t i = chat->known; i < chat->messages.size(); ++i) {
                on_server_only = on_server_only || chat->messages[i]["id"] == id;
            }
        }
        const bool supergroup = chat->type.value("@type", "") == "chatTypeSupergroup";
        const Pending probe{client_id, extra, request};
        // Tested before the chat type, so it silences basic groups too.
        if (chat->silent_probes && on_server_only) {
            client.held.push_back(probe);
            return;
        }
        if (on_server_only && supergroup) {
            // The answer has to wait for the timer; catch_up() sends it when the mark has moved.
            if (chat->timed_catch_up) {
                chat->held_probes.push_back(probe);
                return;
            }
            // The updates for the new messages are queued here and so reach the client before the
            // answer that contains them.
            catch_up(client_id, *chat);
        }
        // In a basic group nothing was brought up to date, so ids beyond the mark come back as
        // null.
        answer(client_id, extra, known_messages(*chat, request));
    }

    // Gives one entry for each id asked for, in the same order, with null where TDLib does not
    // know the message. Asking for a known, a deleted and a known id gives a message, null and a
    // message.
    static json known_messages(const Chat& chat, const json& request) {
        json out = json::array();
        for (const json& id : request.value("message_ids", json::array())) {
            json found = nullptr;
            for (std::size_t i = 0; i < chat.known; ++i) {
                if (chat.messages[i]["id"] == id) {
                    found = chat.messages[i];
                }
            }
            out.push_back(found);
        }
        return {{"@type", "messages"}, {"total_count", out.size()}, {"messages", out}};
    }

    // Accepted once for each client. It announces the connection, then the sign-in state, and then
    // answers; an account that is signed in skips the dialogue.
    void set_parameters(int client_id, Client& client, const json& request, const json& extra) {
        if (client.state != "authorizationStateWaitTdlibParameters") {
            answer(client_id, extra, error(400, "Unexpected setTdlibParameters"));
            return;
        }
        if (request.value("api_id", 0) == 0 || request.value("api_hash", "").empty()) {
            answer(client_id, extra, error(400, "Valid api_id must be provided"));
            return;
        }
        if (request.value("database_directory", "").empty()) {
            answer(client_id, extra, error(400, "Database directory must be non-empty"));
            return;
        }
        client.parameters_set = true;
        set_connection(client_id, client,
                       offline_ ? "connectionStateWaitingForNetwork" : "connectionStateConnecting");
        set_state(client_id, client,
                  authorized_ ? "authorizationStateReady" : "authorizationStateWaitPhoneNumber");
        answer(client_id, extra, ok());
        const int updating_ms = scenario_.value("updating_ms", 0);
        // The connection stays at waiting for network. The state may still be ready, but data
        // requests are held.
        if (offline_) {
            return;
        }
        if (updating_ms == 0) {
            set_connection(client_id, client, "connectionStateReady");
            return;
        }
        // Basic groups are brought up to date with the account's updates.
        set_connection(client_id, client, "connectionStateUpdating");
        // Captures the id and looks the client up again when the time comes, as it may have been
        // closed meanwhile.
        timers_.emplace(Clock::now() + std::chrono::milliseconds(updating_ms), [this, client_id] {
            for (auto& [id, chat] : chats_) {
                if (chat.type.value("@type", "") == "chatTypeBasicGroup") {
                    catch_up(client_id, chat);
                }
            }
            const auto found = clients_.find(client_id);
            if (found != clients_.end() && !found->second.closed) {
                // Comes after the catch-up, so a client that sees the ready connection has already
                // been sent the new messages of its basic groups.
                set_connection(client_id, found->second, "connectionStateReady");
            }
        });
    }

    // The sign-in dialogue; false when the request is none of its steps.
    bool auth_step(int client_id, Client& client, const json& request, const json& extra) {
        // The states in which each step is accepted. A new phone number may also be sent while a
        // code, a password or an email step is awaited.
        static const std::map<std::string, std::set<std::string>> allowed = {
            {"setAuthenticationPhoneNumber",
             {"authorizationStateWaitPhoneNumber", "authorizationStateWaitCode",
              "authorizationStateWaitPassword", "authorizationStateWaitEmailAddress",
              "authorizationStateWaitEmailCode"}},
            {"setAuthenticationEmailAddress", {"authorizationStateWaitEmailAddress"}},
            {"checkAuthenticationEmailCode", {"authorizationStateWaitEmailCode"}},
            {"checkAuthenticationCode", {"authorizationStateWaitCode"}},
            {"checkAuthenticationPassword", {"authorizationStateWaitPassword"}},
        };
        const std::string type = request.value("@type", "");
        const auto step = allowed.find(type);
        if (step == allowed.end()) {
            return false;
        }
        // Returns true, as the request was a sign-in step and has its answer; false would send it
        // on to the checks for data requests.
        if (step->second.count(client.state) == 0) {
            answer(client_id, extra, error(400, "Call to " + type + " unexpected"));
            return true;
        }
        const json login = scenario_.value("login", json::object());
        // The step waits like any other request, and the state does not move.
        if (offline_) {
            client.held.push_back({client_id, extra, request});
            return true;
        }
        if (type == "setAuthenticationPhoneNumber") {
            const std::string after = login.value("after_phone", "code");
            static const std::map<std::string, std::string> states = {
                {"code", "authorizationStateWaitCode"},
                {"email_address", "authorizationStateWaitEmailAddress"},
                {"email_code", "authorizationStateWaitEmailCode"},
                {"registration", "authorizationStateWaitRegistration"},
                {"premium", "authorizationStateWaitPremiumPurchase"},
                {"ready", "authorizationStateReady"},
            };
            // The scenario's after_phone must be one of the names above; at() throws for any
            // other.
            set_state(client_id, client, states.at(after));
        } else if (type == "setAuthenticationEmailAddress") {
            set_state(client_id, client, "authorizationStateWaitEmailCode");
        } else if (type == "checkAuthenticationEmailCode") {
            const json code = request.value("code", json::object());
            if (code.value("@type", "") != "emailAddressAuthenticationCode" ||
                code.value("code", "") != login.value("email_code", "")) {
                // The state is left as it was after a wrong code, so the client can try again. The
                // same holds for the phone code and the password below.
                answer(client_id, extra, error(400, "EMAIL_CODE_INVALID"));
                return true;
            }
            after_code(client_id, client, login);
        } else if (type == "checkAuthenticationCode") {
            if (request.value("code", "") != login.value("code", "")) {
                answer(client_id, extra, error(400, "PHONE_CODE_INVALID"));
                return true;
            }
            if (login.value("registration", false)) {
                set_state(client_id, client, "authorizationStateWaitRegistration");
            } else {
                after_code(client_id, client, login);
            }
        } else if (request.value("password", "") != login.value("password", "")) {
            answer(client_id, extra, error(400, "PASSWORD_HASH_INVALID"));
            return true;
        } else {
            ready(client_id, client);
        }
        answer(client_id, extra, ok());
        return true;
    }

    // The mere presence of "password" in the scenario asks for one, whatever its value.
    void after_code(int client_id, Client& client, const json& login) {
        if (login.contains("password")) {
            set_state(client_id, client, "authorizationStateWaitPassword");
        } else {
            ready(client_id, client);
        }
    }

    void ready(int client_id, Client& client) {
        // Kept for the whole account, so that a client created later is ready right after its
        // parameters.
        authorized_ = true;
        set_state(client_id, client, "authorizationStateReady");
    }

    // Any data request counts for every chat with a pending catch-up, not just requests about that
    // chat. Those with nothing pending are at -1 and pass by; catch_up() puts the others back
    // there, so it runs once.
    void advance_open_lags(int client_id) {
        for (auto& [id, chat] : chats_) {
            if (chat.pending_open > 0) {
                --chat.pending_open;
            }
            if (chat.pending_open == 0) {
                catch_up(client_id, chat);
            }
        }
    }

    // Every message on the server becomes known, announced as TDLib does; probes waiting for it
    // are answered.
    void catch_up(int client_id, Chat& chat) {
        // Both kinds of pending catch-up end here, whichever caused it, so that a timer still to
        // come finds nothing to do.
        chat.pending_open = -1;
        chat.timed_catch_up = false;
        // With nothing new there are no updates, but held probes are answered all the same.
        if (chat.known < chat.messages.size()) {
            for (std::size_t i = chat.known; i < chat.messages.size(); ++i) {
                emit(client_id, {{"@type", "updateNewMessage"}, {"message", chat.messages[i]}});
            }
            // Moves after the new messages are announced, but before the last message and the
            // probes are worked out, since both read up to the mark.
            chat.known = chat.messages.size();
            chat.last_message_null = false;
            emit(client_id, last_message_update(chat));
        }
        // The updates above go to client_id, but each probe is answered to the client that sent
        // it.
        for (const Pending& p : chat.held_probes) {
            answer(p.client, p.extra, known_messages(chat, p.request));
        }
        chat.held_probes.clear();
    }

    static json last_message_update(const Chat& chat) {
        return {{"@type", "updateChatLastMessage"},
                {"chat_id", chat.id},
                {"last_message", chat.known > 0 ? chat.messages[chat.known - 1] : json(nullptr)},
                {"positions", json::array()}};
    }

    // Removes messages by server id and tells every ready client. Unknown ids are passed over and
    // do not appear in the update.
    void delete_messages(Chat& chat, const json& server_ids) {
        const std::size_t known_before = chat.known;
        // A copy, because erasing below moves the messages.
        const json last_before = chat.known > 0 ? chat.messages[chat.known - 1] : json();
        json deleted = json::array();
        for (const json& id : server_ids) {
            const auto at =
                std::find_if(chat.messages.begin(), chat.messages.end(), [&](const json& m) {
                    return m["id"].get<std::int64_t>() == td_id(id.get<std::int64_t>());
                });
            if (at == chat.messages.end()) {
                continue;
            }
            // Keeps the mark at the same message: with five messages of which three are known,
            // deleting the second leaves four and two known. Deleting one beyond the mark leaves
            // the mark alone.
            if (static_cast<std::size_t>(at - chat.messages.begin()) < chat.known) {
                --chat.known;
            }
            deleted.push_back((*at)["id"]);
            chat.messages.erase(at);
        }
        for (auto& [id, client] : clients_) {
            if (client.closed || client.state != "authorizationStateReady") {
                continue;
            }
            emit(id, {{"@type", "updateDeleteMessages"},
                      {"chat_id", chat.id},
                      {"message_ids", deleted},
                      {"is_permanent", true},
                      {"from_cache", false}});
            const json last_now = chat.known > 0 ? chat.messages[chat.known - 1] : json();
            // Deleting any message that TDLib knew lowers the mark, so the last message is sent
            // again even when it is still the same.
            if (chat.known != known_before || last_now != last_before) {
                emit(id, last_message_update(chat));
            }
        }
    }

    // Null for a chat that does not exist as well as for one not loaded yet, so both give "Chat
    // not found". The pointer is good while the mutex is held.
    Chat* find_chat(const json& request) {
        const auto found = chats_.find(request.value("chat_id", std::int64_t{0}));
        return found != chats_.end() && found->second.loaded ? &found->second : nullptr;
    }

    json chat_object(const Chat& chat) const {
        json out = {{"@type", "chat"},
                    {"id", chat.id},
                    {"title", chat.title},
                    {"type", chat.type},
                    {"positions", json::array()},
                    {"last_message", nullptr}};
        // Goes by the mark: messages that are only on the server do not show in the chat.
        if (chat.known > 0 && !chat.last_message_null) {
            out["last_message"] = chat.messages[chat.known - 1];
        }
        return out;
    }

    // Finds a chat by its supergroup or basic group id, named by "field". It ignores whether the
    // chat is loaded; callers decide what that means for them.
    Chat* chat_by_type(const std::string& type_name, const char* field, std::int64_t id) {
        for (auto& [chat_id, chat] : chats_) {
            if (chat.type.value("@type", "") == type_name &&
                chat.type.value(field, std::int64_t{0}) == id) {
                return &chat;
            }
        }
        return nullptr;
    }

    // Returns the answer's body; handle() adds "@extra" and sends it. Updates queued on the way go
    // out ahead of the answer.
    json data(int client_id, const json& request) {
        const std::string type = request.value("@type", "");
        if (type == "loadChats") {
            return load_chats(client_id, request);
        }
        if (type == "getChats") {
            json ids = json::array();
            // Any other list, or none given, stands for the chats that are not in the main list.
            const bool main =
                request.value("chat_list", json::object()).value("@type", "") == "chatListMain";
            for (const auto& [id, chat] : chats_) {
                // Chats not loaded yet are left out, so the count grows as loadChats goes on.
                if (chat.loaded && chat.in_main_list == main) {
                    ids.push_back(id);
                }
            }
            return {{"@type", "chats"}, {"total_count", ids.size()}, {"chat_ids", ids}};
        }
        if (type == "getSupergroup" || type == "createSupergroupChat") {
            Chat* chat = chat_by_type("chatTypeSupergroup", "supergroup_id",
                                      request.value("supergroup_id", std::int64_t{0}));
            if (chat == nullptr || !chat->loaded) {
                return error(400, "Supergroup not found");
            }
            if (type == "getSupergroup") {
                return {{"@type", "supergroup"},
                        {"id", request["supergroup_id"]},
                        {"date", chat->join_date},
                        {"status", {{"@type", chat->member_status}}},
                        {"is_channel", chat->type.value("is_channel", false)}};
            }
            return chat_object(*chat);
        }
        if (type == "getSupergroupFullInfo") {
            Chat* chat = chat_by_type("chatTypeSupergroup", "supergroup_id",
                                      request.value("supergroup_id", std::int64_t{0}));
            // Does not ask for the chat to be loaded, unlike getSupergroup.
            if (chat == nullptr) {
                return error(400, "Supergroup not found");
            }
            // The full info makes the old group known to TDLib.
            known_basic_groups_.insert(chat->upgraded_from_basic_group_id);
            return {{"@type", "supergroupFullInfo"},
                    {"upgraded_from_basic_group_id", chat->upgraded_from_basic_group_id},
                    {"upgraded_from_max_message_id", td_id(chat->upgraded_from_max_message_id)},
                    {"is_all_history_available", false}};
        }
        if (type == "getBasicGroup" || type == "createBasicGroupChat") {
            const std::int64_t basic_id = request.value("basic_group_id", std::int64_t{0});
            Chat* chat = chat_by_type("chatTypeBasicGroup", "basic_group_id", basic_id);
            // An old group that is not loaded can be reached once its supergroup's full info has
            // been asked for. The order that works is getSupergroupFullInfo, createBasicGroupChat,
            // then its history.
            if (chat == nullptr || (!chat->loaded && known_basic_groups_.count(basic_id) == 0)) {
                return error(400, "Basic group not found");
            }
            // Creating the chat loads it, so that the requests below find it from now on;
            // getBasicGroup leaves that as it was.
            chat->loaded = chat->loaded || type == "createBasicGroupChat";
            if (type == "getBasicGroup") {
                return {{"@type", "basicGroup"},
                        {"id", request["basic_group_id"]},
                        {"upgraded_to_supergroup_id", chat->upgraded_to_supergroup_id}};
            }
            return chat_object(*chat);
        }
        // The requests from here on name a chat, and it must be loaded.
        Chat* chat = find_chat(request);
        if (chat == nullptr) {
            return error(400, "Chat not found");
        }
        if (type == "getChat") {
            return chat_object(*chat);
        }
        if (type == "openChat") {
            if (chat->type.value("@type", "") != "chatTypeSupergroup") {
                // Only supergroups and channels start a catch-up of their own.
                return ok();
            }
            // Goes before open_lag if the scenario sets both.
            if (chat->open_lag_ms > 0) {
                chat->timed_catch_up = true;
                // Looks the chat up by id when due. If the chat is opened twice before that, the
                // first timer catches up and clears the flag, and the second does nothing.
                timers_.emplace(Clock::now() + std::chrono::milliseconds(chat->open_lag_ms),
                                [this, client_id, id = chat->id] {
                                    const auto c = chats_.find(id);
                                    if (c != chats_.end() && c->second.timed_catch_up) {
                                        catch_up(client_id, c->second);
                                    }
                                });
                return ok();
            }
            chat->pending_open = chat->open_lag;
            // Without a lag, the new messages are announced ahead of the "ok" to openChat.
            if (chat->open_lag == 0) {
                catch_up(client_id, *chat);
            }
            return ok();
        }
        if (type == "closeChat") {
            return ok();
        }
        if (type == "getChatHistory") {
            return history(*chat, request);
        }
        if (type == "getChatMessageByDate") {
            const std::int64_t date = request.value("date", std::int64_t{0});
            // Walks from the newest known message back to the first one not later than the date.
            // With dates 100, 200 and 300, asking for 250 gives the second, and asking for 50
            // gives 404.
            for (std::size_t i = chat->known; i-- > 0;) {
                if (chat->messages[i].value("date", std::int64_t{0}) <= date) {
                    return chat->messages[i];
                }
            }
            return error(404, "Not Found");
        }
        return error(400, "Unsupported request " + type);
    }

    json load_chats(int client_id, const json& request) {
        const bool main =
            request.value("chat_list", json::object()).value("@type", "") == "chatListMain";
        // Small pages by default, so that a client has to ask more than once to see the whole
        // list.
        const int page = std::min(request.value("limit", 100), scenario_.value("chat_page", 2));
        int sent = 0;
        for (auto& [id, chat] : chats_) {
            if (sent == page) {
                break;
            }
            if (chat.sent_in_list || chat.in_main_list != main) {
                continue;
            }
            chat.sent_in_list = true;
            // From now on find_chat() finds it.
            chat.loaded = true;
            emit(client_id, {{"@type", "updateNewChat"}, {"chat", chat_object(chat)}});
            ++sent;
        }
        // 404 says that the list is complete, so a client repeats loadChats until it gets one.
        return sent > 0 ? ok() : error(404, "Not Found");
    }

    // Newest first, as TDLib's get_history: from the message at or before from_message_id, up to
    // -offset newer ones, then older ones up to limit, within what TDLib knows of the chat.
    json history(Chat& chat, const json& request) {
        const std::int64_t from = request.value("from_message_id", std::int64_t{0});
        const int offset = request.value("offset", 0);
        const int limit = request.value("limit", 0);
        if (limit <= 0 || limit > 100) {
            return error(400, "Parameter limit must be positive and not greater than 100");
        }
        if (offset > 0) {
            return error(400, "Parameter offset must be non-positive");
        }
        if (offset <= -100) {
            return error(400, "Parameter offset must be greater than -100");
        }
        if (limit < -offset) {
            return error(400, "Parameter limit must be greater than or equal to -offset");
        }
        const json empty = {{"@type", "messages"}, {"total_count", 0}, {"messages", json::array()}};
        if (chat.known == 0) {
            return empty;
        }
        if (from == 0) {
            // From the end TDLib asks the server for the last message.
            chat.last_message_null = false;
        }
        const auto& ms = chat.messages;
        // From here on 0 stands for the last message TDLib knows. "from" itself is kept, as the
        // breaks below compare it.
        const std::int64_t anchor = from == 0 ? ms[chat.known - 1]["id"].get<std::int64_t>() : from;
        // Position of the message at or before from_message_id; -1 before the first.
        long at = -1;
        // The id need not belong to a message: between the second and the third, "at" becomes 1.
        for (std::size_t i = 0; i < chat.known; ++i) {
            if (ms[i]["id"].get<std::int64_t>() <= anchor) {
                at = static_cast<long>(i);
            }
        }
        ++chat.history_calls;
        long newer = -offset;
        if (chat.short_pages && newer > 1) {
            newer = std::uniform_int_distribution<long>(1, newer)(rng_);
        }
        // Just the newer part is left out; the message at the anchor and older ones still come, up
        // to the limit.
        if (chat.empty_every > 0 && chat.history_calls % chat.empty_every == 0) {
            newer = 0;
        }
        const long last_known = static_cast<long>(chat.known) - 1;
        // The newest message of the page. With five known messages, from the third (at 2) with
        // offset -2 and limit 3, start is 4 and the page holds positions 4, 3 and 2.
        long start = std::min(at + newer, last_known);
        for (ChainBreak& b : chat.breaks) {
            const auto id_of = [&](long i) { return ms[i]["id"].get<std::int64_t>(); };
            // Position of the break's message among the known ones, or -1 if it is not there.
            long end = -1;
            for (long i = 0; i <= last_known; ++i) {
                if (id_of(i) == td_id(b.after)) {
                    end = i;
                }
            }
            if (b.empty_answers == 0 || end < 0) {
                continue;
            }
            // A page that starts before the break ends at it and does not use up its empty
            // answers.
            if (at < end) {
                start = std::min(start, end); // the walk to newer messages ends at the break
                continue;
            }
            // Compares the id asked for, not just the position: from one id higher, "at" is still
            // the break's message but this is false, and with next_id_recovers the newer messages
            // are reached.
            const bool asked_from_break = at == end && from == td_id(b.after);
            if (asked_from_break || !b.next_id_recovers) {
                // Nothing newer than the break can be reached.
                start = end;
                // A break that lasts for ever stays at -1.
                if (b.empty_answers > 0) {
                    --b.empty_answers;
                }
            }
        }
        json out = json::array();
        // The limit covers newer and older messages together, so a large offset leaves fewer older
        // ones. A start of -1, before the first message, gives an empty page.
        for (long i = start; i >= 0 && static_cast<long>(out.size()) < limit; --i) {
            out.push_back(ms[i]);
        }
        return {{"@type", "messages"}, {"total_count", out.size()}, {"messages", out}};
    }

    std::mutex mu_;
    std::condition_variable ready_;
    // A heap with the earliest event on top, by way of Event's operator>.
    std::priority_queue<Event, std::vector<Event>, std::greater<>> events_;
    std::uint64_t seq_ = 0;
    // When the events of the current batch are due; handle() sets it back so that each request
    // gets its own.
    Clock::time_point batch_due_{};
    std::mt19937 rng_{1};

    json scenario_ = json::object();
    // A std::map, so pointers to a chat stay good while others are added, and chats are listed by
    // ascending id.
    std::map<std::int64_t, Chat> chats_;
    std::map<int, Client> clients_;
    int last_client_ = 0;
    json journal_ = json::array();
    std::map<std::string, FloodRule> flood_; // by method
    // Changes of the world that come with time, in the order due.
    std::multimap<Clock::time_point, std::function<void()>> timers_;
    std::set<std::int64_t> known_basic_groups_; // made known by an upgraded supergroup
    // Belongs to the account: the sign-in sets it, a sign-out clears it, and closing a client
    // leaves it.
    bool authorized_ = true;
    bool offline_ = false;
    int sign_out_after_ = -1;
    int data_requests_ = 0;
};

World& world() {
    static World w;
    // A program run by a test (orvex-cli) cannot be sent stubReset: it reads its account from
    // the file that TDSTUB_SCENARIO names.
    static const bool from_file = [] {
        const char* file = std::getenv("TDSTUB_SCENARIO");
        if (file == nullptr) {
            return false;
        }
        std::ifstream in(file);
        // A file that cannot be read or parsed gives an account without chats, not an error.
        const json scenario = json::parse(in, nullptr, false);
        // Uses w directly: calling world() here would enter the initialization of from_file a
        // second time.
        w.reset(scenario.is_object() ? scenario : json::object());
        if (std::getenv("TDSTUB_JOURNAL") != nullptr) {
            // Registered after w was built, so it runs before w is destroyed and can still read
            // the journal.
            std::atexit([] {
                std::ofstream(std::getenv("TDSTUB_JOURNAL"))
                    << world().control({{"@type", "stubJournal"}});
            });
        }
        return true;
    }();
    (void)from_file;
    return w;
}

// Static TLS: LeakSanitizer's exit scan of a dlopen()ed library's dynamic TLS crashes.
__attribute__((tls_model("initial-exec"))) thread_local std::string returned;

} // namespace

extern "C" {

TDSTUB_EXPORT int td_create_client_id() { return world().create_client(); }

TDSTUB_EXPORT void td_send(int client_id, const char* request) { world().send(client_id, request); }

// Returns null when nothing came in time. The text is good until the same thread next calls
// td_receive or td_execute, as both use the one buffer.
TDSTUB_EXPORT const char* td_receive(double timeout) {
    const auto event = world().receive(timeout);
    if (!event) {
        return nullptr;
    }
    returned = *event;
    return returned.c_str();
}

// Answers within the call and needs no client, so a test can set up the account before the first
// client exists.
TDSTUB_EXPORT const char* td_execute(const char* request) {
    const json parsed = json::parse(request, nullptr, false);
    json result;
    if (parsed.is_discarded()) {
        result = error(400, "Failed to parse JSON object as TDLib request");
    } else if (parsed.value("@type", "") == "stubReset") {
        world().reset(parsed.value("scenario", json::object()));
        result = ok();
    } else if (parsed.value("@type", "").rfind("stub", 0) == 0) {
        result = world().control(parsed);
    } else {
        result = ok(); // log settings
    }
    returned = result.dump();
    return returned.c_str();
}
}
