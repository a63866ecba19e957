/*
 * Checks how the live feed turns raw ticks into time buckets, candles and tick tables, and how it
 * reports errors. Most feed tests load ticks into an in-process fake chart service, point the feed
 * at it through the options, and pull tables until a null pointer marks the end. The tables are
 * cumulative, so some tests compare the whole sequence of states and others just the last one. The
 * bucket function is also tested directly, since its result becomes the key of a time-based
 * candle.
 */
#include "feed/fake_chart_service.h"

#include "pricedata/feed/feed_constants.h"
#include "pricedata/feed/instruments.h"
#include "pricedata/feed/live_feed.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvex::pricedata::feed {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using orvex::testing::FakeChartService;

Timestamp utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int us = 0) {
    return Timestamp(sys_days(year{y} / mo / d)) + hours(h) + minutes(mi) + seconds(s) +
           microseconds(us);
}

// The cast drops anything below a millisecond. The ticks in these tests lie on whole seconds, so a
// key read back from the feed can equal the original time exactly.
std::int64_t ms_of(Timestamp t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

TEST(ResampleToNearest, GivesStartOfBucket) {
    struct Case {
        Timestamp t;
        std::string_view unit;
        int n;
        Timestamp expected;
    };
    // Each unit is cut down by its own remainder. At 10:07:43.512 with 30 seconds, 43 mod 30 is
    // 13, which leaves 10:07:30; at hour 10 with 4 hours, 10 mod 4 is 2, which leaves 08:00.
    // Months count from January as zero, so December with 6 gives 11 mod 6 = 5 and goes back to
    // July. A tick keeps its time, down to the microsecond.
    const Case cases[] = {
        {utc(2024, 3, 5, 10, 7, 43, 512000), TIME_UNIT_SEC, 1, utc(2024, 3, 5, 10, 7, 43)},
        {utc(2024, 3, 5, 10, 7, 43, 512000), TIME_UNIT_SEC, 30, utc(2024, 3, 5, 10, 7, 30)},
        {utc(2024, 3, 5, 10, 7, 43, 512000), TIME_UNIT_MIN, 5, utc(2024, 3, 5, 10, 5)},
        {utc(2024, 3, 5, 10, 7, 43), TIME_UNIT_MIN, 1, utc(2024, 3, 5, 10, 7)},
        {utc(2024, 3, 5, 10, 7, 43), TIME_UNIT_HOUR, 4, utc(2024, 3, 5, 8)},
        {utc(2024, 3, 5, 10, 7, 43), TIME_UNIT_DAY, 1, utc(2024, 3, 5)},
        // Day of the month mod 2: the 1st falls into the previous month's last day.
        {utc(2024, 3, 1, 10), TIME_UNIT_DAY, 2, utc(2024, 2, 29)},
        {utc(2024, 3, 2, 10), TIME_UNIT_DAY, 2, utc(2024, 3, 2)},
        // Weeks start on Sunday: 2024-03-03 is a Sunday, 2024-03-09 a Saturday.
        {utc(2024, 3, 3, 12), TIME_UNIT_WEEK, 1, utc(2024, 3, 3)},
        {utc(2024, 3, 4, 12), TIME_UNIT_WEEK, 1, utc(2024, 3, 3)},
        {utc(2024, 3, 9, 23, 59), TIME_UNIT_WEEK, 1, utc(2024, 3, 3)},
        {utc(2024, 3, 3, 12), TIME_UNIT_WEEK, 2, utc(2024, 2, 25)},
        {utc(2024, 3, 5, 10, 7, 43, 1), TIME_UNIT_TICK, 1, utc(2024, 3, 5, 10, 7, 43, 1)},
        {utc(2024, 3, 5, 10), TIME_UNIT_MONTH, 1, utc(2024, 3, 1)},
        {utc(2024, 3, 5, 10), TIME_UNIT_MONTH, 3, utc(2024, 1, 1)},
        {utc(2024, 12, 31, 23), TIME_UNIT_MONTH, 6, utc(2024, 7, 1)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_resample_to_nearest(c.t, c.unit, c.n), c.expected)
            << c.unit << " " << c.n << " " << ms_of(c.t);
    }
    // Caught by hand because the message is checked as well as the type.
    try {
        _resample_to_nearest(utc(2024, 3, 5), "YEAR", 1);
        FAIL() << "no error";
    } catch (const FeedError& e) {
        EXPECT_STREQ(e.what(), "resampling not implemented for YEAR");
    }
}

// The short retry wait keeps a test with failing requests from spending its time waiting.
FeedOptions local(const FakeChartService& service) {
    FeedOptions options;
    options.service_url = service.url();
    options.retry_wait = 1ms;
    return options;
}

using Snapshot = std::map<Timestamp, std::vector<double>>;

// Every table the live feed delivers, copied as it was at that moment.
std::vector<Snapshot> drain(LiveFeed feed) {
    std::vector<Snapshot> out;
    // A null pointer ends the feed, while an empty table is a real result and is kept. An
    // exception from the feed passes through to the calling test.
    while (const LiveTable* table = feed.next()) {
        out.push_back(table->rows);
    }
    return out;
}

TEST(LiveFetch, FiveMinuteCandlesFromBidTicks) {
    FakeChartService service;
    // time, bid, ask, bid volume, ask volume (volumes as sent, a million times too large)
    service.set_rows({
        {ms_of(utc(2024, 3, 5, 10, 1, 10)), {2000.0, 2000.5, 1000000, 9000000}},
        {ms_of(utc(2024, 3, 5, 10, 3, 0)), {1999.0, 1999.5, 2500000, 9000000}},
        {ms_of(utc(2024, 3, 5, 10, 5, 2)), {2001.0, 2001.5, 500000, 9000000}},
    });
    const auto tables = drain(live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 5, TIME_UNIT_MIN,
                                         OFFER_SIDE_BID, utc(2024, 3, 5, 10), utc(2024, 3, 5, 11),
                                         7, 30000, false, local(service)));
    const auto t1000 = utc(2024, 3, 5, 10);
    const auto t1005 = utc(2024, 3, 5, 10, 5);
    // Values are open, high, low, close, volume. The second tick lowers low and close to 1999.0
    // and adds 2.5 to the volume of 1.0, while open and high stay at 2000.0. The ask volume of
    // 9000000 would show up as 9.0 per tick if the wrong side were read.
    const std::vector<double> first{2000.0, 2000.0, 2000.0, 2000.0, 1.0};
    const std::vector<double> second{2000.0, 2000.0, 1999.0, 1999.0, 3.5};
    // Five states come from three ticks: the empty start, one for each tick, and one more when the
    // third tick opens the 10:05 bucket.
    const std::vector<Snapshot> expected = {
        {},
        {{t1000, first}},
        {{t1000, second}},
        {{t1000, second}}, // the bucket changes: the finished candle is written again
        {{t1000, second}, {t1005, {2001.0, 2001.0, 2001.0, 2001.0, 0.5}}},
    };
    EXPECT_EQ(tables, expected);
}

