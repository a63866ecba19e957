// One chat's history, oldest first, read page by page with getChatHistory.
//
// A page: getChatHistory from message X with offset -99 and limit 100 answers newest first with
// up to 98 messages newer than X, X itself and one older; entries may be null. The walk keeps
// the messages above its cursor, ascending. TDLib follows only linked neighbours, so a page never
// skips a message inside it: what the walk hands on is gapless as far as TDLib knows the chat.
// A page may be short or empty anywhere: at the chat's end, or at a break in the stored chain
// after TDLib's own loads (database, then server) failed. From message 0 means "from the end"
// (offset 0, limit 1: the newest message alone, fetched when TDLib does not know it); from
// message 1 gives the chat's first page.
//
// The start: the last message dated before the start time (not handed on; 404 when there is
// none), else the oldest message (handed on).
//
// What ends the walk:
// - visit returning false;
// - an empty page with the cursor at `last`, when a fresh read of the chat's last message is not
//   past the cursor either (a newer one continues the walk);
// - an empty page below `last`: after EMPTY_PAGE_RETRIES more tries one page from the next server
//   id; when that is empty too, the same end check, and failing it a TelegramError, as the
//   results would be incomplete.
// `last` only grows: read at the start, raised after each page by updateChatLastMessage, and a
// fresh read takes the larger of getChat's last message and the updates'.
//
// What the walk does not get past:
// - TDLib answers only up to the last message it believes the chat has and drops newer server
//   answers. On a later run of a chat that is the previous run's last message, kept in the
//   database, until the catch-up that openChat starts in the background has arrived.
// - A deleted newest message moves TDLib's last message back; `last` keeps the larger id, so the
//   walk waits for a message that no longer exists and fails.
// - A basic group's history ends at its upgrade to a supergroup (the caller reads on there).
// - Flood waits: TDLib stays silent while it sleeps through them (up to about 60 s per request),
//   then answers 429, which TdSession::request waits out a few times.
#include "run/telegram/history_walk.h"

#include "run/telegram/scope_wait.h"
#include "run/telegram/td_message.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orvex::run::telegram {

