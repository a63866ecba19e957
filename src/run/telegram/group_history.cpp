/*
 * Reads a group whose history may be split over two chats by running the single-chat walk on each
 * chat that history_chats lists, in that order. One HistoryOutcome passes through all the walks,
 * so it ends up describing the read as a whole. A refusal by visit ends the loop over the chats
 * too. A FloodLimit from any step becomes a field of the outcome, while other exceptions pass
 * through.
 */
#include "run/telegram/group_history.h"

#include "run/telegram/chat_lookup.h"
#include "run/telegram/history_walk.h"
#include "run/telegram/scope_wait.h"

#include <string>
#include <vector>

namespace orvex::run::telegram {

namespace {

// Whether the chat's last message is older than start, so that the chat has nothing from start on.
bool ends_before(TdSession& session, std::int64_t chat_id, std::optional<engine::Timestamp> start) {
    if (!start) {
        return false;
    }
    // A chat without a last message counts as not ended, since TDLib may just not know it yet, and
    // the walk then finds out. With start at second 1000, a last message dated 999 lets the chat
    // be skipped; one dated 1000 does not.
    const json chat = session.request({{"@type", "getChat"}, {"chat_id", chat_id}});
    const auto last = chat.find("last_message");
    return last != chat.end() && last->is_object() &&
           engine::Timestamp(std::chrono::seconds(last->value("date", std::int64_t{0}))) < *start;
}

} // namespace

std::optional<Message> first_group_message(TdSession& session, std::int64_t chat_id) {
    for (const HistoryChat& chat : history_chats(session, chat_id)) {
        if (auto first = first_message(session, chat.chat_id)) {
            first->ids_per_account = !chat.supergroup;
            return first;
        }
    }
    return std::nullopt;
}

HistoryOutcome read_history(TdSession& session, std::int64_t chat_id,
                            std::optional<engine::Timestamp> start,
                            const std::function<bool(const Message&)>& visit) {
    HistoryOutcome outcome;
    try {
        const std::vector<HistoryChat> chats = history_chats(session, chat_id);
        for (const HistoryChat& chat : chats) {
            const bool before_upgrade = chat.upgraded;
            // Only an upgraded chat may be skipped on its last message, because nothing newer can
            // arrive there.
            if (before_upgrade && ends_before(session, chat.chat_id, start)) {
                continue;
            }
            if (before_upgrade && chat.chat_id != chat_id) {
                // The id is negated for display: chat -4521 is shown as 4521, the bare form
                // resolve_entity takes.
                show_status("  The group was a basic group before it became a supergroup; "
                            "reading that history first (ID " +
                            std::to_string(-chat.chat_id) + ") \u2026");
            } else if (!before_upgrade && chat.chat_id != chat_id) {
                show_status("  The group was upgraded to a supergroup; reading on in it (ID " +
                            std::to_string(chat.chat_id) + ") \u2026");
            }
            const auto counted = [&](const Message& m) {
                if (!visit(m)) {
                    return false;
                }
                // Counted after visit has accepted the message, so a refused one is left out.
                if (before_upgrade) {
                    ++outcome.basic_group_messages;
                }
                return true;
            };
            if (!walk_history(session, chat, start, counted, outcome)) {
                break;
            }
        }
    } catch (const FloodLimit& e) {
        outcome.flood_wait = e.wait();
    }
    return outcome;
}

} // namespace orvex::run::telegram
