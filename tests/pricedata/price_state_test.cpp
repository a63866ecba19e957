#include "test_support.h"

#include "engine/series_builder.h"
#include "pricedata/cache_csv.h"
#include "pricedata/price_state.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvex::pricedata {
namespace {

using engine::CandleSeries;
using engine::PriceArrays;
using engine::test::make_series;

// Compares addresses, not prices: arrays over an equal copy of the columns in other storage would
// fail.
bool views_of(const PriceArrays& a, const CandleSeries& s) {
    return a.times.data() == s.time().data() && a.highs.data() == s.high().data() &&
           a.lows.data() == s.low().data() && a.closes.data() == s.close().data() &&
           a.closes.size() == s.size();
}

TEST(PriceStateArrays, BuiltOncePerSeriesAndNeverAcrossSeries) {
    PriceState state;
    const auto first = make_series(engine::test::flat_bars(3, 2000.0));
    const auto cached = state.arrays(first);
    EXPECT_EQ(cached, state.arrays(first));
    EXPECT_TRUE(views_of(*cached, first));

    // Series built one after another, possibly in the same storage, each get their own arrays.
    for (double price : {2100.0, 2200.0, 2300.0}) {
        // Destroyed at the end of each round, so the next series may land at the same address. A
        // cache that knew a series by address alone would return the previous arrays, which the
        // price check would expose.
        const auto other = make_series(engine::test::flat_bars(3, price));
        EXPECT_TRUE(views_of(*state.arrays(other), other));
        EXPECT_EQ(state.arrays(other)->closes[0], price);
    }
}

TEST(PriceStateArrays, CopyOutlivingTheOriginalKeepsValidArrays) {
    PriceState state;
    std::optional<CandleSeries> original = make_series(engine::test::flat_bars(40, 2000.0));
    const CandleSeries copy = *original;
    // A series has no move: "moving" it copies and leaves the original whole.
    const CandleSeries moved_from_copy = std::move(*original); // NOLINT(performance-move-const-arg)
    const auto arrays = state.arrays(*original);
    original.reset();
    EXPECT_EQ(state.arrays(copy), arrays);
    EXPECT_TRUE(views_of(*arrays, copy));
    EXPECT_EQ(moved_from_copy.size(), 40u);
    EXPECT_EQ(arrays->first_high_at_least(0, 40, 2000.0), std::optional<std::size_t>(0));
}

// The arrays of a series keep its columns alive after a new load replaced it everywhere else.
TEST(PriceStateArrays, ANewLoadLeavesNoViewsIntoFreedColumns) {
    testing::TempDir dir;
    const auto row = [](const char* time, const char* close) {
        return std::string(CACHE_CSV_HEADER) + "\n" + time + ",2650,2651,2649," + close + ",1\n";
    };
    const auto file = dir.write("xauusd_m1.csv", row("2024-01-02 10:00:00", "2650.5"));
    PriceState state;
    auto first = state.load(file, {}, {});
    const auto first_arrays = state.arrays(*first.data);

    const auto other = dir.write("other.csv", row("2024-01-03 10:00:00", "2700.25"));
    const auto second = state.load(other, {}, {});
    // The state has moved on to the second load and this drops the test's own reference, so from
    // here the arrays alone must keep the first columns alive.
    first.data.reset();
    EXPECT_EQ(first_arrays->closes[0], 2650.5);
    EXPECT_EQ(first_arrays->times.size(), 1u);
    const auto second_arrays = state.arrays(*second.data);
    EXPECT_NE(second_arrays, first_arrays);
    EXPECT_TRUE(views_of(*second_arrays, *second.data));
    EXPECT_EQ(second_arrays->closes[0], 2700.25);
}

// A prefetch is taken only by the load it was made for: the same candles and the same error as
// a load of its own, and never in place of a load with other arguments.
TEST(PriceStatePrefetch, TakenOnlyByTheSameLoad) {
    testing::TempDir dir;
    const auto file =
        dir.write("xauusd_m1.csv", std::string(CACHE_CSV_HEADER) +
                                       "\n2024-01-02 10:00:00,2650,2651,2649,2650.5,1"
                                       "\n2024-01-03 10:00:00,2700,2701,2699,2700.5,1\n");
    const std::chrono::year_month_day jan2{std::chrono::year{2024}, std::chrono::January,
                                           std::chrono::day{2}};
    PriceState state;
    state.prefetch(file, {}, {});
    EXPECT_FALSE(state.holds(_get_fingerprint(file, {}, {}, 0.0)));
    const auto whole = state.load(file, {}, {});
    EXPECT_EQ(whole.data->size(), 2u);
    EXPECT_EQ(whole.files, std::vector<std::string>{"xauusd_m1.csv"});

    PriceState other;
    other.prefetch(file, {}, {});
    EXPECT_EQ(other.load(file, {}, jan2).data->size(), 1u);

    const auto bad = dir.path() / "missing.csv";
    PriceState failing;
    failing.prefetch(bad, {}, {});
    std::string fetched_error, own_error;
    try {
        failing.load(bad, {}, {});
    } catch (const std::exception& e) {
        fetched_error = e.what();
    }
    try {
        PriceState().load(bad, {}, {});
    } catch (const std::exception& e) {
        own_error = e.what();
    }
    EXPECT_FALSE(own_error.empty());
    EXPECT_EQ(fetched_error, own_error);
}

} // namespace
} // namespace orvex::pricedata