TEST(LiveFetch, AskSideTakesAskPriceAndVolume) {
    FakeChartService service;
    service.set_rows({
        {ms_of(utc(2024, 3, 5, 10, 0, 1)), {2000.0, 2000.5, 1000000, 2000000}},
        {ms_of(utc(2024, 3, 5, 10, 0, 2)), {2002.0, 2002.5, 1000000, 250000}},
    });
    const auto tables = drain(live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 1, TIME_UNIT_HOUR,
                                         OFFER_SIDE_ASK, utc(2024, 3, 5, 10), utc(2024, 3, 5, 11),
                                         7, 30000, false, local(service)));
    // The empty table plus one for each tick, as both fall in the same hour. This must stop the
    // test on failure, because back() on an empty vector is undefined. The volume below is 2.0 +
    // 0.25 = 2.25.
    ASSERT_EQ(tables.size(), 3u);
    EXPECT_EQ(tables.back(),
              (Snapshot{{utc(2024, 3, 5, 10), {2000.5, 2002.5, 2000.5, 2002.5, 2.25}}}));
}

// Rows are keyed by time, so a later tick with the same time replaces the earlier one. Single
// ticks carry both sides whichever offer side is asked for.
TEST(LiveFetch, SingleTicksWithSameTimeLeaveOneRowWithTheSecond) {
    FakeChartService service;
    const auto t = ms_of(utc(2024, 3, 5, 10, 0, 1));
    service.set_rows({
        {t, {2000.0, 2000.5, 1000000, 2000000}},
        {t, {2001.0, 2001.5, 3000000, 4000000}},
    });
    LiveFeed feed =
        live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 1, TIME_UNIT_TICK, OFFER_SIDE_BID,
                   utc(2024, 3, 5, 10), utc(2024, 3, 5, 11), 7, 30000, false, local(service));
    const LiveTable* table = nullptr;
    // Keeps the last table past the call that returned null, so the feed stays alive in a local
    // variable while its columns and rows are read.
    for (const LiveTable* next = feed.next(); next; next = feed.next()) {
        table = next;
    }
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->columns,
              (std::vector<std::string>{"bidPrice", "askPrice", "bidVolume", "askVolume"}));
    EXPECT_EQ(table->rows, (Snapshot{{utc(2024, 3, 5, 10, 0, 1), {2001.0, 2001.5, 3.0, 4.0}}}));
}

