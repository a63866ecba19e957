#include "run/exports/chat_reading.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <limits>

namespace orvex::run::detail {

namespace {

// The dates a message may carry, in seconds since 1970: the years 1 to 9999.
constexpr std::int64_t FIRST_SECOND = -62135596800;
constexpr std::int64_t LAST_SECOND = 253402300799;

// A message kept without a date until the chat's end gives it one.
constexpr engine::Timestamp UNPLACED = engine::Timestamp::min();

engine::Timestamp timestamp_of(std::int64_t seconds) {
    return engine::Timestamp(std::chrono::seconds(seconds));
}

struct TimeRead {
    std::optional<std::int64_t> seconds;
    bool local = false; // from the local clock, without an offset
};

// A text without an offset is the exporting machine's local time in a Telegram export, UTC in
// JSON lines.
TimeRead read_time(const RawTime& raw, bool strict, const settings::ExportZone* zone) {
    switch (raw.kind) {
    case RawTime::Kind::Seconds:
        return {raw.seconds, false};
    case RawTime::Kind::Text:
        if (const auto clock = parse_date_text(raw.text)) {
            if (clock->offset_minutes || strict) {
                return {clock->utc(), false};
            }
            return {zone ? zone->to_utc(clock->seconds) : clock->seconds, true};
        }
        return {};
    case RawTime::Kind::Absent:
    case RawTime::Kind::Unreadable:
        return {};
    }
    return {};
}

TimeRead read_clock(const ClockTime& clock, const settings::ExportZone* zone) {
    // A zone the user gives knows the summer time that the printed standard offset misses.
    if (zone) {
        return {zone->to_utc(clock.seconds), !clock.offset_minutes};
    }
    return {clock.utc(), !clock.offset_minutes};
}

bool in_range(std::int64_t seconds) { return seconds >= FIRST_SECOND && seconds <= LAST_SECOND; }

} // namespace

void RawTime::set_seconds(std::int64_t value) {
    kind = Kind::Seconds;
    seconds = value;
}

void RawTime::set_text(std::string value) {
    // Digits alone are unix seconds; a count too large for 64 bits is kept as the largest one,
    // which the range check then refuses.
    if (!value.empty() && value.find_first_not_of("0123456789") == std::string::npos) {
        const auto [end, error] =
            std::from_chars(value.data(), value.data() + value.size(), seconds);
        if (error == std::errc::result_out_of_range) {
            seconds = std::numeric_limits<std::int64_t>::max();
        }
        kind = Kind::Seconds;
        return;
    }
    kind = Kind::Text;
    text = std::move(value);
}

void ChatReading::add(MessageDraft&& draft, bool strict, const settings::ExportZone* zone,
                      const std::string& where) {
    if (!draft.id) {
        if (strict) {
            throw MessageFileError(where + ": a message needs an integer \"id\"");
        }
        if (without_id++ == 0) {
            before_first_without_id = last_id();
        }
        return;
    }
    const std::int64_t id = *draft.id;
    TimeRead when;
    if (draft.clock) {
        when = read_clock(*draft.clock, zone);
    } else if (draft.date_unixtime.kind != RawTime::Kind::Absent) {
        when = read_time(draft.date_unixtime, strict, zone);
    } else {
        when = read_time(draft.date, strict, zone);
    }
    Message& m = messages.emplace_back();
    m.id = id;
    m.text = std::move(draft.text);
    m.reply_to = draft.reply_elsewhere ? std::nullopt : draft.reply_to;
    m.forwarded_from = std::move(draft.forwarded_from);
    if (!when.seconds || !in_range(*when.seconds)) {
        if (strict) {
            messages.pop_back();
            throw MessageFileError(where + ": message " + std::to_string(id) +
                                   (when.seconds ? " has a date outside the years 1 to 9999"
                                                 : " has no readable date"));
        }
        // HTML writes no time for service messages: they take their neighbour's like the
        // messages without a date, but are no fault of the file.
        m.date = UNPLACED;
        undated += draft.service ? 0 : 1;
        return;
    }
    m.date = timestamp_of(*when.seconds);
    local_times += when.local ? 1 : 0;

    // An unreadable edit time only loses the mark. edit_date is the client's own field (JSON
    // lines written from TDLib's messages), so it comes first.
    TimeRead edit;
    if (draft.edit_date.kind != RawTime::Kind::Absent) {
        edit = read_time(draft.edit_date, strict, zone);
    } else if (draft.edited_unixtime.kind != RawTime::Kind::Absent) {
        edit = read_time(draft.edited_unixtime, strict, zone);
    } else {
        edit = read_time(draft.edited, strict, zone);
    }
    if (edit.seconds && in_range(*edit.seconds)) {
        m.edited = timestamp_of(*edit.seconds);
    }
}

void ChatReading::finish(std::vector<std::string>& warnings) {
    const auto dated = std::find_if(messages.begin(), messages.end(),
                                    [](const Message& m) { return m.date != UNPLACED; });
    engine::Timestamp before = dated == messages.end() ? timestamp_of(0) : dated->date;
    for (Message& m : messages) {
        if (m.date == UNPLACED) {
            m.date = before;
        } else {
            before = m.date;
        }
    }
    if (without_id > 0) {
        warnings.push_back(
            std::to_string(without_id) + " messages without an integer \"id\" were left out" +
            (before_first_without_id
                 ? ", the first after message " + std::to_string(*before_first_without_id)
                 : std::string()) +
            ".");
    }
}

std::optional<std::int64_t> ChatReading::last_id() const {
    if (messages.empty()) {
        return std::nullopt;
    }
    return messages.back().id;
}

void mark_account_ids(std::vector<Message>& messages, const std::optional<std::string>& chat_type) {
    const bool basic_group = chat_type == "private_group";
    for (Message& m : messages) {
        m.ids_per_account = basic_group || m.id < 0;
    }
}

std::string ends_early_warning(const ChatReading& chat, const std::string& place, bool at_end,
                               const std::string& fault) {
    const auto last = chat.last_id();
    std::string out = at_end ? "The export ends early " : "The export is damaged ";
    out += last ? "after message " + std::to_string(*last) : "before its first message";
    out += " (" + place + (fault.empty() ? "" : ": " + fault) + "): ";
    out += std::to_string(chat.messages.size()) + " messages read.";
    if (!at_end) {
        out += " The rest of the file is not read.";
    }
    return out;
}

} // namespace orvex::run::detail
