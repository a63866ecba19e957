#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <cstdint>
#include <random>
#include <vector>

namespace orvex::engine::test {

// Monday 2024-03-04 10:00 UTC, the start of most fixture series.
inline const Timestamp T0 =
    std::chrono::sys_days(std::chrono::year{2024} / 3 / 4) + std::chrono::hours(10);

inline Timestamp at_minute(int minute, int second = 0) {
    return T0 + std::chrono::minutes(minute) + std::chrono::seconds(second);
}

struct Bar {
    double open, high, low, close;
};

// Candles of `bars` starting at `start`, one every `spacing`.
inline CandleSeries make_series(const std::vector<Bar>& bars, Timestamp start = T0,
                                std::chrono::microseconds spacing = std::chrono::minutes(1)) {
    CandleSeries::Columns c;
    for (std::size_t i = 0; i < bars.size(); ++i) {
        c.time.push_back(start + spacing * static_cast<std::int64_t>(i));
        c.open.push_back(bars[i].open);
        c.high.push_back(bars[i].high);
        c.low.push_back(bars[i].low);
        c.close.push_back(bars[i].close);
        c.volume.push_back(1.0);
    }
    return CandleSeries(std::move(c));
}

// `count` flat candles with every price at `price`.
inline std::vector<Bar> flat_bars(std::size_t count, double price) {
    return std::vector<Bar>(count, Bar{price, price, price, price});
}

// A random walk of 1-minute candles around `start_price`, with the candle spacing sometimes
// stretched to mimic gaps in the data.
inline CandleSeries random_walk_series(std::mt19937_64& rng, std::size_t count, double start_price,
                                       double step = 0.5, bool with_gaps = false) {
    std::normal_distribution<double> move(0.0, step);
    std::uniform_real_distribution<double> wick(0.0, step);
    std::uniform_int_distribution<int> gap(0, 99);
    CandleSeries::Columns c;
    Timestamp t = T0;
    double price = start_price;
    for (std::size_t i = 0; i < count; ++i) {
        const double open = price;
        const double close = price + move(rng);
        c.time.push_back(t);
        c.open.push_back(open);
        c.close.push_back(close);
        c.high.push_back(std::max(open, close) + wick(rng));
        c.low.push_back(std::min(open, close) - wick(rng));
        c.volume.push_back(1.0);
        price = close;
        t += std::chrono::minutes(with_gaps && gap(rng) == 0 ? 1 + gap(rng) * 30 : 1);
    }
    return CandleSeries(std::move(c));
}

} // namespace orvex::engine::test
