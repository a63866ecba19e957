/*
 * Checks the search structures of build_price_arrays against slow but obvious answers. Random
 * series are queried for the first candle touching a price, for the high and low of a range and
 * for the first candle at a time, and each answer must equal a linear scan or a standard
 * algorithm. Further tests cover NaN prices, the memory the index takes, the estimate of the
 * candle length and candles very far apart.
 */
#include "engine/backtest_signal.h"
#include "engine/price_arrays.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

#include <optional>
#include <random>

namespace orvex::engine {
namespace {

using test::make_series;
using test::T0;

// Reference answer for first_high_at_least: the range excludes end, an end past the series is cut
// to its size, and an empty or reversed range finds nothing.
std::optional<std::size_t> scan_high(const PriceArrays& a, std::size_t from, std::size_t end,
                                     double price) {
    for (std::size_t i = from; i < std::min(end, a.highs.size()); ++i) {
        if (a.highs[i] >= price) {
            return i;
        }
    }
    return std::nullopt;
}

// The same for lows, where a touch means at or below the price.
std::optional<std::size_t> scan_low(const PriceArrays& a, std::size_t from, std::size_t end,
                                    double price) {
    for (std::size_t i = from; i < std::min(end, a.lows.size()); ++i) {
        if (a.lows[i] <= price) {
            return i;
        }
    }
    return std::nullopt;
}

TEST(PriceArraysTouchIndex, AgreesWithPlainScanOnRandomSeries) {
    std::mt19937_64 rng(20240304);
    // Sizes around block and level boundaries of the index.
    for (const std::size_t size : {1u, 2u, 15u, 16u, 17u, 255u, 256u, 257u, 4095u, 4097u, 70001u}) {
        const auto series = test::random_walk_series(rng, size, 2000.0, 1.0);
        const auto arrays = build_price_arrays(series);
        const double min_low = *std::min_element(arrays.lows.begin(), arrays.lows.end());
        const double max_high = *std::max_element(arrays.highs.begin(), arrays.highs.end());
        // Positions run up to two past the size and are drawn independently, so queries also start
        // beyond the series or have from after end.
        std::uniform_int_distribution<std::size_t> pos(0, size + 2);
        // One point beyond both extremes, so that some levels are never touched and others are
        // touched by each candle.
        std::uniform_real_distribution<double> level(min_low - 1.0, max_high + 1.0);
        for (int q = 0; q < 3000; ++q) {
            std::size_t from = pos(rng);
            std::size_t end = pos(rng);
            if (q % 3 == 0) {
                end = size; // whole rest of the series, the common case
            }
            const double price = level(rng);
            ASSERT_EQ(arrays.first_high_at_least(from, end, price),
                      scan_high(arrays, from, end, price))
                << "size " << size << " from " << from << " end " << end << " price " << price;
            ASSERT_EQ(arrays.first_low_at_most(from, end, price),
                      scan_low(arrays, from, end, price))
                << "size " << size << " from " << from << " end " << end << " price " << price;
            // An empty range has no high or low, and dereferencing max_element of one would be
            // undefined, so range is asked only about real candles.
            if (from < std::min(end, size)) {
                const auto first = arrays.highs.begin() + static_cast<std::ptrdiff_t>(from);
                const auto last =
                    arrays.highs.begin() + static_cast<std::ptrdiff_t>(std::min(end, size));
                const auto low_first = arrays.lows.begin() + (first - arrays.highs.begin());
                const auto low_last = arrays.lows.begin() + (last - arrays.highs.begin());
                const PriceRange got = arrays.range(from, end);
                ASSERT_EQ(got.high, *std::max_element(first, last))
                    << "size " << size << " from " << from << " end " << end;
                ASSERT_EQ(got.low, *std::min_element(low_first, low_last))
                    << "size " << size << " from " << from << " end " << end;
            }
        }
    }
}

TEST(PriceArraysTouchIndex, NanPriceDoesNotHideLaterCandles) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<test::Bar> bars = test::flat_bars(40, 2000.0);
    // NaN fails each comparison, so a running maximum that starts from it with std::max stays NaN.
    // Placed first, it would spoil a summary built that way and hide the touch at candle 33.
    bars[0] = {nan, nan, nan, nan};
    bars[33] = {2000.0, 2010.0, 1990.0, 2000.0};
    const auto series = make_series(bars);
    const auto arrays = build_price_arrays(series);
    EXPECT_EQ(arrays.first_high_at_least(0, 40, 2005.0), std::optional<std::size_t>(33));
    EXPECT_EQ(arrays.first_low_at_most(0, 40, 1995.0), std::optional<std::size_t>(33));
}

TEST(PriceArraysTouchIndex, IndexIsSmallAgainstTheSeries) {
    std::mt19937_64 rng(7);
    const auto series = test::random_walk_series(rng, 100000, 2000.0);
    const auto arrays = build_price_arrays(series);
    // With an 8-byte timestamp a candle takes 48 bytes, so 100000 candles take 4.8 million and the
    // index must stay under 240000, a twentieth.
    const std::size_t series_bytes = series.size() * (sizeof(Timestamp) + 5 * sizeof(double));
    EXPECT_LT(arrays.index_bytes() * 20, series_bytes);
}

TEST(PriceArraysCandleSecs, EstimatesTheMedianSpacing) {
    using std::chrono::seconds;
    struct Case {
        const char* name;
        std::vector<int> offsets_secs;
        double expected;
    };
    std::vector<int> minutes_with_weekend;
    for (int i = 0; i < 30; ++i) {
        // Of the 29 gaps 28 are 60 seconds and one is two days longer; a mean would be pulled far
        // up, the median stays at 60.
        minutes_with_weekend.push_back(i * 60 + (i >= 20 ? 2 * 86400 : 0));
    }
    std::vector<int> even_count; // 12 gaps: six of 10 s, six of 20 s
    for (int i = 0, t = 0; i < 13; ++i) {
        even_count.push_back(t);
        // The gaps sort into six of 10 and six of 20, so the middle pair averages to 15.
        t += i < 6 ? 10 : 20;
    }
    std::vector<int> long_head(5000); // the estimate reads only the first 2000 times
    for (int i = 0; i < 5000; ++i) {
        // Over the whole list 60-second gaps outnumber the 5-second ones, about 3000 to 2000, so
        // an estimate that read everything would return 60 and not 5.
        long_head[static_cast<std::size_t>(i)] = i < 2000 ? i * 5 : 10000 + (i - 2000) * 60;
    }
    // The first two cases pin the threshold: ten times are too few and give the 60-second default,
    // eleven are enough to measure.
    const Case cases[] = {
        {"ten 5-second candles use the default", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45}, 60.0},
        {"eleven 5-second candles", {0, 5, 10, 15, 20, 25, 30, 35, 40, 45, 50}, 5.0},
        {"weekend gap does not move 1-minute", minutes_with_weekend, 60.0},
        {"even count takes the mean of the middle", even_count, 15.0},
        {"only the first 2000 candles", long_head, 5.0},
    };
    for (const auto& c : cases) {
        std::vector<Timestamp> times;
        for (const int s : c.offsets_secs) {
            times.push_back(T0 + seconds(s));
        }
        EXPECT_DOUBLE_EQ(estimate_candle_secs(times), c.expected) << c.name;
    }
}

