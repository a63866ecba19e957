#pragma once

#include "run/telegram_client.h"
#include "settings/export_zone.h"

#include <cstddef>
#include <cstdint>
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

// One chat of a whole-account export.
struct ExportChat {
    std::string name;    // empty when the export gives none
    std::string type;    // as the export writes it: "private_channel", "private_group", …
    std::int64_t id = 0; // the bare id, without the -100 of channels and supergroups
    std::size_t messages = 0;
    bool left = false; // from the chats the account has left
};

// The chat's name for lists: "Saved Messages" for the account's own chat, "(no name)" for
// another without one.
std::string display_name(const ExportChat& chat);

// A whole-account export whose chat is not settled: no chat with messages, several of them and
// no choice, or a choice that names none or several. chats() are the ones to choose from.
class ChatChoiceError : public MessageFileError {
public:
    ChatChoiceError(const std::string& what, std::vector<ExportChat> chats)
        : MessageFileError(what), chats_(std::move(chats)) {}
    const std::vector<ExportChat>& chats() const { return chats_; }

private:
    std::vector<ExportChat> chats_;
};

enum class MessageFileFormat { JsonLines, TelegramJson, TelegramHtml };

struct ReadOptions {
    // The chat of a whole-account export: its name or its id (bare, or with -100 for channels
    // and supergroups). A file of one chat is read whatever it says.
    std::optional<std::string> chat;
    // The zone of the machine that made the export, for exports whose times are local.
    std::optional<settings::ExportZone> zone;
};

// The messages of one chat read from a file, and what the file tells about them.
struct MessageFile {
    std::optional<std::string> chat_name;
    std::vector<Message> messages; // in the file's order
    MessageFileFormat format = MessageFileFormat::JsonLines;
    std::optional<std::string> chat_type; // as the export writes it ("public_channel", …)
    std::optional<std::int64_t> chat_id;
    bool whole_account = false;
    std::vector<std::filesystem::path> files; // the files read, in order
    // Messages whose time the export gives only on the exporting machine's clock; without a
    // zone they are read as UTC.
    long local_times = 0;
    // The offset that an HTML export prints with its times (the zone's standard one, also in
    // summer), in minutes; the first one met.
    std::optional<int> html_offset_minutes;
    // Messages without a readable date: kept without text at the time of the message before.
    long undated = 0;
    // Faults of the file that left messages unread, each a line for the terminal.
    std::vector<std::string> warnings;
};

// Reads a file or an export folder (its result.json, else its messages.html): JSON lines
// ({"id": 1, "date": "2024-03-05T08:14:00Z" or unix seconds, "text": "…"}, optionally
// "reply_to", "edit_date" and "forwarded_from"), a Telegram Desktop JSON export of one chat or of
// the whole account (the chat of options.chat, or the only one with messages), or a Telegram
// Desktop HTML export (messages.html, messages2.html, … of one folder, whichever is given).
MessageFile read_message_file(const std::filesystem::path& path, const ReadOptions& options = {});

// The chats of a whole-account JSON export, as the export lists them (chats, then left chats);
// empty for any other file.
std::vector<ExportChat> list_export_chats(const std::filesystem::path& path);

// The place in `chats` of the chat that `wanted` names (its id, else its exact name, else its name
// in any case), or without a choice the only chat with messages; throws ChatChoiceError naming
// `file` otherwise.
std::size_t select_export_chat(const std::vector<ExportChat>& chats,
                               const std::optional<std::string>& wanted,
                               const std::filesystem::path& file);

} // namespace orvex::run
