/*
 * Checks how candle times are weighed against a wanted period: market_time counts trading hours,
 * price_holes names long gaps between candles, and uncovered reports what a file's candles leave
 * out. Each test walks a table of named cases and compares whole spans, so their exact ends matter
 * as well as their number. The dates are real calendar days whose weekdays decide the expected
 * values.
 */
#include "pricedata/coverage.h"

#include <gtest/gtest.h>

namespace orvex::pricedata {
namespace {

using namespace std::chrono;
using engine::Timestamp;

Timestamp utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
    return Timestamp(sys_days(year{y} / mo / d)) + hours(h) + minutes(mi);
}

// One candle an hour from first to last, both included.
std::vector<Timestamp> hourly(Timestamp first, Timestamp last) {
    std::vector<Timestamp> times;
    for (auto t = first; t <= last; t += hours(1)) {
        times.push_back(t);
    }
    return times;
}

// Appends without sorting. Callers pass the earlier block first, so the times stay ascending and
// the jump between the blocks is the gap under test.
std::vector<Timestamp> join(std::vector<Timestamp> a, const std::vector<Timestamp>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(MarketTime, LeavesOutTheWeekendAndTheYearEndHoliday) {
    struct Case {
        const char* name;
        Timestamp start, end;
        hours expected;
    };
    // Friday 8 March trades 21 hours and Sunday one, from 23:00, hence 21 + 1. From Friday 29
    // December 20:00 to Tuesday 01:00 there is one hour each on Friday, Sunday and Tuesday,
    // because Monday 1 January counts nothing.
    const Case cases[] = {
        {"a Monday", utc(2024, 3, 4), utc(2024, 3, 5), hours(24)},
        {"Friday to Monday", utc(2024, 3, 8), utc(2024, 3, 11), hours(21 + 1)},
        {"Saturday to Sunday 23:00", utc(2024, 3, 9), utc(2024, 3, 10, 23), hours(0)},
        {"Christmas Day", utc(2023, 12, 25), utc(2023, 12, 26), hours(0)},
        {"New Year's Day", utc(2024, 1, 1), utc(2024, 1, 2), hours(0)},
        {"across the year's end", utc(2023, 12, 29, 20), utc(2024, 1, 2, 1), hours(1 + 1 + 1)},
        {"within one hour", utc(2024, 3, 6, 10), utc(2024, 3, 6, 11), hours(1)},
        {"empty", utc(2024, 3, 6, 10), utc(2024, 3, 6, 10), hours(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(market_time(c.start, c.end), c.expected) << c.name;
    }
}

TEST(PriceHoles, NameOnlyStretchesOfMoreThanThreeMarketDays) {
    const TimeSpan march{utc(2024, 3, 4), utc(2024, 4, 5)};
    struct Case {
        const char* name;
        std::vector<Timestamp> times;
        TimeSpan period;
        std::vector<TimeSpan> expected;
    };
    // Gaps are measured in market hours against three days, 72 hours. The Christmas gap has 1 + 1
    // + 24 + 24 = 50 and would have 74 if 25 December counted. Monday 20:00 to Friday 00:00 in
    // March has 4 + 72 = 76, so it is named. A hole runs from the last candle before it to the
    // first one after it, or to the edge of the period.
    const Case cases[] = {
        {"weekends only", hourly(utc(2024, 3, 4), utc(2024, 4, 5)), march, {}},
        // Trading stops on Thursday evening and starts again on Sunday evening.
        {"Good Friday",
         join(hourly(utc(2024, 3, 4), utc(2024, 3, 28, 20)),
              hourly(utc(2024, 3, 31, 23), utc(2024, 4, 5))),
         march,
         {}},
        {"two weeks missing",
         join(hourly(utc(2024, 3, 4), utc(2024, 3, 4, 23)),
              hourly(utc(2024, 3, 18), utc(2024, 4, 5))),
         march,
         {{utc(2024, 3, 4, 23), utc(2024, 3, 18)}}},
        {"missing at both ends",
         hourly(utc(2024, 3, 11), utc(2024, 3, 26)),
         march,
         {{utc(2024, 3, 4), utc(2024, 3, 11)}, {utc(2024, 3, 26), utc(2024, 4, 5)}}},
        // Three market days and a bit, but one of the days is Christmas.
        {"Christmas",
         join(hourly(utc(2023, 12, 18), utc(2023, 12, 22, 20)),
              hourly(utc(2023, 12, 28), utc(2023, 12, 29))),
         {utc(2023, 12, 18), utc(2023, 12, 29)},
         {}},
        {"three market days and a bit, no holiday",
         join(hourly(utc(2024, 3, 4), utc(2024, 3, 4, 20)),
              hourly(utc(2024, 3, 8), utc(2024, 3, 8, 1))),
         {utc(2024, 3, 4), utc(2024, 3, 8, 1)},
         {{utc(2024, 3, 4, 20), utc(2024, 3, 8)}}},
        {"no candle", {}, march, {march}},
        {"candles outside the period only",
         hourly(utc(2024, 2, 1), utc(2024, 2, 2)),
         {utc(2024, 3, 9), utc(2024, 3, 11)},
         {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(price_holes(c.times, c.period), c.expected) << c.name;
    }
}

TEST(Uncovered, EdgesCountAnyMarketTimeTheMiddleOnlyHoles) {
    // Minute candles of Monday 4 and Tuesday 5 March, and of Monday 18 March.
    const std::vector<Timestamp> file = {utc(2024, 3, 4), utc(2024, 3, 5, 23, 59), utc(2024, 3, 18),
                                         utc(2024, 3, 18, 23, 59)};
    // The last microsecond of 5 March, which the 23:59 candle must still cover.
    const Timestamp mar5_end = utc(2024, 3, 6) - microseconds(1);
    struct Case {
        const char* name;
        TimeSpan period;
        std::vector<TimeSpan> expected;
    };
    // Sunday 3 March lacks a single market hour, yet it is reported from midnight because it lies
    // at an edge. Missing time after 5 March starts at 6 March 00:00, not at the 23:59 candle,
    // where price_holes would start it.
    const Case cases[] = {
        {"covered", {utc(2024, 3, 4), mar5_end}, {}},
        {"from the Friday before",
         {utc(2024, 3, 1), mar5_end},
         {{utc(2024, 3, 1), utc(2024, 3, 4)}}},
        {"from Sunday: its evening trades",
         {utc(2024, 3, 3), mar5_end},
         {{utc(2024, 3, 3), utc(2024, 3, 4)}}},
        {"to the Friday after",
         {utc(2024, 3, 4), utc(2024, 3, 9) - microseconds(1)},
         {{utc(2024, 3, 6), utc(2024, 3, 9) - microseconds(1)}}},
        {"over the hole between the two downloads",
         {utc(2024, 3, 4), utc(2024, 3, 19)},
         {{utc(2024, 3, 6), utc(2024, 3, 18)}}},
        {"a Saturday and Sunday before 23:00", {utc(2024, 3, 9), utc(2024, 3, 10, 23)}, {}},
        {"no candle of the file",
         {utc(2024, 4, 1), utc(2024, 4, 2)},
         {{utc(2024, 4, 1), utc(2024, 4, 2)}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(uncovered(file, c.period), c.expected) << c.name;
    }
}

} // namespace
} // namespace orvex::pricedata