TEST(PriceArraysTimeBuckets, AgreeWithBisection) {
    std::mt19937_64 rng(11);
    for (const std::size_t size : {1u, 2u, 9u, 300u, 20000u}) {
        for (const bool gaps : {false, true}) {
            const auto series = test::random_walk_series(rng, size, 2000.0, 0.5, gaps);
            const auto arrays = build_price_arrays(series);
            const auto& t = series.time();
            // In microseconds: probes reach two minutes before the first candle and two minutes
            // after the last, where the expected answers are 0 and the series size.
            std::uniform_int_distribution<std::int64_t> offset(
                -120'000'000, (t.back() - t.front()).count() + 120'000'000);
            for (int q = 0; q < 2000; ++q) {
                // Every third probe lands on a candle's exact start.
                Timestamp probe = t.front() + std::chrono::microseconds(offset(rng));
                if (q % 3 == 0) {
                    probe = t[static_cast<std::size_t>(q) % t.size()];
                }
                const auto expected = static_cast<std::size_t>(
                    std::lower_bound(t.begin(), t.end(), probe) - t.begin());
                ASSERT_EQ(arrays.first_at_or_after(probe), expected) << "size " << size;
            }
        }
    }
    // Few candles over a long time: the buckets are widened, not multiplied, and a spacing of
    // ten thousand years does not overflow the bucket width.
    for (const auto spacing : {std::chrono::hours(24 * 3650), std::chrono::hours(24 * 3652425)}) {
        // Twelve candles 10000 years apart span 110000 years, which still fits a signed 64-bit
        // count of microseconds, while arithmetic that multiplies such a span further could
        // overflow.
        const auto sparse = make_series(test::flat_bars(12, 2000.0), T0, spacing);
        const auto arrays = build_price_arrays(sparse);
        EXPECT_LE(arrays.bucket_first.size(), 2u);
        // One second before candle 5 and exactly on it must give the same index, since the search
        // takes the first candle at or after the time.
        EXPECT_EQ(arrays.first_at_or_after(T0 + spacing * 5 - std::chrono::seconds(1)), 5u);
        EXPECT_EQ(arrays.first_at_or_after(T0 + spacing * 5), 5u);
    }
}

} // namespace
} // namespace orvex::engine
