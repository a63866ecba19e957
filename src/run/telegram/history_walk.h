#pragma once

#include "engine/candle_series.h"
#include "run/telegram/chat_lookup.h"
#include "run/telegram/td_session.h"
#include "run/telegram_client.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvex::run::telegram {

// The chat's oldest server message, if it has any.
std::optional<Message> first_message(TdSession& session, std::int64_t chat_id);

// Calls visit for each server message of one chat from start on (all when absent), oldest first;
// returns false when visit asked to stop. Notes in outcome the date of the last message visit
// took, a history hidden from new members, and whether the chat's end was reached unconfirmed.
// Throws TelegramError when TDLib keeps answering nothing below the chat's last message, and
// FloodLimit for a flood wait that is not waited out. See history_walk.cpp for what the walk
// relies on.
bool walk_history(TdSession& session, const HistoryChat& chat,
                  std::optional<engine::Timestamp> start,
                  const std::function<bool(const Message&)>& visit, HistoryOutcome& outcome);

} // namespace orvex::run::telegram
