/*
 * Feeds hand-written candle series through the signal evaluation and compares entry, outcome, hit
 * candle and points with figures worked out from the bars. Most cases call backtest_signal, which
 * takes the target number as text and gives an empty result when there is no trade. The others
 * call evaluate_signal, which takes the number as an integer and returns either a TradeResult or
 * the NotEvaluable reason. Bars are written open, high, low, close, and most levels sit around a
 * market of 2350 with the stop at 2340 and the target at 2360. The rounding, target-number and
 * time helpers underneath are tested first, on their own.
 */
#include "engine/backtest_signal.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvex::engine {
namespace {

using namespace detail;
using std::chrono::days;
using std::chrono::minutes;
using std::chrono::seconds;
using std::chrono::year;
using std::chrono::year_month_day;
using test::at_minute;
using test::Bar;
using test::flat_bars;
using test::make_series;

// An empty entry makes the evaluation take its price from a candle instead of from the message.
// Targets keep the order given here, so a test can pass them unsorted. The two trailing flags stay
// false; with_market and with_limit turn one on.
signal::Signal buy(std::optional<double> entry, std::vector<double> tps, double sl) {
    return {signal::Direction::Buy, entry, std::move(tps), sl, false, false};
}

signal::Signal sell(std::optional<double> entry, std::vector<double> tps, double sl) {
    return {signal::Direction::Sell, entry, std::move(tps), sl, false, false};
}

// Takes the signal by value and returns the changed copy, so it can wrap a buy() or sell() call
// directly inside an argument list or a case table.
signal::Signal with_market(signal::Signal s) {
    s.is_market = true;
    return s;
}

signal::Signal with_limit(signal::Signal s) {
    s.is_limit = true;
    return s;
}

// Touches no level used in these tests except one at exactly 2350, so it can pad a series without
// deciding a trade.
const Bar FLAT{2350.0, 2350.0, 2350.0, 2350.0};
// The high of 2361 passes a target of 2360 while the low of 2349 stays clear of a stop at 2340, so
// a BUY can only win here.
const Bar UP_TO_2361{2350.0, 2361.0, 2349.0, 2355.0};
const Bar DOWN_TO_2339{2350.0, 2351.0, 2339.0, 2345.0};
// Reaches 2360 and 2340 in the same candle, so the bar alone cannot show which level came first.
const Bar BOTH_WAYS{2350.0, 2361.0, 2339.0, 2350.0};

TEST(RoundHalfEven, UsesTheExactBinaryValue) {
    struct Case {
        double value;
        int decimals;
        double expected;
    };
    const Case cases[] = {
        {2.675, 2, 2.67},    // stored just below the halfway point
        {0.125, 2, 0.12},    // exactly halfway: to the even digit
        {0.375, 2, 0.38},    // exactly halfway: to the even digit
        {-0.125, 2, -0.12},  //
        {-2.675, 2, -2.67},  //
        {1.0005, 3, 1.0},    // stored just below
        {0.0625, 3, 0.062},  // exactly halfway
        {0.1875, 3, 0.188},  // exactly halfway
        {1.23456, 3, 1.235}, //
        {1.428571, 2, 1.43}, //
        {2.5, 0, 2.0},       //
        {3.5, 0, 4.0},       //
        {-10.0, 3, -10.0},   //
    };
    for (const auto& c : cases) {
        // Exact comparison is intended: the result must be the same double as the decimal literal,
        // not merely close to it.
        EXPECT_EQ(round_half_even(c.value, c.decimals), c.expected)
            << c.value << " to " << c.decimals << " decimals";
    }
}

// The text holds a number counted from 1, and the result is an index counted from 0 plus a flag
// telling whether the last level was substituted. With three levels "3" gives (2, false) and "4"
// gives (2, true).
TEST(ResolveTpIndex, FallsBackToTheLastLevel) {
    const std::vector<double> three{2360.0, 2370.0, 2380.0};
    EXPECT_EQ(_resolve_tp_index(three, "1"), std::make_pair(0, false));
    EXPECT_EQ(_resolve_tp_index(three, "3"), std::make_pair(2, false));
    EXPECT_EQ(_resolve_tp_index(three, "4"), std::make_pair(2, true));
    EXPECT_EQ(_resolve_tp_index({2360.0}, "10"), std::make_pair(0, true));
    // "2a" makes sure the whole text has to be a number, as a parser that stops at the first bad
    // character would accept it as 2. Zero and negative numbers throw instead of falling back.
    for (const char* bad : {"0", "", "x", "2a", "-1"}) {
        EXPECT_THROW(_resolve_tp_index(three, bad), std::invalid_argument) << bad;
    }
}

TEST(NormalizeTime, TakesZonelessTimesAsUtcAndConvertsZonedOnes) {
    using std::chrono::local_time;
    using std::chrono::nanoseconds;
    const Timestamp utc = at_minute(0, 30);
    // Shows the same clock reading as utc but carries no zone, so it must come back unchanged when
    // no offset is passed.
    const local_time<std::chrono::microseconds> wall{utc.time_since_epoch()};
    EXPECT_EQ(_normalize_time(utc), utc);
    EXPECT_EQ(_normalize_time(wall), utc);
    // The offset is subtracted: a clock three hours ahead of UTC, read with an offset of three
    // hours, gives the original instant.
    EXPECT_EQ(_normalize_time(wall + std::chrono::hours(3), std::chrono::hours(3)), utc);
    // The extra 999 ns are cut off. Rounding to the nearest microsecond would land one microsecond
    // later and fail.
    EXPECT_EQ(_normalize_time(std::chrono::sys_time<nanoseconds>(utc.time_since_epoch()) +
                              nanoseconds(999)),
              utc);
}

TEST(BacktestSignal, ReferenceAndSignalCandles) {
    // Message an hour before the first candle: reference is the first close, and the first
    // candle is already part of the window.
    const auto early = make_series({{2350.0, 2361.0, 2349.0, 2350.5}, FLAT, FLAT});
    auto r = backtest_signal(early, at_minute(-60), buy(std::nullopt, {2360.0}, 2340.0), "1",
                             std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entry, 2350.5);
    EXPECT_EQ(r->result, Outcome::Win);
    EXPECT_EQ(r->hit_candle, at_minute(0));

    // Later than the last candle: nothing.
    EXPECT_FALSE(backtest_signal(early, at_minute(3), buy(std::nullopt, {2360.0}, 2340.0), "1",
                                 std::nullopt));

    // 30 s into minute 1: entry at minute 1's close; the stop touched in minute 0 is before the
    // window, the target touched in minute 1 is inside it.
    const auto mid = make_series({DOWN_TO_2339, {2350.0, 2361.0, 2349.0, 2351.0}, FLAT});
    r = backtest_signal(mid, at_minute(1, 30), buy(std::nullopt, {2360.0}, 2340.0), "1",
                        std::nullopt);
    // ASSERT ends the test here when there is no trade; the lines below dereference the optional
    // and need a value.
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entry, 2351.0);
    EXPECT_EQ(r->result, Outcome::Win);
    EXPECT_EQ(r->hit_candle, at_minute(1));
    // Target 2360 minus the entry at 2351, the close of the candle the message fell into.
    EXPECT_EQ(r->pnl_pts, 9.0);
}

