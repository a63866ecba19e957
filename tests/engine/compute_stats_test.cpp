/*
 * Tests the summary figures computed from a list of finished trades. Small builders make trades
 * with only the fields the statistics need, and the expected numbers can be followed by hand.
 * Ambiguous trades run through the tests as a special case: they stay out of win rate, points,
 * drawdown and streaks but count in the fallback total and the target hit rates. Trade order
 * matters for drawdown and streaks, which read the list as a sequence.
 */
#include "engine/compute_stats.h"

#include <gtest/gtest.h>

#include <limits>

namespace orvex::engine {
namespace {

constexpr double INF = std::numeric_limits<double>::infinity();

// An ambiguous trade gets 0 points whatever the caller passes, matching what the backtest reports
// for it.
TradeResult trade(Outcome result, double pnl, std::vector<bool> hits = {true},
                  std::optional<double> rr = 1.0, bool fallback = false) {
    TradeResult r;
    r.result = result;
    r.pnl_pts = result == Outcome::Ambiguous ? 0.0 : pnl;
    r.rr = rr;
    // Read the size before hits is moved from on the next line; afterwards its contents are
    // unspecified.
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
    // Gains over losses: 16 / 4. Expectancy below is the 12 points spread over the 3 decided
    // trades.
    EXPECT_DOUBLE_EQ(s.profit_factor, 4.0);
    // The ambiguous trade's rr and the loss without one are left out.
    EXPECT_EQ(s.avg_rr, 1.5);
    EXPECT_DOUBLE_EQ(s.expectancy_pts, 4.0);
    // The running sum goes 10, 6, 12, so the deepest fall from a peak is 6 - 10.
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
    // Counts cannot be negative, so a zero sum proves each of them zero.
    EXPECT_EQ(s.wins + s.losses + s.total, 0);
    EXPECT_EQ(s.winrate, 0.0);
    EXPECT_EQ(s.expectancy_pts, 0.0);
    EXPECT_EQ(s.max_drawdown_pts, 0.0);
    // Without losses the factor is infinite, even when there are no gains either.
    EXPECT_EQ(s.profit_factor, INF);
    EXPECT_FALSE(s.avg_rr);
    EXPECT_EQ(s.streak_wins + s.streak_losses, 0);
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

// The peak starts at the sum after the first trade, not at zero, so an opening loss is no drawdown
// by itself: -10, 5 gives 0, and -10, -5 gives -5. For 5, -3, 1, -4 the sums are 5, 2, 3, -1,
// which is 6 below the peak.
TEST(ComputeStats, DrawdownPeakStartsAtTheFirstTrade) {
    struct Case {
        std::vector<double> pnl;
        double drawdown;
    };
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
        // Needs at least one trade in the list, since it inserts behind the first.
        results.insert(results.begin() + 1,
                       trade(Outcome::Ambiguous, 0.0)); // not part of the sequence
        EXPECT_DOUBLE_EQ(compute_stats(results).max_drawdown_pts, c.drawdown)
            << "sequence starting " << c.pnl.front();
    }
}

TEST(ComputeStats, StreaksSkipAmbiguousTrades) {
    std::vector<TradeResult> results;
    // Without the ambiguous ones this reads WWLWWWLL, so the last two losses join into a streak of
    // 2 across the gap.
    for (const char c : std::string("WWALWWWLAL")) {
        results.push_back(c == 'W'   ? win(1.0)
                          : c == 'L' ? loss(-1.0)
                                     : trade(Outcome::Ambiguous, 0.0));
    }
    const Stats s = compute_stats(results);
    EXPECT_EQ(s.streak_wins, 3);
    EXPECT_EQ(s.streak_losses, 2);
}

// Each level is divided by the number of trades that have that level, not by all trades: the
// second exists in three records and was hit in one. The last-level figures look at each record's
// own final entry, whatever its number.
TEST(ComputeTpHitRates, RatesEachLevelOverTheRecordsThatHaveIt) {
    const std::vector<TradeResult> results{
        trade(Outcome::Win, 1.0, {true}),
        trade(Outcome::Loss, -1.0, {true, false}),
        trade(Outcome::Ambiguous, 0.0, {true, true, true}),
        trade(Outcome::Loss, -1.0, {false, false, false}),
    };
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
    // No trades must give the default-constructed value, with no division by zero on the way.
    EXPECT_EQ(detail::_compute_tp_hit_rates({}), TpRates{});
    const Stats s = compute_stats({});
    EXPECT_EQ(s.profit_factor, INF);
    EXPECT_EQ(s.tp_rates, TpRates{});
}

} // namespace
} // namespace orvex::engine
