#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::run {

// The zone of the machine that made an export, for the local times that older exports carry: a
// fixed offset in hours ("3", "-5", "+5.5", "+05:30", "UTC-4") or a zone name ("Europe/Berlin"),
// whose summer time is then followed.
class ExportZone {
public:
    // Nothing when the text is neither an offset of at most 14 hours nor a known zone name.
    static std::optional<ExportZone> parse(std::string_view text);

    // Seconds since 1970 of a local time, given as its seconds since 1970 on the local clock.
    // A local time that the clocks skip or show twice is taken with the offset before the change.
    std::int64_t to_utc(std::int64_t local_seconds) const;
    // As given by the user, for terminal lines.
    const std::string& name() const { return name_; }

private:
    struct Rules;

    std::string name_;
    int offset_minutes_ = 0;
    std::shared_ptr<const Rules> rules_; // absent for a fixed offset
};

namespace detail {

// A time as an export writes it: the clock's reading as seconds since 1970, and the offset from
// UTC when the text gives one.
struct ClockTime {
    std::int64_t seconds = 0;
    std::optional<int> offset_minutes;

    std::int64_t utc() const { return seconds - std::int64_t{offset_minutes.value_or(0)} * 60; }
};

// "YYYY-MM-DDTHH:MM:SS" (or with a blank), optionally with fractions and "Z" or "±HH:MM".
std::optional<ClockTime> parse_date_text(std::string_view text);

// An HTML export's full date, "DD.MM.YYYY HH:MM:SS", optionally followed by " UTC" or
// " UTC±HH:MM".
std::optional<ClockTime> parse_title_date(std::string_view text);

} // namespace detail
} // namespace orvex::run