TEST(BacktestSignal, MarketAndInCandleEntries) {
    // Posted 30 s into minute 0, so minute 1 is the signal candle.
    const auto series =
        make_series({FLAT, {2350.5, 2353.0, 2349.0, 2352.4}, {2352.0, 2361.0, 2351.0, 2360.0}});
    // The market flag overrides the quoted 2350. The entry is 2352.4, the close of minute 1, and
    // not 2350, which is also the close of the candle that was running when the message came.
    auto r = backtest_signal(series, at_minute(0, 30), with_market(buy(2350.0, {2360.0}, 2340.0)),
                             "1", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entry, 2352.4);
    EXPECT_EQ(r->hit_candle, at_minute(2));

    // The same message without the flag: 2350 lies inside the signal candle's range of 2349 to
    // 2353, so the quoted price itself is the entry. Target and stop are both 10 points away,
    // hence a ratio of 1.
    r = backtest_signal(series, at_minute(0, 30), buy(2350.0, {2360.0}, 2340.0), "1", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->entry, 2350.0);
    EXPECT_EQ(r->pnl_pts, 10.0);
    EXPECT_EQ(r->rr, 1.0);
}

TEST(BacktestSignal, LimitOrderWaitsUpTo480Minutes) {
    struct Case {
        int fill_minute;
        bool filled;
    };
    // 480 is the last minute that may still fill the order and 481 the first that may not; 5 is an
    // ordinary early fill.
    for (const auto& c : {Case{480, true}, Case{481, false}, Case{5, true}}) {
        // Market above the limit price until the fill candle, the target right after it.
        auto bars = std::vector<Bar>(490, Bar{2360.5, 2361.0, 2360.0, 2360.5});
        // The low of 2349 is the first price at or below the limit of 2350, as the bars before it
        // stay at 2360 or higher.
        bars[static_cast<std::size_t>(c.fill_minute)] = {2355.0, 2356.0, 2349.0, 2352.0};
        // With 490 bars even the fill at 481 leaves room for this index. The high of 2371 reaches
        // the target, so a missing result can only mean that the order was not filled.
        bars[static_cast<std::size_t>(c.fill_minute) + 1] = {2352.0, 2371.0, 2351.0, 2370.0};
        const auto r =
            backtest_signal(make_series(bars), at_minute(0),
                            with_limit(buy(2350.0, {2370.0}, 2340.0)), "1", std::nullopt);
        ASSERT_EQ(r.has_value(), c.filled) << "fill at minute " << c.fill_minute;
        if (r) {
            EXPECT_EQ(r->entry, 2350.0);
            EXPECT_EQ(r->hit_candle, at_minute(c.fill_minute + 1));
            // The window starts at the fill: the limit candle's low of 2349 is not a stop touch.
            EXPECT_EQ(r->result, Outcome::Win);
        }
    }
}

