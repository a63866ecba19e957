#pragma once

#include "run/telegram/td_session.h"
#include "run/telegram_client.h"

#include <cstdint>
#include <vector>

namespace orvex::run::telegram {

// The chat of a Group ID as typed ("-100…", or a bare positive basic group id): asked of TDLib,
// else made known from the group's own id, else found after loading the dialog list. Throws
// TelegramError with TDLib's text and the Group ID when none of that finds it.
Entity resolve_entity(TdSession& session, std::int64_t group_id);

// One chat of a group's history as the walk reads it.
struct HistoryChat {
    std::int64_t chat_id = 0;
    // A supergroup or channel: its message ids are its own, and TDLib brings it up to date when
    // asked for a message newer than it knows. Other chats (basic groups) take their ids from the
    // account's counter and are brought up to date with the account's updates.
    bool supergroup = false;
    // A basic group that became a supergroup: nothing new comes to it.
    bool upgraded = false;
    // A supergroup that is no broadcast channel, which may hide its history from new members.
    std::int64_t discussion_supergroup_id = 0;
};

// The chats that hold one group's history, oldest first: a basic group and the supergroup it
// was upgraded to (whichever of the two chat_id is; a basic group this account cannot open is
// left out), or the chat alone.
std::vector<HistoryChat> history_chats(TdSession& session, std::int64_t chat_id);

// The account's dialogs, main list then archive, each once.
std::vector<Dialog> list_dialogs(TdSession& session);

} // namespace orvex::run::telegram
