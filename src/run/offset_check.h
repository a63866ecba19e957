#pragma once

#include "base/time_zone.h"
#include "engine/candle_series.h"
#include "engine/message_verdict.h"
#include "run/run_listener.h"

#include <optional>
#include <vector>

namespace orvex::run {

// Signals with an entry needed before the entries can tell the price files' zone.
inline constexpr std::size_t OFFSET_CHECK_MIN_SIGNALS = 20;

// Whether the signals' entry prices put the candles in another zone than the one in force: for
// every whole-hour offset from -12 to +14, the signals whose entry lies within the range of the
// candles from 5 minutes before to 5 minutes after the message, had the files been in that
// offset. The warn line when one fits clearly better than the zone in force (twice as many
// fits and at least 10 more); nothing with fewer than OFFSET_CHECK_MIN_SIGNALS signals with an
// entry, or when the zone in force fits as well.
std::optional<LogLine> offset_check(const engine::CandleSeries& data,
                                    const std::vector<engine::MessageVerdict>& messages,
                                    const base::TimeZone& in_force);

} // namespace orvex::run