TEST(BacktestSignal, AveragePriceEntry) {
    struct Case {
        const char* name;
        Bar signal_candle;
        // Empty when the signal must be refused.
        std::optional<double> entry;
    };
    // BUY with entry 2350 (not in the signal candle), stop 2340, target 2360: d0 = 10.
    const Case cases[] = {
        {"keeps less than 15% of the stop distance", {2341.4, 2341.8, 2341.0, 2341.4}, {}},
        {"keeps more than 15% of the stop distance", {2341.6, 2342.0, 2341.2, 2341.6}, 2341.6},
        {"average on the stop", {2340.0, 2340.5, 2339.5, 2340.0}, {}},
        {"no target beyond the average", {2361.0, 2362.0, 2360.5, 2361.0}, {}},
        {"average above the entry", {2355.0, 2356.0, 2354.0, 2355.0}, 2355.0},
    };
    for (const auto& c : cases) {
        // The second bar reaches the target in each case, so an empty result comes from the entry
        // rule and not from a trade left open.
        const auto series = make_series({c.signal_candle, UP_TO_2361});
        const auto r =
            backtest_signal(series, at_minute(0), buy(2350.0, {2360.0}, 2340.0), "1", std::nullopt);
        ASSERT_EQ(r.has_value(), c.entry.has_value()) << c.name;
        if (r) {
            // The average is computed from several prices, so a tiny rounding difference is
            // allowed here, unlike in the exact checks elsewhere.
            EXPECT_NEAR(r->entry, *c.entry, 1e-9) << c.name;
        }
    }
}

