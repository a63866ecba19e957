#include "pricedata/candle_columns.h"

#include <gtest/gtest.h>

namespace orvex::pricedata::detail {
namespace {

engine::Timestamp at(int minute) { return engine::Timestamp{std::chrono::minutes{minute}}; }

// Row i holds i + 0.1 .. i + 0.5 in its price columns, so each row can be told apart.
Columns rows_at(const std::vector<int>& minutes) {
    Columns c;
    for (std::size_t i = 0; i < minutes.size(); ++i) {
        const double v = static_cast<double>(i);
        c.time.push_back(at(minutes[i]));
        c.open.push_back(v + 0.1);
        c.high.push_back(v + 0.2);
        c.low.push_back(v + 0.3);
        c.close.push_back(v + 0.4);
        c.volume.push_back(v + 0.5);
    }
    return c;
}

TEST(SortedByTime, RowsMoveWholeAndTheFirstOfEqualTimesStays) {
    const Columns sorted = sorted_by_time(rows_at({5, 3, 5, 1, 3, 5}));
    // rows 3, 1, 0 in that order; rows 4, 2 and 5 repeat earlier times
    const Columns want = select_rows(rows_at({5, 3, 5, 1, 3, 5}), {3, 1, 0});
    EXPECT_EQ(sorted.time, (std::vector{at(1), at(3), at(5)}));
    EXPECT_EQ(sorted.open, want.open);
    EXPECT_EQ(sorted.high, want.high);
    EXPECT_EQ(sorted.low, want.low);
    EXPECT_EQ(sorted.close, (std::vector{3.4, 1.4, 0.4}));
    EXPECT_EQ(sorted.volume, want.volume);

    // an ordered series passes unchanged; a repeated time in it is still dropped
    EXPECT_EQ(sorted_by_time(rows_at({1, 2, 3})).close, (std::vector{0.4, 1.4, 2.4}));
    EXPECT_EQ(sorted_by_time(rows_at({1, 2, 2})).close, (std::vector{0.4, 1.4}));
    EXPECT_TRUE(sorted_by_time({}).time.empty());
}

} // namespace
} // namespace orvex::pricedata::detail