// Five ticks in groups of two give groups of 2, 2 and 1, and the unfinished last group is still
// delivered. Buckets here depend on the count alone, so the keys are seconds 0, 2 and 4, and each
// tick adds 1.0 to the volume.
TEST(LiveFetch, CandlesOfTicksGroupByCountKeyedByFirstTick) {
    FakeChartService service;
    std::vector<FakeChartService::Row> ticks;
    for (int i = 0; i < 5; ++i) {
        ticks.push_back({ms_of(utc(2024, 3, 5, 10, 0, i)), {2000.0 + i, 2000.5 + i, 1000000, 0}});
    }
    service.set_rows(ticks);
    const auto tables = drain(live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 2, TIME_UNIT_TICK,
                                         OFFER_SIDE_BID, utc(2024, 3, 5, 10), utc(2024, 3, 5, 11),
                                         7, 30000, false, local(service)));
    EXPECT_EQ(tables.back(), (Snapshot{
                                 {utc(2024, 3, 5, 10, 0, 0), {2000, 2001, 2000, 2001, 2}},
                                 {utc(2024, 3, 5, 10, 0, 2), {2002, 2003, 2002, 2003, 2}},
                                 {utc(2024, 3, 5, 10, 0, 4), {2004, 2004, 2004, 2004, 1}},
                             }));
}

TEST(LiveFetch, InvalidSizeOrUnitFailsBeforeAnyRequest) {
    FakeChartService service;
    // The error must come from the call itself, not from the first next().
    EXPECT_THROW(live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 0, TIME_UNIT_MIN, OFFER_SIDE_BID,
                            utc(2024, 3, 5), std::nullopt, 7, 30000, false, local(service)),
                 FeedError);
    try {
        live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 1, "FORTNIGHT", OFFER_SIDE_BID, utc(2024, 3, 5),
                   std::nullopt, 7, 30000, false, local(service));
        FAIL() << "no error";
    } catch (const FeedError& e) {
        EXPECT_STREQ(e.what(), "resampling not implemented for FORTNIGHT");
    }
    // Nothing is fetched before the consumer asks, either.
    LiveFeed feed = live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 1, TIME_UNIT_MIN, OFFER_SIDE_BID,
                               utc(2024, 3, 5), std::nullopt, 7, 30000, false, local(service));
    // Covers all three calls above, since they share this service.
    EXPECT_TRUE(service.requests().empty());
}

TEST(LiveFetch, StreamFailureReachesTheConsumer) {
    FakeChartService service;
    service.fail_next(100, "<html>down</html>");
    LiveFeed feed = live_fetch(INSTRUMENT_FX_METALS_XAU_USD, 1, TIME_UNIT_MIN, OFFER_SIDE_BID,
                               utc(2024, 3, 5), utc(2024, 3, 6), 1, 30000, false, local(service));
    ASSERT_NE(feed.next(), nullptr); // the empty table comes first
    // The failure must surface as an exception; a null here would look like a normal end of data.
    EXPECT_THROW(feed.next(), FeedError);
}

} // namespace
} // namespace orvex::pricedata::feed