TEST(BacktestSignal, TpListKeepsLevelsBeyondTheEntryAndFallsBack) {
    const auto series = make_series(
        {{2350.0, 2352.0, 2348.0, 2350.0}, UP_TO_2361, {2360.0, 2371.0, 2359.0, 2370.0}});
    // The target number is applied after the levels not beyond the entry are removed. 2345 lies
    // below 2350 and goes, which leaves two levels, so "3" falls back to the second. Counting in
    // the message's own list would also pick 2370, but without the fallback flag.
    const auto r = backtest_signal(
        series, at_minute(0), buy(2350.0, {2345.0, 2360.0, 2370.0}, 2340.0), "3", std::nullopt);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->tp_list, (std::vector<double>{2360.0, 2370.0}));
    EXPECT_EQ(r->tp_total, 2);
    EXPECT_EQ(r->tp_used, 2370.0);
    EXPECT_EQ(r->tp_num, 2);
    EXPECT_TRUE(r->used_fallback);
    EXPECT_EQ(r->rr, 2.0);
    EXPECT_EQ(r->hit_candle, at_minute(2));
    EXPECT_EQ(r->pnl_pts, 20.0);
    EXPECT_EQ(r->indep_hits, (std::vector<bool>{true, true}));

    // A SELL's levels come nearest first as well, whatever order the message used.
    const auto down = make_series({FLAT, {2350.0, 2351.0, 2329.0, 2330.0}});
    // The entry is the close at 2350, the stop is 7 points away and the nearest target 10, so the
    // ratio is 10 / 7 = 1.428571, rounded to 1.43.
    const auto s = backtest_signal(down, at_minute(0), sell(std::nullopt, {2330.0, 2340.0}, 2357.0),
                                   "1", std::nullopt);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->tp_list, (std::vector<double>{2340.0, 2330.0}));
    EXPECT_EQ(s->tp_used, 2340.0);
    EXPECT_EQ(s->rr, 1.43);
    EXPECT_EQ(s->pnl_pts, 10.0);
}

TEST(BacktestSignal, RejectsSignalsThatCannotBeEvaluated) {
    using enum NotEvaluable;
    struct Case {
        const char* name;
        signal::Signal sig;
        NotEvaluable reason;
        int minute = 0; // of the message
    };
    // The reference price is 2350, so the 15% limit allows 1997.5 to 2702.5; 1990 and 2720 fall
    // just outside. The limit case shows that a fill needs the price to trade at the level: a BUY
    // limit at 2362 above the market stays unfilled because no high exceeds 2361. A stop or target
    // exactly at the entry counts as being on the wrong side.
    const Case cases[] = {
        {"only target more than 15% away", buy(std::nullopt, {2720.0}, 2340.0),
         StopOrTargetsImplausible},
        {"stop more than 15% away", buy(std::nullopt, {2360.0}, 1990.0), StopOrTargetsImplausible},
        {"entry more than 15% away", buy(1990.0, {2360.0}, 2340.0), EntryImplausible},
        {"no targets", buy(std::nullopt, {}, 2340.0), StopOrTargetsImplausible},
        {"after the last candle", buy(std::nullopt, {2360.0}, 2340.0), NoCandleAfterMessage, 3},
        {"limit price never reached", with_limit(buy(2362.0, {2370.0}, 2340.0)), LimitNotFilled},
        {"no target beyond the average price", buy(2345.0, {2350.0}, 2340.0), AveragePriceRefused},
        {"BUY stop above the entry", buy(std::nullopt, {2360.0}, 2355.0), StopWrongSide},
        {"BUY stop at the entry", buy(std::nullopt, {2360.0}, 2350.0), StopWrongSide},
        {"SELL stop below the entry", sell(std::nullopt, {2340.0}, 2345.0), StopWrongSide},
        {"no target beyond the entry", buy(std::nullopt, {2345.0, 2350.0}, 2340.0),
         NoTargetBeyondEntry},
        {"never touched", buy(std::nullopt, {2400.0}, 2300.0), StillOpen},
    };
    const auto series = make_series({FLAT, UP_TO_2361, DOWN_TO_2339});
    for (const auto& c : cases) {
        const Evaluation e = evaluate_signal(series, at_minute(c.minute), c.sig, 1, std::nullopt);
        // std::get throws on the wrong alternative, so the kind of result is settled before the
        // reason is read.
        ASSERT_TRUE(std::holds_alternative<NotEvaluable>(e)) << c.name;
        EXPECT_EQ(std::get<NotEvaluable>(e), c.reason) << c.name;
        EXPECT_FALSE(backtest_signal(series, at_minute(c.minute), c.sig, "1", std::nullopt))
            << c.name;
    }
    // A far target is dropped while a plausible one remains.
    const auto r = backtest_signal(series, at_minute(0),
                                   buy(std::nullopt, {2360.0, 2720.0}, 2340.0), "2", std::nullopt);
    ASSERT_TRUE(r);
    // The request for level 2 still gives a trade, since the choice falls back to the one level
    // left.
    EXPECT_EQ(r->tp_list, std::vector<double>{2360.0});
}

