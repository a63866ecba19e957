#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace orvex::engine {

// Candles summarised by one entry of the first level of the touch index; every further level
// summarises this many entries of the level below.
inline constexpr std::size_t TOUCH_BLOCK = 16;

// Candle length used when it cannot be estimated from the times.
inline constexpr double DEFAULT_CANDLE_SECS = 60.0;

// Candles per time bucket of a regular series; see PriceArrays::first_at_or_after.
inline constexpr std::int64_t CANDLES_PER_TIME_BUCKET = 32;

// The extremes of some candles' prices.
struct PriceRange {
    double high;
    double low;
};

// The per-series arrays the simulation reads, with an index that finds the first candle
// reaching a price without visiting every candle of the window. The arrays are views of the
// series' columns: valid while the series (or a copy of it) lives.
struct PriceArrays {
    std::span<const Timestamp> times;
    std::span<const double> highs;
    std::span<const double> lows;
    std::span<const double> closes;
    double candle_secs = DEFAULT_CANDLE_SECS; // estimated candle length in seconds

    // Level k holds the maxima of highs (minima of lows) over blocks of TOUCH_BLOCK^(k+1) candles.
    std::vector<std::vector<double>> high_maxima;
    std::vector<std::vector<double>> low_minima;

    // Bucket b covers the times from times[0] + b * bucket_width on; bucket_first[b] is the
    // first position whose time is at or after the bucket's start.
    std::chrono::microseconds bucket_width{1};
    std::vector<std::uint32_t> bucket_first;

    // First position whose time is at or after `t`; times.size() when there is none.
    std::size_t first_at_or_after(Timestamp t) const;

    // First position p in [from, end) with highs[p] >= price, absent when there is none.
    std::optional<std::size_t> first_high_at_least(std::size_t from, std::size_t end,
                                                   double price) const;
    // First position p in [from, end) with lows[p] <= price, absent when there is none.
    std::optional<std::size_t> first_low_at_most(std::size_t from, std::size_t end,
                                                 double price) const;

    // The highest high and the lowest low over [from, end), NaN prices skipped as in the index;
    // -infinity and +infinity without a price.
    PriceRange range(std::size_t from, std::size_t end) const;

    // Bytes held by the index (block maxima and minima, time buckets).
    std::size_t index_bytes() const;
};

// Builds the arrays and the touch index of a series (no caching).
PriceArrays build_price_arrays(const CandleSeries& data);
// The arrays would outlive a temporary series.
PriceArrays build_price_arrays(const CandleSeries&& data) = delete;

// Median spacing of the first 2000 candle times in seconds; DEFAULT_CANDLE_SECS for series of
// 10 candles or fewer or without a positive spacing.
double estimate_candle_secs(std::span<const Timestamp> times);

} // namespace orvex::engine