namespace {

constexpr int EMPTY_PAGE_RETRIES = 5;
constexpr std::chrono::milliseconds EMPTY_PAGE_PAUSE{300};

// The chat's last message as TDLib knows it, or as updates told of it since; 0 when the chat
// has none. A null last message may only mean "unknown": asking for history from the end makes
// TDLib fetch it.
std::int64_t last_message_id(TdSession& session, std::int64_t chat_id) {
    const json chat = session.request({{"@type", "getChat"}, {"chat_id", chat_id}});
    std::int64_t last = 0;
    if (const auto m = chat.find("last_message"); m != chat.end() && m->is_object()) {
        last = id_of(*m);
    } else {
        const json page = session.request({{"@type", "getChatHistory"},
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
    return std::max(last, session.updated_last_id(chat_id));
}

// The messages of the page from from_id that are newer than after, ascending.
std::vector<json> history_after(TdSession& session, std::int64_t chat_id, std::int64_t from_id,
                                std::int64_t after) {
    const json page = session.request({{"@type", "getChatHistory"},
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

// The oldest server message of the first page; asked again a few times while the page holds
// none, as TDLib's loads behind an empty page can fail for a while.
std::optional<json> oldest(TdSession& session, std::int64_t chat_id) {
    if (last_message_id(session, chat_id) == 0) {
        return std::nullopt;
    }
    for (int attempt = 0; attempt <= EMPTY_PAGE_RETRIES; ++attempt) {
        for (const json& m : history_after(session, chat_id, 1, 0)) {
            if (is_server_message(id_of(m))) {
                return m;
            }
        }
        pause_for(EMPTY_PAGE_PAUSE);
    }
    return std::nullopt;
}

// The last message dated before start, where reading begins; none when start precedes the chat.
std::optional<std::int64_t> anchor(TdSession& session, std::int64_t chat_id,
                                   engine::Timestamp start) {
    const auto day_start =
        std::chrono::duration_cast<std::chrono::seconds>(start.time_since_epoch()).count();
    try {
        return id_of(session.request(
            {{"@type", "getChatMessageByDate"}, {"chat_id", chat_id}, {"date", day_start - 1}}));
    } catch (const TdError& e) {
        if (e.code() != 404) {
            throw;
        }
        return std::nullopt;
    }
}

// Closes the chat when the walk ends, also after a failure or a stop, without waiting.
class ChatCloser {
public:
    ChatCloser(TdSession& session, std::int64_t chat_id) : session_(session), chat_id_(chat_id) {}
    ~ChatCloser() { session_.send({{"@type", "closeChat"}, {"chat_id", chat_id_}}); }
    ChatCloser(const ChatCloser&) = delete;
    ChatCloser& operator=(const ChatCloser&) = delete;

private:
    TdSession& session_;
    std::int64_t chat_id_;
};

// The cursor and the chat's last message of one walk.
class Walk {
public:
    Walk(TdSession& session, std::int64_t chat_id) : session_(session), chat_id_(chat_id) {}

    bool run(std::optional<engine::Timestamp> start,
             const std::function<bool(const Message&)>& visit) {
        // Open while it is read: TDLib fetches messages newer than those it knows of only for
        // open chats.
        const ChatCloser closer(session_, chat_id_);
        session_.request({{"@type", "openChat"}, {"chat_id", chat_id_}});
        last_ = last_message_id(session_, chat_id_);
        if (last_ == 0) {
            return true;
        }
        if (start) {
            cur_ = anchor(session_, chat_id_, *start);
        }
        if (!cur_) {
            const auto first = oldest(session_, chat_id_);
            if (!first) {
                return true;
            }
            if (!visit(to_message(*first))) {
                return false;
            }
            cur_ = id_of(*first);
        }
        for (auto page = next_page(); !page.empty(); page = next_page()) {
            for (const json& m : page) {
                cur_ = id_of(m);
                if (is_server_message(*cur_) && !visit(to_message(m))) {
                    return false;
                }
            }
            last_ = std::max(last_, session_.updated_last_id(chat_id_));
        }
        return true;
    }

private:
    // The messages after the cursor; empty when the walk has reached the chat's last message.
    std::vector<json> next_page() {
        int empty_pages = 0;
        while (true) {
            std::vector<json> page = history_after(session_, chat_id_, *cur_, *cur_);
            if (!page.empty()) {
                return page;
            }
            if (*cur_ >= last_) {
                if (at_end()) {
                    return {};
                }
                continue; // the last message moved on since the walk began
            }
            if (++empty_pages > EMPTY_PAGE_RETRIES) {
                return past_break();
            }
            pause_for(EMPTY_PAGE_PAUSE);
        }
    }

    // The page from the next server id, for a break in the stored chain at the cursor.
    std::vector<json> past_break() {
        std::vector<json> page =
            history_after(session_, chat_id_, next_server_message(*cur_), *cur_);
        if (!page.empty() || at_end()) {
            return page;
        }
        throw TelegramError(
            "Telegram returned no messages after message " + std::to_string(server_id(*cur_)) +
            " although the chat's last message is " + std::to_string(server_id(last_)) +
            ". The results would be incomplete; try again later.");
    }

    // Whether the cursor is at the chat's last message, read afresh.
    bool at_end() {
        last_ = last_message_id(session_, chat_id_);
        return *cur_ >= last_;
    }

    TdSession& session_;
    std::int64_t chat_id_;
    std::optional<std::int64_t> cur_; // the newest message handed on, or the anchor
    std::int64_t last_ = 0;
};

} // namespace

std::optional<Message> first_message(TdSession& session, std::int64_t chat_id) {
    const auto m = oldest(session, chat_id);
    if (!m) {
        return std::nullopt;
    }
    return to_message(*m);
}

bool walk_history(TdSession& session, std::int64_t chat_id, std::optional<engine::Timestamp> start,
                  const std::function<bool(const Message&)>& visit) {
    return Walk(session, chat_id).run(start, visit);
}

} // namespace orvex::run::telegram
