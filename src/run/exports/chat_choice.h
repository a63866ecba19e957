#pragma once

#include "run/message_file.h"

#include <string>

namespace orvex::run::detail {

// How well `wanted` names the chat: 3 by its id, 2 by its exact name, 1 by its name in another
// case, 0 not at all.
int chat_match_rank(const ExportChat& chat, const std::string& wanted);

} // namespace orvex::run::detail
