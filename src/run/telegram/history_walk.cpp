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
// none), else the oldest message (handed on). When that oldest message is not the chat's first
// (server id above 1) and dates from after the day this member joined a supergroup, the group
// hides its history from new members: the join date is noted as the date from which it shows.
//
// `last` is TDLib's idea of the chat's last message: read at the start, then the latest
// updateChatLastMessage after each page (a deleted newest message moves it back, so it may
// shrink), and read afresh (getChat) before the end is trusted.
//
// What ends the walk:
// - visit returning false;
// - the cursor at `last` with an empty page, when the chat is up to date (below);
// - an empty page below `last`: after EMPTY_PAGE_RETRIES more tries one page from the next server
//   id; when that is empty too, the same end check, and failing it a TelegramError, as the
//   results would be incomplete;
// - a flood wait beyond TdSession's limit (FloodLimit, thrown on to the caller).
//
// Up to date: TDLib answers only up to the last message it believes the chat has and drops newer
// server answers. On a later run of a chat that is the previous run's last message, kept in the
// database, until the catch-up that openChat starts in the background has arrived. So at its end
// the walk asks for the next PROBED_IDS message ids after the cursor (getMessages): TDLib asks the
// server for ids it does not know and, when the server has a newer message of a supergroup or
// channel, brings the chat up to date before it answers. No newer message: the walk ends. A newer
// one: the walk goes on once TDLib's last message has moved. Basic groups are brought up to date
// with the account's updates, fetched while the connection is "updating": the walk waits for a
// ready connection. Each of these waits is bounded (TelegramWaits::catch_up); a check that gets no
// answer in time, or an error answer, falls back to a quiet period without news of the chat.
// Reaching the end without confirmation notes that newer messages may be missing. A basic group
// that became a supergroup is complete and needs no check.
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
// A run of deleted messages shorter than this does not hide newer ones from the end check.
constexpr std::int64_t PROBED_IDS = 20;

