#pragma once

#include "engine/candle_series.h"
#include "run/telegram/td_session.h"
#include "run/telegram_client.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvex::run::telegram {

// The chat's oldest server message, if it has any.
std::optional<Message> first_message(TdSession& session, std::int64_t chat_id);

// Calls visit for each server message of one chat from start on (all when absent), oldest first;
// returns false when visit asked to stop. Throws TelegramError when TDLib keeps answering
// nothing below the chat's last message. See history_walk.cpp for what the walk relies on.
bool walk_history(TdSession& session, std::int64_t chat_id, std::optional<engine::Timestamp> start,
                  const std::function<bool(const Message&)>& visit);

} // namespace orvex::run::telegram
