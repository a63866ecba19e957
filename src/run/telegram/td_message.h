#pragma once

#include "run/telegram_client.h"

#include <nlohmann/json.hpp>

#include <cstdint>

namespace orvex::run::telegram {

// TDLib message ids are server message ids shifted left by 20 bits; the low bits are set only
// for local or unsent messages.
bool is_server_message(std::int64_t tdlib_id);
std::int64_t server_id(std::int64_t tdlib_id);
// The TDLib id of the server message after the one of tdlib_id.
std::int64_t next_server_message(std::int64_t tdlib_id);

// The TDLib id of a TDLib message object.
std::int64_t id_of(const nlohmann::json& message);

// A TDLib message object as the run reads it: server id, date, text, the last edit and the
// message of the same chat it answers.
Message to_message(const nlohmann::json& message);

} // namespace orvex::run::telegram