TEST(BacktestSignal, FirstTouchDecidesAndSameCandleIsAmbiguousOnCoarseCandles) {
    struct Case {
        const char* name;
        bool is_buy;
        std::vector<Bar> after; // candles after the reference candle at minute 0
        std::chrono::seconds spacing;
        std::string result;
        // Counted in candles from the reference candle at 0, so the first bar of after has index
        // 1.
        int hit_index;
        // For an ambiguous trade pnl is 0 while the other two hold what it would have made as a
        // win and as a loss. For a decided trade the side that did not happen is 0.
        double pnl, pnl_win, pnl_loss;
    };
    // Read from the SELL's side: the low of 2339 passes its target of 2340, and the high of 2351
    // stays under its stop at 2360.
    const Bar sell_up{2350.0, 2351.0, 2339.0, 2345.0};
    // Order of touch decides as long as the two levels fall in different candles. When one candle
    // holds both, 1-minute bars give AMBIGUOUS, while 10-second bars count the target as reached.
    const Case cases[] = {
        {"BUY target two candles before stop",
         true,
         {UP_TO_2361, FLAT, DOWN_TO_2339},
         seconds(60),
         "WIN",
         1,
         10.0,
         10.0,
         0.0},
        {"BUY stop one candle before target",
         true,
         {DOWN_TO_2339, UP_TO_2361},
         seconds(60),
         "LOSS",
         1,
         -10.0,
         0.0,
         -10.0},
        {"BUY same candle, 1-minute",
         true,
         {FLAT, BOTH_WAYS},
         seconds(60),
         "AMBIGUOUS",
         2,
         0.0,
         10.0,
         -10.0},
        {"BUY same candle, 10-second",
         true,
         {FLAT, BOTH_WAYS},
         seconds(10),
         "WIN",
         2,
         10.0,
         10.0,
         0.0},
        {"SELL target first", false, {sell_up, UP_TO_2361}, seconds(60), "WIN", 1, 10.0, 10.0, 0.0},
        {"SELL stop first",
         false,
         {UP_TO_2361, sell_up},
         seconds(60),
         "LOSS",
         1,
         -10.0,
         0.0,
         -10.0},
        {"SELL same candle, 1-minute",
         false,
         {BOTH_WAYS},
         seconds(60),
         "AMBIGUOUS",
         1,
         0.0,
         10.0,
         -10.0},
    };
    for (const auto& c : cases) {
        std::vector<Bar> bars{FLAT};
        bars.insert(bars.end(), c.after.begin(), c.after.end());
        bars.resize(12, FLAT); // enough candles for the length estimate
        const auto series = make_series(bars, test::T0, c.spacing);
        const auto sig =
            c.is_buy ? buy(std::nullopt, {2360.0}, 2340.0) : sell(std::nullopt, {2340.0}, 2360.0);
        const auto r = backtest_signal(series, test::T0, sig, "1", std::nullopt);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(to_text(r->result), c.result) << c.name;
        // The time is built from the spacing, so the 10-second case expects its hit 20 seconds
        // after T0, not two minutes.
        EXPECT_EQ(r->hit_candle, test::T0 + c.spacing * c.hit_index) << c.name;
        EXPECT_EQ(r->pnl_pts, c.pnl) << c.name;
        EXPECT_EQ(r->pnl_win_pts, c.pnl_win) << c.name;
        EXPECT_EQ(r->pnl_loss_pts, c.pnl_loss) << c.name;
        EXPECT_EQ(r->candle_secs, static_cast<double>(c.spacing.count())) << c.name;
    }
}

