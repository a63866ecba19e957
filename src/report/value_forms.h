#pragma once

#include "engine/trade_options.h"

#include <chrono>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::report {

// The parts, one after the other. g++ 12 gives a false -Wrestrict warning for a literal plus a
// temporary string at -O3, which this avoids.
std::string _join(std::initializer_list<std::string_view> parts);

// Whole number with a comma between thousands: 1234 gives "1,234".
std::string _count(long value);

// Fraction times 100 with one decimal and "%": 0.5 gives "50.0%"; a missing value counts as 0.
std::string _percent(std::optional<double> fraction);

// The date as YYYY-MM-DD, or absent when there is none.
std::string _date_or(std::optional<std::chrono::year_month_day> date, std::string_view absent);

// A message time as "%Y-%m-%d %H:%M UTC".
std::string msg_time_text(std::chrono::sys_time<std::chrono::microseconds> time);

// Fixed-point with two decimals unless told: 1.5 gives "1.50".
std::string _fixed(double value, int decimals = 2);

// Two decimals with the sign always written: 0 gives "+0.00".
std::string _signed(double value);

// "UTC", "+" for a zero or positive offset, then the offset rounded to a whole number, ties to
// even: 0 gives "UTC+0", -3 gives "UTC-3".
std::string _tz_tag(double tz_offset);

// A text bar of length cells: round(fraction * length) (ties to even) "█" then "░" for the rest;
// a missing fraction counts as 0.
std::string _bar(std::optional<double> fraction, int length = 21);

// The trade options in force, one short text each ("break-even after TP1 +0.50 pts").
std::vector<std::string> trade_option_texts(const engine::TradeOptions& options);

} // namespace orvex::report
