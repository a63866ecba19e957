#pragma once

#include "engine/candle_series.h"

#include <cstddef>
#include <optional>
#include <vector>

namespace orvex::engine {

// Candles summarised by one entry of the first level of the touch index; every further level
// summarises this many entries of the level below.
inline constexpr std::size_t TOUCH_BLOCK = 16;

// Candle length used when it cannot be estimated from the times.
inline constexpr double DEFAULT_CANDLE_SECS = 60.0;

// The per-series arrays the simulation reads, with an index that finds the first candle
// reaching a price without visiting every candle of the window.
struct PriceArrays {
    std::vector<Timestamp> times;
    std::vector<double> highs;
    std::vector<double> lows;
    std::vector<double> closes;
    double candle_secs = DEFAULT_CANDLE_SECS; // estimated candle length in seconds

    // Level k holds the maxima of highs (minima of lows) over blocks of TOUCH_BLOCK^(k+1) candles.
    std::vector<std::vector<double>> high_maxima;
    std::vector<std::vector<double>> low_minima;

    // First position p in [from, end) with highs[p] >= price, absent when there is none.
    std::optional<std::size_t> first_high_at_least(std::size_t from, std::size_t end,
                                                   double price) const;
    // First position p in [from, end) with lows[p] <= price, absent when there is none.
    std::optional<std::size_t> first_low_at_most(std::size_t from, std::size_t end,
                                                 double price) const;

    // Bytes held by the touch index (the block maxima and minima).
    std::size_t index_bytes() const;
};

// Builds the arrays and the touch index of a series (no caching).
PriceArrays build_price_arrays(const CandleSeries& data);

// Median spacing of the first 2000 candle times in seconds; DEFAULT_CANDLE_SECS for series of
// 10 candles or fewer or without a positive spacing.
double estimate_candle_secs(const std::vector<Timestamp>& times);

} // namespace orvex::engine