// Each level is followed on its own until the stop candle, that candle included, even after the
// trade has closed at its chosen target. In the second case the trade wins at minute 1, the stop
// is touched at minute 2 and 2371 is only reached at minute 3, so the second level stays false.
TEST(BacktestSignal, IndependentHitsCountLevelsUpToTheStopCandle) {
    struct Case {
        const char* name;
        std::vector<Bar> after;
        // Changes the outcome but not the hits: the first and third cases use the same bars, and
        // only the one aiming for the second level is still open when the stop is touched.
        const char* target;
        std::string result;
        std::vector<bool> hits;
    };
    const Bar to_2371_and_stop{2360.0, 2371.0, 2339.0, 2345.0};
    const Bar to_2371{2360.0, 2371.0, 2359.0, 2370.0};
    const Case cases[] = {
        {"far level reached in the stop candle",
         {UP_TO_2361, FLAT, to_2371_and_stop},
         "1",
         "WIN",
         {true, true}},
        {"far level reached after the stop",
         {UP_TO_2361, DOWN_TO_2339, to_2371},
         "1",
         "WIN",
         {true, false}},
        {"far target in the stop candle",
         {UP_TO_2361, FLAT, to_2371_and_stop},
         "2",
         "AMBIGUOUS",
         {true, true}},
        {"stopped before any level", {DOWN_TO_2339, to_2371}, "1", "LOSS", {false, false}},
    };
    for (const auto& c : cases) {
        std::vector<Bar> bars{FLAT};
        bars.insert(bars.end(), c.after.begin(), c.after.end());
        const auto r =
            backtest_signal(make_series(bars), test::T0,
                            buy(std::nullopt, {2360.0, 2370.0}, 2340.0), c.target, std::nullopt);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(to_text(r->result), c.result) << c.name;
        EXPECT_EQ(r->indep_hits, c.hits) << c.name;
    }
}

TEST(BacktestSignal, WindowEndsWithTheEndDate) {
    // Message Monday 10:00; the candle at 23:59 is minute 839, midnight is minute 840.
    const year_month_day monday{year{2024} / 3 / 4};
    struct Case {
        int touch_minute;
        std::optional<year_month_day> date_to;
        bool closes;
    };
    // The end date is inclusive, so Monday still covers minute 839 but not midnight. Without a
    // date, or with Tuesday as the end, minute 840 counts. An end date before the message leaves
    // nothing to look at and gives StillOpen rather than an error.
    const Case cases[] = {
        {839, monday, true},
        {840, monday, false},
        {840, std::nullopt, true},
        {840, year_month_day{std::chrono::sys_days(monday) + days(1)}, true},
        {5, year_month_day{std::chrono::sys_days(monday) - days(1)}, false},
    };
    for (const auto& c : cases) {
        // Flat bars at 2350 touch neither 2360 nor 2340, so the single bar changed below is the
        // only one that can close the trade.
        auto bars = flat_bars(900, 2350.0);
        bars[static_cast<std::size_t>(c.touch_minute)] = UP_TO_2361;
        const Evaluation e = evaluate_signal(make_series(bars), test::T0,
                                             buy(std::nullopt, {2360.0}, 2340.0), 1, c.date_to);
        EXPECT_EQ(std::holds_alternative<TradeResult>(e), c.closes)
            << "touch at minute " << c.touch_minute;
        if (!c.closes) {
            EXPECT_EQ(std::get<NotEvaluable>(e), NotEvaluable::StillOpen);
        }
    }
}

TEST(BacktestSignal, WindowHoldsAtMostCandlesForward) {
    // The message's own candle is index 0 and counts towards the limit, so index CANDLES_FORWARD -
    // 1 is the last one inside the window.
    for (const std::size_t touch : {CANDLES_FORWARD - 1, CANDLES_FORWARD}) {
        // Two candles more than the window holds, so the later touch exists in the data and is
        // missed because of the limit, not because the series ends.
        auto bars = flat_bars(CANDLES_FORWARD + 2, 2350.0);
        bars[touch] = UP_TO_2361;
        const auto r = backtest_signal(make_series(bars), test::T0,
                                       buy(std::nullopt, {2360.0}, 2340.0), "1", std::nullopt);
        EXPECT_EQ(r.has_value(), touch < CANDLES_FORWARD) << "touch at " << touch;
    }
}

} // namespace
} // namespace orvex::engine
