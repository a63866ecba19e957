/*
 * Checks the verdicts on what a channel claims about a signal: a target reached, the stop hit, a
 * number of pips made or a profit. The judge helper turns a list of bars into a series and its
 * price arrays and asks judge_claim for Confirmed, Contradicted or CannotTell. Profit claims take
 * another path and depend only on the outcome of the trade. The last test adds up finished records
 * into a tally.
 */
#include "engine/claims.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

namespace orvex::engine {
namespace {

using signal::Claim;
using signal::ClaimKind;
using test::Bar;
using test::make_series;
using V = ClaimVerdict;

// Bars of a trade entered at 2350 (the close of the candle of the message) inside (low, high).
Bar range(double low, double high) { return {low, high, low, high}; }
const Bar ENTRY = range(2350.0, 2350.0);
// Stays between the levels of both signals below, so a candle like this decides nothing.
const Bar QUIET = range(2349.0, 2351.0);

// Has no entry price, so the trade starts from the candle of the message; with ENTRY as the first
// bar that is 2350.
signal::Signal market(signal::Direction direction, std::vector<double> tps, double sl) {
    return {direction, std::nullopt, std::move(tps), sl, true, false};
}
const signal::Signal BUY = market(signal::Direction::Buy, {2360.0, 2370.0}, 2340.0);
const signal::Signal SELL = market(signal::Direction::Sell, {2340.0, 2330.0}, 2360.0);

// A claim uses one of its two numbers, depending on the kind: the target number, counted from 1,
// for a take profit, or the amount for pips. The unused one stays 0.
Claim tp(int k) { return {ClaimKind::TakeProfit, k, 0.0}; }
Claim sl() { return {ClaimKind::StopLoss, 0, 0.0}; }
Claim pips(double n) { return {ClaimKind::Pips, 0, n}; }

ClaimVerdict judge(const std::vector<Bar>& bars, const signal::Signal& sig, const Claim& claim,
                   double pip_size = 1.0,
                   std::optional<std::chrono::year_month_day> date_to = std::nullopt) {
    // The price arrays are built from the same series that is passed along with them, so the two
    // describe the same candles.
    const CandleSeries data = make_series(bars);
    const PriceArrays arrays = build_price_arrays(data);
    return judge_claim(data, test::T0, sig, date_to, claim, pip_size, arrays);
}

TEST(Claims, JudgedOnTheSignalsOwnLevelsAndStop) {
    struct Case {
        const char* name;
        std::vector<Bar> bars;
        signal::Signal sig;
        Claim claim;
        double pip_size;
        ClaimVerdict want;
    };
    // A claimed level is confirmed if it is reached no later than the stop's candle, contradicted
    // if the stop comes first, and undecided if neither is touched. A claimed stop is measured
    // against the last level: reaching 2370 first contradicts it, and both in one candle cannot be
    // told apart. For pips, 39 * 0.1 = 3.9 points gives 2353.9, and touching it exactly is enough.
    // With a pip of 1.0 the level would be 2389, which these bars never reach, and the stop is not
    // touched either.
    const Case cases[] = {
        {"TP1 reached, no stop", {ENTRY, range(2349, 2361)}, BUY, tp(1), 1.0, V::Confirmed},
        {"TP1 in the stop's candle", {ENTRY, range(2339, 2361)}, BUY, tp(1), 1.0, V::Confirmed},
        {"TP2 after TP1, stop first",
         {ENTRY, range(2349, 2361), range(2339, 2350), range(2350, 2371)},
         BUY,
         tp(2),
         1.0,
         V::Contradicted},
        {"TP1 of the same trade",
         {ENTRY, range(2349, 2361), range(2339, 2350)},
         BUY,
         tp(1),
         1.0,
         V::Confirmed},
        {"neither touched", {ENTRY, QUIET, QUIET}, BUY, tp(1), 1.0, V::CannotTell},
        {"stop only", {ENTRY, range(2339, 2350)}, BUY, tp(1), 1.0, V::Contradicted},
        {"fewer levels than claimed", {ENTRY, range(2349, 2371)}, BUY, tp(3), 1.0, V::CannotTell},
        {"SELL TP2", {ENTRY, range(2329, 2350)}, SELL, tp(2), 1.0, V::Confirmed},
        {"SELL stop above", {ENTRY, range(2350, 2361)}, SELL, tp(1), 1.0, V::Contradicted},
        // The stop: before the last level, after it, in one candle with it, never.
        {"stop before the last level",
         {ENTRY, range(2349, 2361), range(2339, 2350)},
         BUY,
         sl(),
         1.0,
         V::Confirmed},
        {"last level first",
         {ENTRY, range(2349, 2371), range(2339, 2350)},
         BUY,
         sl(),
         1.0,
         V::Contradicted},
        {"last level, stop never", {ENTRY, range(2349, 2371)}, BUY, sl(), 1.0, V::Contradicted},
        {"both in one candle", {ENTRY, range(2339, 2371)}, BUY, sl(), 1.0, V::CannotTell},
        {"stop claimed, nothing touched", {ENTRY, QUIET}, BUY, sl(), 1.0, V::CannotTell},
        // +39 pips of 0.1: the level 2353.9 for a BUY, 2346.1 for a SELL.
        {"pips short of the level",
         {ENTRY, range(2349, 2353.8), range(2339, 2350)},
         BUY,
         pips(39),
         0.1,
         V::Contradicted},
        {"pips at the level",
         {ENTRY, range(2349, 2353.9), range(2339, 2350)},
         BUY,
         pips(39),
         0.1,
         V::Confirmed},
        {"SELL pips short of the level",
         {ENTRY, range(2346.2, 2351), range(2350, 2361)},
         SELL,
         pips(39),
         0.1,
         V::Contradicted},
        {"SELL pips at the level", {ENTRY, range(2346.1, 2351)}, SELL, pips(39), 0.1, V::Confirmed},
        {"pips of a whole point each",
         {ENTRY, range(2349, 2353.9)},
         BUY,
         pips(39),
         1.0,
         V::CannotTell},
        {"no trade: the stop far from the market",
         {ENTRY, range(2349, 2361)},
         market(signal::Direction::Buy, {2360.0}, 1000.0),
         tp(1),
         1.0,
         V::CannotTell},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(judge(c.bars, c.sig, c.claim, c.pip_size), c.want) << c.name;
    }
}

TEST(Claims, OnlyTheTradesWindowCounts) {
    // The level is reached on the day after the period's end.
    std::vector<Bar> bars(14 * 60 + 1, QUIET);
    bars.front() = ENTRY;
    // Index 840 is the first candle after midnight, as T0 is at 10:00 and 14 hours remain of that
    // day.
    bars.back() = range(2349, 2361);
    const auto today = std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(test::T0));
    EXPECT_EQ(judge(bars, BUY, tp(1)), V::Confirmed);
    // The same bars with the day of T0 as the end date: the touch now lies outside the window, and
    // the claim becomes undecided, not contradicted.
    EXPECT_EQ(judge(bars, BUY, tp(1), 1.0, today), V::CannotTell);
}

TEST(Claims, ProfitByTheRunsTrade) {
    EXPECT_EQ(judge_profit_claim(Outcome::Win), V::Confirmed);
    EXPECT_EQ(judge_profit_claim(Outcome::Loss), V::Contradicted);
    EXPECT_EQ(judge_profit_claim(Outcome::BreakEven), V::CannotTell);
    EXPECT_EQ(judge_profit_claim(Outcome::Ambiguous), V::CannotTell);
    // No trade at all is treated like an undecided one.
    EXPECT_EQ(judge_profit_claim(std::nullopt), V::CannotTell);
}

TEST(Claims, TallyOfASummary) {
    const auto record = [](std::int64_t signal, Claim claim, ClaimVerdict verdict) {
        ClaimRecord r;
        r.signal_id = signal;
        r.claim = claim;
        r.verdict = verdict;
        return r;
    };
    const Claim profit{ClaimKind::Profit, 0, 0.0};
    const ClaimTally t =
        tally_claims({record(1, tp(1), V::Confirmed), record(1, tp(2), V::Contradicted),
                      record(2, pips(30), V::Confirmed), record(3, tp(1), V::CannotTell),
                      record(4, sl(), V::Confirmed), record(5, profit, V::Contradicted),
                      record(5, profit, V::Contradicted), record(6, profit, V::Confirmed)});
    // The eight records cover only six signals. Signal 1 has claims with opposite verdicts and
    // signal 5 repeats the same contradicted claim, so counting records and counting signals give
    // different numbers.
    EXPECT_EQ(t, (ClaimTally{8, 4, 2, 1, 1, 1}));
    // Of the three target claims one is confirmed, one contradicted and one undecided. A share
    // over all three would be a third; one half leaves the undecided claim out.
    EXPECT_EQ(t.tp_confirmed_share(), 0.5);
    // With nothing to divide by the share is empty rather than 0, which would read as no claim
    // confirmed.
    EXPECT_EQ(ClaimTally{}.tp_confirmed_share(), std::nullopt);
}

} // namespace
} // namespace orvex::engine
