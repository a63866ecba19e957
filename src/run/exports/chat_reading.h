#pragma once

#include "run/exports/export_time.h"
#include "run/message_file.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvex::run::detail {

// A time value as a message file gives it, before it is read.
struct RawTime {
    enum class Kind : std::uint8_t { Absent, Seconds, Text, Unreadable };
    Kind kind = Kind::Absent;
    std::int64_t seconds = 0;
    std::string text;

    void set_seconds(std::int64_t value);
    void set_text(std::string value);
    void set_unreadable() { kind = Kind::Unreadable; }
};

// One message as read from a file, before it is checked.
struct MessageDraft {
    std::optional<std::int64_t> id;
    RawTime date, date_unixtime, edited, edited_unixtime, edit_date;
    std::optional<std::string> text;
    std::optional<std::int64_t> reply_to;
    bool reply_elsewhere = false; // the reply quotes a message of another chat
    std::optional<std::string> forwarded_from;
    // From an HTML export: the time of the title, which service messages lack.
    std::optional<ClockTime> clock;
    bool service = false;

    void clear() { *this = MessageDraft(); }
};

// Where a reader stands in one chat: the messages so far and what it met on the way.
struct ChatReading {
    std::vector<Message> messages;
    long undated = 0;
    long local_times = 0;
    long without_id = 0;
    std::optional<std::int64_t> before_first_without_id; // the message read just before it

    // Checks the draft and adds it. In a Telegram export a message without a readable date is
    // kept without one (placed later) and one without an id is counted and left out; JSON lines
    // are strict: such a message throws MessageFileError naming `where`.
    void add(MessageDraft&& draft, bool strict, const settings::ExportZone* zone,
             const std::string& where);
    // At the chat's end: gives the messages without a date the time of the message before them
    // (of the one after them when they come first), so that they count among the messages of
    // that time, and adds the line about messages left out to `warnings`.
    void finish(std::vector<std::string>& warnings);
    std::optional<std::int64_t> last_id() const;
};

// Marks the messages whose ids come from the account's counter: all of a basic group's, and the
// basic group's messages that an upgraded supergroup keeps below id 0.
void mark_account_ids(std::vector<Message>& messages, const std::optional<std::string>& chat_type);

// The line that says where a file stops being readable: at its end (cut off) or at a fault,
// `place` naming the file and the line, `fault` what was found there.
std::string ends_early_warning(const ChatReading& chat, const std::string& place, bool at_end,
                               const std::string& fault);

} // namespace orvex::run::detail
