#pragma once

#include "engine/candle_series.h"
#include "engine/market_hours.h"

#include <chrono>
#include <vector>

namespace orvex::pricedata {

// A stretch of time from start to end.
struct TimeSpan {
    engine::Timestamp start, end;

    bool operator==(const TimeSpan&) const = default;
};

// Market time longer than this without a candle is a hole in the price data.
inline constexpr std::chrono::days LONGEST_QUIET_STRETCH{3};

using engine::market_time;

// The stretches of period without a candle that hold more than LONGEST_QUIET_STRETCH of
// market time, in time order; times ascending. With no candle the whole period is one.
std::vector<TimeSpan> price_holes(const std::vector<engine::Timestamp>& times, TimeSpan period);

// The stretches of period that 1-minute candles at times (ascending) leave uncovered: before
// the first and after the last candle any market time counts, between two candles only a hole;
// candles just outside the period count as its neighbours.
std::vector<TimeSpan> uncovered(const std::vector<engine::Timestamp>& times, TimeSpan period);

} // namespace orvex::pricedata
