#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex::run::detail {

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

} // namespace orvex::run::detail
