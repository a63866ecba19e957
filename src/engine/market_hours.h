#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <cstddef>
#include <span>

namespace orvex::engine {

// The time of [start, end) in which gold trades by the calendar: all of it but the weekend
// (Friday 21:00 to Sunday 23:00 UTC) and the year's end holiday (25 December, 1 January).
std::chrono::microseconds market_time(Timestamp start, Timestamp end);

// The most trading time a message may lie before its signal candle, or a trade's candle after
// the one before it, without the price data missing there: 8 hours, or three candle lengths for
// candles longer than that.
std::chrono::microseconds longest_data_gap(double candle_secs);

// Whether more than longest_data_gap(candle_secs) of trading time lies from `from` to `to`.
bool data_gap(Timestamp from, Timestamp to, double candle_secs);

// Whether some candle of times[first + 1 .. last] begins a data gap after the one before it.
bool gap_between(std::span<const Timestamp> times, std::size_t first, std::size_t last,
                 double candle_secs);

} // namespace orvex::engine
