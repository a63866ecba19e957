#include "engine/price_arrays.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace orvex::engine {

namespace {

constexpr std::size_t ESTIMATE_SAMPLE = 2000;
constexpr std::size_t MIN_CANDLES_FOR_ESTIMATE = 11;

// Summary levels over `base`: each entry combines TOUCH_BLOCK entries of the level below, up to
// a top level of at most TOUCH_BLOCK entries. `combine` skips NaN, so a block never hides a
// candle that a plain scan would find.
template <class Combine>
std::vector<std::vector<double>> build_levels(std::span<const double> base, Combine combine) {
    std::vector<std::vector<double>> levels;
    std::span<const double> below = base;
    while (below.size() > TOUCH_BLOCK) {
        std::vector<double> level((below.size() + TOUCH_BLOCK - 1) / TOUCH_BLOCK);
        for (std::size_t b = 0; b < level.size(); ++b) {
            const std::size_t first = b * TOUCH_BLOCK;
            const std::size_t last = std::min(first + TOUCH_BLOCK, below.size());
            double acc = below[first];
            for (std::size_t i = first + 1; i < last; ++i) {
                acc = combine(acc, below[i]);
            }
            level[b] = acc;
        }
        levels.push_back(std::move(level));
        below = levels.back();
    }
    return levels;
}

// Climbs from `from` only as far as needed: the rest of the current block at each level, then
// down again into the first block that reaches the price.
template <class Reaches>
std::optional<std::size_t> first_reaching(std::span<const double> base,
                                          const std::vector<std::vector<double>>& levels,
                                          std::size_t from, std::size_t end, Reaches reaches) {
    end = std::min(end, base.size());
    if (from >= end) {
        return std::nullopt;
    }
    const std::size_t top = levels.size();
    auto level_at = [&](std::size_t level) {
        return level == 0 ? base : std::span<const double>(levels[level - 1]);
    };

    // Candles per entry at this level, as a power of two: a shift instead of a division.
    static_assert(std::has_single_bit(TOUCH_BLOCK));
    constexpr int BLOCK_BITS = std::countr_zero(TOUCH_BLOCK);
    std::size_t level = 0;
    std::size_t span = 1;
    int span_bits = 0;
    std::size_t idx = from;
    for (;;) {
        const auto arr = level_at(level);
        const std::size_t block_end =
            level == top ? arr.size() : std::min((idx / TOUCH_BLOCK + 1) * TOUCH_BLOCK, arr.size());
        const std::size_t limit = std::min(block_end, (end + span - 1) >> span_bits);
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
        span_bits += BLOCK_BITS;
        ++level;
    }
    while (level > 0) {
        --level;
        const auto arr = level_at(level);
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

// NaN-skipping maximum and minimum, like fmax and fmin without the library call; lambdas, so
// that the templates above inline them.
constexpr auto nan_skipping_max = [](double a, double b) {
    return a >= b || std::isnan(b) ? a : b;
};
constexpr auto nan_skipping_min = [](double a, double b) {
    return a <= b || std::isnan(b) ? a : b;
};

// Starts loading what a simulation from candle i reads first (the prices at i and the first
// index levels above it), so that these cache misses overlap instead of following each other.
void prefetch_candle(const PriceArrays& a, std::size_t i) {
    __builtin_prefetch(&a.times[i]);
    __builtin_prefetch(&a.closes[i]);
    __builtin_prefetch(&a.highs[i]);
    __builtin_prefetch(&a.lows[i]);
    std::size_t j = i;
    for (std::size_t k = 0; k < std::min<std::size_t>(2, a.high_maxima.size()); ++k) {
        j /= TOUCH_BLOCK;
        __builtin_prefetch(&a.high_maxima[k][j]);
        __builtin_prefetch(&a.low_minima[k][j]);
    }
}

// Buckets of about CANDLES_PER_TIME_BUCKET candles, widened where needed so that there are never
// more than one bucket per 8 candles.
void build_time_buckets(PriceArrays& a) {
    const auto n = a.times.size();
    if (n == 0) {
        return;
    }
    const std::int64_t range = (a.times.back() - a.times.front()).count();
    // In double first: a wide spacing times CANDLES_PER_TIME_BUCKET must not overflow.
    const double wanted = a.candle_secs * 1e6 * static_cast<double>(CANDLES_PER_TIME_BUCKET);
    std::int64_t width =
        std::max<std::int64_t>(1, std::llround(std::min(wanted, static_cast<double>(range) + 1.0)));
    const auto max_buckets = static_cast<std::int64_t>(n / 8 + 1);
    if (range / width + 1 > max_buckets) {
        width = range / max_buckets + 1;
    }
    a.bucket_width = std::chrono::microseconds(width);
    a.bucket_first.resize(static_cast<std::size_t>(range / width + 1));
    std::size_t i = 0;
    for (std::size_t b = 0; b < a.bucket_first.size(); ++b) {
        const Timestamp start = a.times.front() + a.bucket_width * static_cast<std::int64_t>(b);
        while (a.times[i] < start) {
            ++i;
        }
        a.bucket_first[b] = static_cast<std::uint32_t>(i);
    }
}

} // namespace

std::size_t PriceArrays::first_at_or_after(Timestamp t) const {
    if (times.empty() || t <= times.front()) {
        return 0;
    }
    if (t > times.back()) {
        return times.size();
    }
    const auto offset = t - times.front();
    const auto b = static_cast<std::size_t>(offset / bucket_width);
    const std::size_t lo = bucket_first[b];
    const std::size_t hi = b + 1 < bucket_first.size() ? bucket_first[b + 1] : times.size();
    if (lo == hi) {
        return lo;
    }
    // The answer lies in [lo, hi]. With regular candles it is next to the candle predicted from
    // the bucket's start, which saves the cache misses of a bisection.
    const auto step = std::max<std::int64_t>(1, std::llround(candle_secs * 1e6));
    const auto into_bucket = (offset - bucket_width * static_cast<std::int64_t>(b)).count();
    const std::size_t guess = std::min(hi - 1, lo + static_cast<std::size_t>(into_bucket / step));
    // A lookup is mostly followed by a simulation from the candle found.
    prefetch_candle(*this, guess);
    auto bisect = [&](std::size_t from, std::size_t to) {
        return static_cast<std::size_t>(
            std::lower_bound(times.begin() + static_cast<std::ptrdiff_t>(from),
                             times.begin() + static_cast<std::ptrdiff_t>(to), t) -
            times.begin());
    };
    if (times[guess] >= t) {
        return guess == lo || times[guess - 1] < t ? guess : bisect(lo, guess - 1);
    }
    return guess + 1 == hi || times[guess + 1] >= t ? guess + 1 : bisect(guess + 2, hi);
}

std::optional<std::size_t> PriceArrays::first_high_at_least(std::size_t from, std::size_t end,
                                                            double price) const {
    return first_reaching(highs, high_maxima, from, end, [price](double v) { return v >= price; });
}

std::optional<std::size_t> PriceArrays::first_low_at_most(std::size_t from, std::size_t end,
                                                          double price) const {
    return first_reaching(lows, low_minima, from, end, [price](double v) { return v <= price; });
}

// Whole blocks are read from the levels and the ragged ends of the range from the level below;
// highs and lows share their levels' shape, so one walk reads both. A NaN never compares
// greater or less, so it is skipped.
PriceRange PriceArrays::range(std::size_t from, std::size_t end) const {
    end = std::min(end, highs.size());
    PriceRange r{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity()};
    const auto take = [&r](double high, double low) {
        r.high = high > r.high ? high : r.high;
        r.low = low < r.low ? low : r.low;
    };
    std::span<const double> up = highs;
    std::span<const double> down = lows;
    for (std::size_t level = 0;; ++level) {
        if (level == high_maxima.size() || end - from < 2 * TOUCH_BLOCK) {
            for (; from < end; ++from) {
                take(up[from], down[from]);
            }
            return r;
        }
        for (; from % TOUCH_BLOCK != 0; ++from) {
            take(up[from], down[from]);
        }
        for (; end % TOUCH_BLOCK != 0 && end != up.size(); --end) {
            take(up[end - 1], down[end - 1]);
        }
        // A partial last block of the level lies wholly inside the range.
        from /= TOUCH_BLOCK;
        end = (end + TOUCH_BLOCK - 1) / TOUCH_BLOCK;
        up = high_maxima[level];
        down = low_minima[level];
    }
}

std::size_t PriceArrays::index_bytes() const {
    std::size_t bytes = 0;
    for (const auto* levels : {&high_maxima, &low_minima}) {
        for (const auto& level : *levels) {
            bytes += level.size() * sizeof(double);
        }
    }
    return bytes + bucket_first.size() * sizeof(std::uint32_t);
}

double estimate_candle_secs(std::span<const Timestamp> times) {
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
    arrays.high_maxima = build_levels(arrays.highs, nan_skipping_max);
    arrays.low_minima = build_levels(arrays.lows, nan_skipping_min);
    build_time_buckets(arrays);
    return arrays;
}

} // namespace orvex::engine
