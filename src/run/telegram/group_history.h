#pragma once

#include "engine/candle_series.h"
#include "run/telegram/td_session.h"
#include "run/telegram_client.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace orvex::run::telegram {

// The group's oldest server message: the basic group's for a group upgraded from one.
std::optional<Message> first_group_message(TdSession& session, std::int64_t chat_id);

// A group's whole history from start on, oldest first: for a group upgraded from a basic group,
// the basic group's messages, then the supergroup's (whichever of the two chat_id names). A flood
// wait that is not waited out ends the read early; what was handed on until then stands, and the
// outcome names the wait. Other failures are thrown.
HistoryOutcome read_history(TdSession& session, std::int64_t chat_id,
                            std::optional<engine::Timestamp> start,
                            const std::function<bool(const Message&)>& visit);

} // namespace orvex::run::telegram
