#pragma once

#include "run/message_file.h"

#include <filesystem>
#include <string_view>
#include <vector>

namespace orvex::run::detail {

// Reads a JSON messages file whose content is `bytes`: a Telegram Desktop export (one chat or
// the whole account), read as a stream, or JSON lines.
MessageFile read_json_messages(const std::filesystem::path& path, std::string_view bytes,
                               const ReadOptions& options);

// The chats of a whole-account export in `bytes`; empty for any other JSON file.
std::vector<ExportChat> list_json_chats(const std::filesystem::path& path, std::string_view bytes);

} // namespace orvex::run::detail
