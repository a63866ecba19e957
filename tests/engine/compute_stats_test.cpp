/*
 * Feeds small lists of finished trades to the statistics code and compares the figures with sums
 * done by hand. The trade, win and loss helpers fill in only outcome, points and levels;
 * TradeBuilder is used where message time, closing time, entry or stop matter. Ambiguous trades
 * run through most tests because they are counted apart and must not shift win rate, streaks or
 * drawdown, yet still count in the hit rates per level. The end covers the sweep, which compares
 * the totals of trading each target number.
 */
#include "engine/compute_stats.h"
#include "engine/record_builders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>

namespace orvex::engine {
namespace {

// Expected profit factor whenever there are no losing points, including a run without any decided
// trade.
constexpr double INF = std::numeric_limits<double>::infinity();

TradeResult trade(Outcome result, double pnl, std::vector<bool> hits = {true},
                  std::optional<double> rr = 1.0, bool fallback = false) {
    TradeResult r;
    r.result = result;
    // An ambiguous trade has no points of its own, so whatever the caller passes is replaced by 0.
    r.pnl_pts = result == Outcome::Ambiguous ? 0.0 : pnl;
    r.rr = rr;
    // Must be read before the next line moves hits away; a moved-from vector can no longer be
    // relied on for its size.
    r.tp_total = static_cast<int>(hits.size());
    r.indep_hits = std::move(hits);
    r.used_fallback = fallback;
    return r;
}

TradeResult win(double pnl) { return trade(Outcome::Win, pnl); }
TradeResult loss(double pnl) { return trade(Outcome::Loss, pnl, {false}); }

TEST(ComputeStats, MixedRun) {
    const std::vector<TradeResult> results{
        trade(Outcome::Win, 10.0, {true, false}, 2.0),
        trade(Outcome::Ambiguous, 0.0, {true}, 5.0, true),
        trade(Outcome::Loss, -4.0, {false}, std::nullopt),
        trade(Outcome::Win, 6.0, {true}, 1.0, true),
    };
    // The two wins give 16 points and the loss -4, so the total is 12, the profit factor 16 / 4 =
    // 4 and the expectancy 12 / 3 = 4. The ambiguous trade is missing from that 3.
    const Stats s = compute_stats(results);
    EXPECT_EQ(s.wins, 2);
    EXPECT_EQ(s.losses, 1);
    EXPECT_EQ(s.total, 3);
    EXPECT_EQ(s.ambiguous, 1);
    EXPECT_DOUBLE_EQ(s.winrate, 2.0 / 3.0);
    EXPECT_DOUBLE_EQ(s.avg_win_pts, 8.0);
    EXPECT_DOUBLE_EQ(s.avg_loss_pts, -4.0);
    EXPECT_DOUBLE_EQ(s.sum_pos_pts, 16.0);
    EXPECT_DOUBLE_EQ(s.sum_neg_pts, -4.0);
    EXPECT_DOUBLE_EQ(s.total_pts, 12.0);
    EXPECT_DOUBLE_EQ(s.profit_factor, 4.0);
    // The ambiguous trade's rr and the loss without one are left out.
    EXPECT_EQ(s.avg_rr, 1.5);
    EXPECT_DOUBLE_EQ(s.expectancy_pts, 4.0);
    // The running total goes 10, 6, 12, so the deepest fall from a peak is 4 points.
    EXPECT_DOUBLE_EQ(s.max_drawdown_pts, -4.0);
    EXPECT_EQ(s.streak_wins, 1);
    EXPECT_EQ(s.streak_losses, 1);
    EXPECT_EQ(s.fallbacks, 2); // the ambiguous one included
}

TEST(ComputeStats, OnlyAmbiguousResults) {
    const std::vector<TradeResult> results{trade(Outcome::Ambiguous, 0.0, {true, false}),
                                           trade(Outcome::Ambiguous, 0.0, {false})};
    const Stats s = compute_stats(results);
    EXPECT_EQ(s.ambiguous, 2);
    EXPECT_EQ(s.wins + s.losses + s.total, 0);
    EXPECT_EQ(s.winrate, 0.0);
    EXPECT_EQ(s.expectancy_pts, 0.0);
    EXPECT_EQ(s.max_drawdown_pts, 0.0);
    EXPECT_EQ(s.profit_factor, INF);
    EXPECT_FALSE(s.avg_rr);
    EXPECT_EQ(s.streak_wins + s.streak_losses, 0);
    // Hit rates do include ambiguous trades: both have a first level and one of them reached it,
    // hence 1 of 2.
    EXPECT_EQ(s.tp_rates.max_tp_seen, 2);
    EXPECT_EQ(s.tp_rates.per_tp[0], (TpRate{1, 2, 0.5}));
    EXPECT_EQ(s.tp_rates.last_tp_total, 2);
}

TEST(ComputeStats, OnlyWinsHaveNoDrawdownAndInfiniteProfitFactor) {
    const Stats s = compute_stats({win(3.0), win(5.0)});
    EXPECT_EQ(s.profit_factor, INF);
    EXPECT_EQ(s.sum_neg_pts, 0.0);
    EXPECT_EQ(s.avg_loss_pts, 0.0);
    EXPECT_EQ(s.max_drawdown_pts, 0.0);
    EXPECT_EQ(s.streak_wins, 2);
}

TEST(ComputeStats, DrawdownPeakStartsAtTheFirstTrade) {
    struct Case {
        std::vector<double> pnl;
        double drawdown;
    };
    // The peak starts at the total after the first trade, so an opening loss is no drawdown by
    // itself: -10 then +5 gives 0. In the fourth row the total runs 5, 2, 3, -1, which is 6 below
    // the peak of 5. The last row moves the peak: 2, 1, 5, 3, 1 falls 4 from the later high.
    const Case cases[] = {
        {{5.0, -10.0}, -10.0},
        {{-10.0, 5.0}, 0.0},
        {{-10.0, -5.0}, -5.0},
        {{5.0, -3.0, 1.0, -4.0}, -6.0},
        {{2.0, -1.0, 4.0, -2.0, -2.0}, -4.0},
    };
    for (const auto& c : cases) {
        std::vector<TradeResult> results;
        for (const double p : c.pnl) {
            results.push_back(p > 0 ? win(p) : loss(p));
        }
        // Goes in right after the first trade, where a 0 taken as part of the sequence would be
        // most likely to disturb the peak. Each row needs at least one trade for this position to
        // exist.
        results.insert(results.begin() + 1,
                       trade(Outcome::Ambiguous, 0.0)); // not part of the sequence
        EXPECT_DOUBLE_EQ(compute_stats(results).max_drawdown_pts, c.drawdown)
            << "sequence starting " << c.pnl.front();
    }
}

TEST(ComputeStats, StreaksSkipAmbiguousTrades) {
    std::vector<TradeResult> results;
    // An ambiguous trade neither extends nor ends a streak. The closing "LAL" therefore counts as
    // two losses in a row, and "WWW" remains the longest run of wins.
    for (const char c : std::string("WWALWWWLAL")) {
        results.push_back(c == 'W'   ? win(1.0)
                          : c == 'L' ? loss(-1.0)
                                     : trade(Outcome::Ambiguous, 0.0));
    }
    const Stats s = compute_stats(results);
    EXPECT_EQ(s.streak_wins, 3);
    EXPECT_EQ(s.streak_losses, 2);
}

TEST(ComputeTpHitRates, RatesEachLevelOverTheRecordsThatHaveIt) {
    const std::vector<TradeResult> results{
        trade(Outcome::Win, 1.0, {true}),
        trade(Outcome::Loss, -1.0, {true, false}),
        trade(Outcome::Ambiguous, 0.0, {true, true, true}),
        trade(Outcome::Loss, -1.0, {false, false, false}),
    };
    // The divisor shrinks with the level: all four records have a first level, three have a second
    // and two a third. The last-level figures look at each record's own final level, whatever its
    // number.
    const TpRates r = detail::_compute_tp_hit_rates(results);
    EXPECT_EQ(r.max_tp_seen, 3);
    ASSERT_EQ(r.per_tp.size(), 3u);
    EXPECT_EQ(r.per_tp[0], (TpRate{3, 4, 0.75}));
    EXPECT_EQ(r.per_tp[1], (TpRate{1, 3, 1.0 / 3.0}));
    EXPECT_EQ(r.per_tp[2], (TpRate{1, 2, 0.5}));
    EXPECT_EQ(r.last_tp_hits, 2); // [true, false] misses its last level
    EXPECT_EQ(r.last_tp_total, 4);
    EXPECT_EQ(r.last_tp_pct, 0.5);
}

TEST(ComputeTpHitRates, EmptyInput) {
    EXPECT_EQ(detail::_compute_tp_hit_rates({}), TpRates{});
    const Stats s = compute_stats({});
    // With no trades at all the profit factor is still infinite, not 0.
    EXPECT_EQ(s.profit_factor, INF);
    EXPECT_EQ(s.tp_rates, TpRates{});
}

// Trades that overlap: the message order and the close order differ.
TEST(ComputeStats, AccountDrawdownFollowsTheCloseOrderFromZero) {
    using namespace std::chrono;
    const sys_days day{2024y / March / 4};
    const auto at = [&](int hour) { return day + hours{hour}; };
    // Message and closing hour are set separately, so a trade posted first can close last.
    const auto closed = [&](Outcome result, double pnl, int posted, int closes) {
        return TradeResult(
            test::TradeBuilder(result, pnl).message_at(at(posted)).closed_at(at(closes)));
    };
    // By message: -3 (closes last), +5, -6, +2, BE +0.5. By close: +5, -6, +2, BE +0.5, -3.
    const std::vector<TradeResult> results{
        closed(Outcome::Loss, -3.0, 1, 20),    closed(Outcome::Win, 5.0, 2, 3),
        closed(Outcome::Loss, -6.0, 3, 5),     closed(Outcome::Win, 2.0, 4, 6),
        closed(Outcome::BreakEven, 0.5, 4, 6), closed(Outcome::Ambiguous, 0.0, 5, 7),
    };
    // The +2 and the +0.5 trades share both message and closing hour. Both are gains, so whichever
    // is taken first, neither drawdown changes.
    const Stats s = compute_stats(results);
    // Message order, the peak from the first trade: -3, +2 (peak 2), -4, -2, -1.5: -6.
    EXPECT_DOUBLE_EQ(s.max_drawdown_pts, -6.0);
    // Close order from 0: 5, -1, 1, 1.5, -1.5: the peak 5, the lowest -1.5 after it: -6.5.
    EXPECT_DOUBLE_EQ(s.account_drawdown_pts, -6.5);
    // An opening loss draws down from 0 on the account, not in the message-order figure.
    const Stats opening = compute_stats({closed(Outcome::Loss, -4.0, 1, 2)});
    EXPECT_DOUBLE_EQ(opening.max_drawdown_pts, 0.0);
    EXPECT_DOUBLE_EQ(opening.account_drawdown_pts, -4.0);
}

TEST(ComputeStats, ExpectancyInRAndTheWilsonInterval) {
    const auto risked = [](Outcome result, double pnl, double entry, double sl) {
        return TradeResult(test::TradeBuilder(result, pnl).entry(entry, sl));
    };
    // Risks of 10, 4 and 2 points; the ambiguous trade has no R.
    const Stats s = compute_stats({risked(Outcome::Win, 15.0, 2000.0, 1990.0),
                                   risked(Outcome::Loss, -4.0, 2000.0, 2004.0),
                                   risked(Outcome::BreakEven, 0.25, 2000.0, 1998.0),
                                   risked(Outcome::Ambiguous, 0.0, 2000.0, 1990.0)});
    ASSERT_TRUE(s.expectancy_r);
    // Each trade's points are divided by its distance from entry to stop: 15 / 10 = 1.5, -4 / 4 =
    // -1 and 0.25 / 2 = 0.125. The distance has no sign, as the losing trade has its stop above
    // the entry. The break-even trade counts in the average.
    EXPECT_DOUBLE_EQ(*s.expectancy_r, (1.5 - 1.0 + 0.125) / 3.0);
    EXPECT_FALSE(compute_stats({trade(Outcome::Ambiguous, 0.0)}).expectancy_r);

    struct Row {
        int wins, trials;
        std::optional<RateInterval> expected;
    };
    // The rows at 0 of 5 and 5 of 5 check that the interval stays within 0 and 1 yet keeps a real
    // width, and the last row that no trials give no interval.
    for (const Row& row :
         {Row{7, 10, RateInterval{0.396773219979565, 0.892210712513788}},
          Row{0, 5, RateInterval{0.0, 0.434491494752081}},
          Row{5, 5, RateInterval{0.565508505247919, 1.0}}, Row{0, 0, std::nullopt}}) {
        const auto got = wilson_interval(row.wins, row.trials);
        ASSERT_EQ(got.has_value(), row.expected.has_value()) << row.wins << "/" << row.trials;
        if (got) {
            EXPECT_NEAR(got->low, row.expected->low, 1e-12) << row.wins << "/" << row.trials;
            EXPECT_NEAR(got->high, row.expected->high, 1e-12) << row.wins << "/" << row.trials;
        }
    }
    // The win rate's interval: the BE trade is not among its trials.
    EXPECT_EQ(s.wilson, wilson_interval(1, 2));
}

TEST(ComputeStats, HoursAndWeekdaysOfTheMessage) {
    using namespace std::chrono;
    const sys_days monday{2024y / March / 4};
    const auto posted = [&](Outcome result, double pnl, sys_days day, int hour) {
        // The 59 minutes show that the hour is cut off and not rounded: 9:59 belongs to hour 9.
        return TradeResult(
            test::TradeBuilder(result, pnl).message_at(day + hours{hour} + minutes{59}));
    };
    const Stats s =
        compute_stats({posted(Outcome::Win, 4.0, monday, 9), posted(Outcome::Loss, -2.0, monday, 9),
                       posted(Outcome::BreakEven, 0.5, monday + days{6}, 23),
                       posted(Outcome::Ambiguous, 0.0, monday + days{2}, 0)});
    EXPECT_EQ(s.by_hour[9].trades, 2);
    EXPECT_DOUBLE_EQ(s.by_hour[9].win_rate(), 0.5);
    EXPECT_DOUBLE_EQ(s.by_hour[9].net, 2.0);
    EXPECT_EQ(s.by_hour[23].breakevens, 1);
    EXPECT_EQ(s.by_hour[0].ambiguous, 1);
    // Weekdays are counted from Monday as 0, unlike the C encoding of std::chrono::weekday, where
    // Sunday is 0.
    EXPECT_EQ(s.by_weekday[0].trades, 2);    // Monday
    EXPECT_EQ(s.by_weekday[6].trades, 1);    // Sunday
    EXPECT_EQ(s.by_weekday[2].ambiguous, 1); // Wednesday
    // The only decided trade that Sunday is a break-even, which counts as a trial here but not as
    // a win.
    EXPECT_DOUBLE_EQ(s.by_weekday[6].win_rate_with_be(), 0.0);
}

TEST(ComputeTpSweep, EveryNumberFromTheSignalsTradesAtIt) {
    const auto at = [](Outcome result, double pnl) { return LevelTrade{result, pnl}; };
    // Three signals: two levels; one level (TP2 and on close at it); open at TP1, a win at TP2.
    const std::vector<LevelTrades> signals{
        {at(Outcome::Win, 3.0), at(Outcome::Loss, -5.0)},
        {at(Outcome::Loss, -2.0)},
        {std::nullopt, at(Outcome::Win, 8.0), at(Outcome::Ambiguous, 0.0)},
        {},
    };
    // A signal with fewer levels than asked for uses the trade at its last one, while an empty
    // entry, a trade still open at that level, is skipped. For TP2 that gives -5, -2 and +8, a
    // total of 1 from one win and two losses. The signal without levels adds nothing.
    const std::vector<TpLevelStats> sweep = compute_tp_sweep(signals);
    ASSERT_EQ(sweep.size(), 3u);
    EXPECT_EQ(sweep[0].tp, 1);
    EXPECT_EQ((std::vector<int>{sweep[0].wins, sweep[0].losses, sweep[0].ambiguous}),
              (std::vector<int>{1, 1, 0}));
    EXPECT_DOUBLE_EQ(sweep[0].total_pts, 1.0);
    EXPECT_EQ((std::vector<int>{sweep[1].wins, sweep[1].losses}), (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(sweep[1].total_pts, 1.0);
    // At TP3 the first two close at their last levels.
    EXPECT_EQ((std::vector<int>{sweep[2].total, sweep[2].ambiguous}), (std::vector<int>{2, 1}));
    // -5 and -2 from the first two signals; the third is ambiguous at this level. The running
    // total goes -5, -7, so the drawdown from the first trade is 2.
    EXPECT_DOUBLE_EQ(sweep[2].total_pts, -7.0);
    EXPECT_DOUBLE_EQ(sweep[2].max_drawdown_pts, -2.0);
    // The best net points: TP1 and TP2 tie, the lower number wins.
    EXPECT_EQ(best_tp_level(sweep), 1);
    EXPECT_TRUE(compute_tp_sweep({}).empty());
    // An empty sweep has no best level, so the result is empty rather than a default number.
    EXPECT_EQ(best_tp_level({}), std::nullopt);
}

} // namespace
} // namespace orvex::engine
