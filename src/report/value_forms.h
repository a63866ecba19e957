#pragma once

#include "engine/candle_series.h"
#include "engine/trade_options.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::report {

// The number and date forms that the terminal lines and the report cells share.

// The parts, one after the other. g++ 12 gives a false -Wrestrict warning for a literal plus a
// temporary string at -O3, which this avoids.
std::string join(std::initializer_list<std::string_view> parts);

// The month as YYYY-MM.
std::string month_text(std::chrono::year_month month);

// The text on one line, every run of white space one blank, cut to max_chars characters with
// "…" at the cut.
std::string one_line(std::string_view text, std::size_t max_chars);

// Whole number with a comma between thousands: 1234 gives "1,234".
std::string thousands(long value);

// Fraction times 100 with one decimal and "%": 0.5 gives "50.0%"; a missing value counts as 0.
std::string percent(std::optional<double> fraction);

// The date as YYYY-MM-DD, or absent when there is none.
std::string date_or(std::optional<std::chrono::year_month_day> date, std::string_view absent);

// A message time as "%Y-%m-%d %H:%M UTC".
std::string msg_time_text(std::chrono::sys_time<std::chrono::microseconds> time);

// Fixed-point with two decimals unless told: 1.5 gives "1.50".
std::string fixed(double value, int decimals = 2);

// Two decimals with the sign always written: 0 gives "+0.00".
std::string signed_fixed(double value);

// "UTC", "+" for a zero or positive offset, then the offset rounded to a whole number, ties to
// even: 0 gives "UTC+0", -3 gives "UTC-3".
std::string tz_tag(double tz_offset);
// The zone's name when there is one, else tz_tag(tz_offset).
std::string tz_tag(double tz_offset, const std::string& zone_name);

// A text bar of length cells: round(fraction * length) (ties to even) "█" then "░" for the rest;
// a missing fraction counts as 0.
std::string _bar(std::optional<double> fraction, int length = 21);

// The trade options in force, one short text each ("break-even after TP1 +0.50 pts").
std::vector<std::string> trade_option_texts(const engine::TradeOptions& options);

} // namespace orvex::report
