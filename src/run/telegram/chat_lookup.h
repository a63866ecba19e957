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

// The supergroup chat that a basic group was upgraded to; 0 when it was not.
std::int64_t upgraded_chat(TdSession& session, std::int64_t chat_id);

// The account's dialogs, main list then archive, each once.
std::vector<Dialog> list_dialogs(TdSession& session);

} // namespace orvex::run::telegram