// The chat's last message as TDLib knows it; 0 when the chat has none. A null last message may
// only mean "unknown": asking for history from the end makes TDLib fetch it.
std::int64_t last_message_id(TdSession& session, std::int64_t chat_id) {
    const json chat = session.request({{"@type", "getChat"}, {"chat_id", chat_id}});
    if (const auto m = chat.find("last_message"); m != chat.end() && m->is_object()) {
        return id_of(*m);
    }
    const json page = session.request({{"@type", "getChatHistory"},
                                       {"chat_id", chat_id},
                                       {"from_message_id", 0},
                                       {"offset", 0},
                                       {"limit", 1},
                                       {"only_local", false}});
    std::int64_t last = 0;
    for (const json& newest : page.value("messages", json::array())) {
        if (newest.is_object()) {
            last = std::max(last, id_of(newest));
        }
    }
    return last;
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

std::int64_t unix_seconds(engine::Timestamp t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// The last message dated before start, where reading begins; none when start precedes the chat.
std::optional<std::int64_t> anchor(TdSession& session, std::int64_t chat_id,
                                   engine::Timestamp start) {
    try {
        return id_of(session.request({{"@type", "getChatMessageByDate"},
                                      {"chat_id", chat_id},
                                      {"date", unix_seconds(start) - 1}}));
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

std::string catch_up_line(std::chrono::milliseconds limit) {
    return "  Telegram: bringing the chat up to date (up to " +
           std::to_string(std::chrono::ceil<std::chrono::seconds>(limit).count()) + " s) \u2026";
}

// The cursor and the chat's last message of one walk.
class Walk {
public:
    Walk(TdSession& session, const HistoryChat& chat,
         const std::function<bool(const Message&)>& visit, HistoryOutcome& outcome)
        : session_(session), chat_(chat), visit_(visit), outcome_(outcome) {}

    bool run(std::optional<engine::Timestamp> start) {
        // Open while it is read: TDLib fetches messages newer than those it knows of only for
        // open chats.
        const ChatCloser closer(session_, chat_.chat_id);
        session_.request({{"@type", "openChat"}, {"chat_id", chat_.chat_id}});
        news_at_open_ = session_.news(chat_.chat_id).count;
        seen_news_ = news_at_open_;
        last_ = last_message_id(session_, chat_.chat_id);
        if (last_ == 0 && !more_to_come()) {
            return true;
        }
        if (start) {
            cur_ = anchor(session_, chat_.chat_id, *start);
        }
        if (!cur_) {
            const auto first = oldest(session_, chat_.chat_id);
            if (!first) {
                return true;
            }
            note_hidden_history(start, *first);
            if (!hand_on(*first)) {
                return false;
            }
            cur_ = id_of(*first);
        }
        for (auto page = next_page(); !page.empty(); page = next_page()) {
            for (const json& m : page) {
                cur_ = id_of(m);
                if (is_server_message(*cur_) && !hand_on(m)) {
                    return false;
                }
            }
            follow_news();
        }
        return true;
    }

private:
    bool hand_on(const json& m) {
        Message message = to_message(m);
        message.ids_per_account = !chat_.supergroup;
        if (!visit_(message)) {
            return false;
        }
        outcome_.last_date = message.date;
        return true;
    }

    // The last message of the latest update since the previous look, if one came.
    void follow_news() {
        const ChatNews news = session_.news(chat_.chat_id);
        if (news.count != seen_news_ && news.last_id) {
            last_ = *news.last_id;
        }
        seen_news_ = news.count;
    }

    // The messages after the cursor; empty when the walk has reached the chat's last message.
    std::vector<json> next_page() {
        int empty_pages = 0;
        while (true) {
            std::vector<json> page = history_after(session_, chat_.chat_id, *cur_, *cur_);
            if (!page.empty()) {
                return page;
            }
            // An update may have moved the last message back since the page before.
            follow_news();
            if (*cur_ >= last_) {
                if (!more_to_come()) {
                    return {};
                }
                continue;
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
            history_after(session_, chat_.chat_id, next_server_message(*cur_), *cur_);
        if (!page.empty() || !more_to_come()) {
            return page;
        }
        throw TelegramError(
            "Telegram returned no messages after message " + std::to_string(server_id(*cur_)) +
            " although the chat's last message is " + std::to_string(server_id(last_)) +
            ". The results would be incomplete; try again later.");
    }

    std::int64_t after() const { return cur_.value_or(0); }

    // Whether the chat has messages after the cursor once it is up to date, with TDLib's last
    // message read afresh; true only when that last message lies past the cursor.
    bool more_to_come() {
        last_ = last_message_id(session_, chat_.chat_id);
        if (after() < last_ || chat_.upgraded) {
            return after() < last_;
        }
        const auto deadline = Clock::now() + session_.settings().waits.catch_up;
        if (!chat_.supergroup) {
            if (wait_until(deadline, [&] { return session_.connection_ready(); })) {
                return newer_known();
            }
        } else if (const auto newer = probe(deadline)) {
            if (!*newer) {
                return newer_known();
            }
            if (wait_until(deadline, [&] { return newer_known(); })) {
                return true;
            }
            outcome_.may_lack_newest = true;
            return false;
        }
        return after_quiet_period(deadline);
    }

    // Whether the server has a message after the cursor; none when TDLib gave no answer in time
    // or an error. TDLib brings a supergroup or channel up to date before it answers.
    std::optional<bool> probe(Clock::time_point deadline) {
        json ids = json::array();
        for (std::int64_t id = after(); static_cast<std::int64_t>(ids.size()) < PROBED_IDS;) {
            id = next_server_message(id);
            ids.push_back(id);
        }
        std::optional<json> answer;
        try {
            answer = session_.request_until(
                {{"@type", "getMessages"}, {"chat_id", chat_.chat_id}, {"message_ids", ids}},
                deadline, catch_up_line(session_.settings().waits.catch_up));
        } catch (const TdError&) {
            return std::nullopt;
        }
        if (!answer) {
            return std::nullopt;
        }
        const json found = answer->value("messages", json::array());
        return std::any_of(found.begin(), found.end(),
                           [&](const json& m) { return m.is_object() && id_of(m) > after(); });
    }

    bool newer_known() {
        last_ = last_message_id(session_, chat_.chat_id);
        return after() < last_;
    }

    // Polls done each slice until it holds or the deadline passes.
    bool wait_until(Clock::time_point deadline, const std::function<bool()>& done) {
        const auto started = Clock::now();
        bool shown = false;
        while (!done()) {
            const auto now = Clock::now();
            if (now >= deadline) {
                return false;
            }
            if (!shown && now - started >= STATUS_DELAY) {
                shown = true;
                show_status(catch_up_line(session_.settings().waits.catch_up));
            }
            pause_for(std::chrono::ceil<std::chrono::milliseconds>(
                std::min<Clock::duration>(WAIT_SLICE, deadline - now)));
        }
        return true;
    }

    // Without confirmation: the chat counts as up to date once it has been quiet for a while;
    // true when its last message moved past the cursor meanwhile.
    bool after_quiet_period(Clock::time_point deadline) {
        std::uint64_t news = session_.news(chat_.chat_id).count;
        auto quiet_since = Clock::now();
        const auto quiet_enough = [&] {
            const std::uint64_t now_news = session_.news(chat_.chat_id).count;
            if (now_news != news) {
                news = now_news;
                quiet_since = Clock::now();
            }
            return newer_known() || Clock::now() - quiet_since >= session_.settings().waits.quiet;
        };
        wait_until(deadline, quiet_enough);
        if (after() < last_) {
            return true;
        }
        outcome_.may_lack_newest = session_.news(chat_.chat_id).count == news_at_open_;
        return false;
    }

    // A first message that is not the chat's first and is no older than this member's joining:
    // the group shows new members its history only from their joining on.
    void note_hidden_history(std::optional<engine::Timestamp> start, const json& first) {
        if (chat_.discussion_supergroup_id == 0 || server_id(id_of(first)) <= 1) {
            return;
        }
        json group;
        try {
            group = session_.request(
                {{"@type", "getSupergroup"}, {"supergroup_id", chat_.discussion_supergroup_id}});
        } catch (const TdError&) {
            return;
        }
        // Creators and administrators see the whole history; the date of others is their joining.
        const std::string status = group.value("status", json::object()).value("@type", "");
        const std::int64_t joined = group.value("date", std::int64_t{0});
        const bool member =
            status == "chatMemberStatusMember" || status == "chatMemberStatusRestricted";
        if (!member || joined == 0 || first.value("date", std::int64_t{0}) < joined ||
            (start && joined <= unix_seconds(*start))) {
            return;
        }
        outcome_.visible_from = engine::Timestamp(std::chrono::seconds(joined));
    }

    TdSession& session_;
    const HistoryChat& chat_;
    const std::function<bool(const Message&)>& visit_;
    HistoryOutcome& outcome_;
    std::optional<std::int64_t> cur_; // the newest message handed on, or the anchor
    std::int64_t last_ = 0;
    std::uint64_t news_at_open_ = 0;
    std::uint64_t seen_news_ = 0;
};

} // namespace

std::optional<Message> first_message(TdSession& session, std::int64_t chat_id) {
    const auto m = oldest(session, chat_id);
    if (!m) {
        return std::nullopt;
    }
    return to_message(*m);
}

bool walk_history(TdSession& session, const HistoryChat& chat,
                  std::optional<engine::Timestamp> start,
                  const std::function<bool(const Message&)>& visit, HistoryOutcome& outcome) {
    outcome.may_lack_newest = false;
    return Walk(session, chat, visit, outcome).run(start);
}

} // namespace orvex::run::telegram
