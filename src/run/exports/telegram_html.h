#pragma once

#include "run/message_file.h"

#include <filesystem>

namespace orvex::run::detail {

// Reads an HTML chat export as a stream of parser events: for one of its messagesN.html every
// messages.html, messages2.html, … of its folder in this order, else the file alone.
MessageFile read_html_messages(const std::filesystem::path& file, const ReadOptions& options);

} // namespace orvex::run::detail
