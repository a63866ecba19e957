#pragma once

#include "run/telegram_client.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvex::run {

// A messages file that cannot be read; what() is the user-facing text.
class MessageFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The messages of one chat read from a file, and the chat's name when the file gives one.
struct MessageFile {
    std::optional<std::string> chat_name;
    std::vector<Message> messages;
};

// Reads either JSON lines ({"id": 1, "date": "2024-03-05T08:14:00Z" or unix seconds,
// "text": "…"}) or a Telegram Desktop chat export (result.json, its "messages" array, with
// "date_unixtime" or "date", and "text" as a string or an array of strings and entities).
MessageFile read_message_file(const std::filesystem::path& path);

} // namespace orvex::run
