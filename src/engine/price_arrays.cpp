#include "engine/price_arrays.h"

#include <algorithm>
#include <cmath>

namespace orvex::engine {

namespace {

constexpr std::size_t ESTIMATE_SAMPLE = 2000;
constexpr std::size_t MIN_CANDLES_FOR_ESTIMATE = 11;

// Summary levels over `base`: each entry combines TOUCH_BLOCK entries of the level below, up to
// a top level of at most TOUCH_BLOCK entries. fmax/fmin skip NaN, so a block never hides a
// candle that a plain scan would find.
template <class Combine>
std::vector<std::vector<double>> _build_levels(const std::vector<double>& base, Combine combine) {
    std::vector<std::vector<double>> levels;
    const std::vector<double>* below = &base;
    while (below->size() > TOUCH_BLOCK) {
        std::vector<double> level((below->size() + TOUCH_BLOCK - 1) / TOUCH_BLOCK);
        for (std::size_t b = 0; b < level.size(); ++b) {
            const std::size_t first = b * TOUCH_BLOCK;
            const std::size_t last = std::min(first + TOUCH_BLOCK, below->size());
            double acc = (*below)[first];
            for (std::size_t i = first + 1; i < last; ++i) {
                acc = combine(acc, (*below)[i]);
            }
            level[b] = acc;
        }
        levels.push_back(std::move(level));
        below = &levels.back();
    }
    return levels;
}

// Climbs from `from` only as far as needed: the rest of the current block at each level, then
// down again into the first block that reaches the price.
template <class Reaches>
std::optional<std::size_t> _first_reaching(const std::vector<double>& base,
                                           const std::vector<std::vector<double>>& levels,
                                           std::size_t from, std::size_t end, Reaches reaches) {
    end = std::min(end, base.size());
    if (from >= end) {
        return std::nullopt;
    }
    const std::size_t top = levels.size();
    auto level_at = [&](std::size_t level) -> const std::vector<double>& {
        return level == 0 ? base : levels[level - 1];
    };

    std::size_t level = 0;
    std::size_t span = 1; // candles per entry at this level
    std::size_t idx = from;
    for (;;) {
        const auto& arr = level_at(level);
        const std::size_t block_end =
            level == top ? arr.size() : std::min((idx / TOUCH_BLOCK + 1) * TOUCH_BLOCK, arr.size());
        const std::size_t limit = std::min(block_end, (end + span - 1) / span);
        const std::size_t next = idx / TOUCH_BLOCK + 1;
        for (; idx < limit; ++idx) {
            if (reaches(arr[idx])) {
                break;
            }
        }
        if (idx < limit) {
            break;
        }
        if (level == top || next * span * TOUCH_BLOCK >= end) {
            return std::nullopt;
        }
        idx = next;
        span *= TOUCH_BLOCK;
        ++level;
    }
    while (level > 0) {
        --level;
        const auto& arr = level_at(level);
        idx *= TOUCH_BLOCK;
        while (!reaches(arr[idx])) {
            ++idx;
        }
    }
    if (idx >= end) {
        return std::nullopt;
    }
    return idx;
}

} // namespace

std::optional<std::size_t> PriceArrays::first_high_at_least(std::size_t from, std::size_t end,
                                                            double price) const {
    return _first_reaching(highs, high_maxima, from, end, [price](double v) { return v >= price; });
}

std::optional<std::size_t> PriceArrays::first_low_at_most(std::size_t from, std::size_t end,
                                                          double price) const {
    return _first_reaching(lows, low_minima, from, end, [price](double v) { return v <= price; });
}

std::size_t PriceArrays::index_bytes() const {
    std::size_t bytes = 0;
    for (const auto* levels : {&high_maxima, &low_minima}) {
        for (const auto& level : *levels) {
            bytes += level.size() * sizeof(double);
        }
    }
    return bytes;
}

double estimate_candle_secs(const std::vector<Timestamp>& times) {
    if (times.size() < MIN_CANDLES_FOR_ESTIMATE) {
        return DEFAULT_CANDLE_SECS;
    }
    const std::size_t sample = std::min(ESTIMATE_SAMPLE, times.size());
    std::vector<std::int64_t> diffs;
    diffs.reserve(sample - 1);
    for (std::size_t i = 1; i < sample; ++i) {
        const auto d = (times[i] - times[i - 1]).count();
        if (d > 0) {
            diffs.push_back(d);
        }
    }
    if (diffs.empty()) {
        return DEFAULT_CANDLE_SECS;
    }
    const std::size_t mid = diffs.size() / 2;
    std::nth_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(mid), diffs.end());
    double median = static_cast<double>(diffs[mid]);
    if (diffs.size() % 2 == 0) {
        const auto lower =
            *std::max_element(diffs.begin(), diffs.begin() + static_cast<std::ptrdiff_t>(mid));
        median = (static_cast<double>(lower) + median) / 2.0;
    }
    return median / 1'000'000.0;
}

PriceArrays build_price_arrays(const CandleSeries& data) {
    PriceArrays arrays;
    arrays.times = data.time();
    arrays.highs = data.high();
    arrays.lows = data.low();
    arrays.closes = data.close();
    arrays.candle_secs = estimate_candle_secs(arrays.times);
    arrays.high_maxima =
        _build_levels(arrays.highs, [](double a, double b) { return std::fmax(a, b); });
    arrays.low_minima =
        _build_levels(arrays.lows, [](double a, double b) { return std::fmin(a, b); });
    return arrays;
}

} // namespace orvex::engine
