/*
 * Checks the trade simulation when its options move the stop, close in parts, charge spread and
 * commission, or size by risk. Tables of hand-made candles fix the outcome, closing candle and
 * points of small scenarios, nearly all entered around 2350. Further tests cover the validation
 * and parsing of the options and the statistics built from finished trades. The randomised part
 * draws signals and options over random candles and compares the simulation with
 * walk_every_candle, a slow model that applies the rules one candle at a time. That model works in
 * unrounded points before commission, so the test deducts the commission and rounds before it
 * compares.
 */
#include "engine/backtest_signal.h"
#include "engine/bid_ask.h"
#include "engine/compute_stats.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

#include <map>
#include <random>

namespace orvex::engine {
namespace {

using std::chrono::seconds;
using test::Bar;
using test::make_series;

// There is no entry price, so the trade enters at the close of the reference candle; a spread
// raises a buy's entry above that close.
signal::Signal buy(std::vector<double> tps, double sl) {
    return {signal::Direction::Buy, std::nullopt, std::move(tps), sl, true, false};
}

// For a sell the levels lie below the entry and the stop above it. The caller passes them that way
// round, as nothing here reorders them.
signal::Signal sell(std::vector<double> tps, double sl) {
    return {signal::Direction::Sell, std::nullopt, std::move(tps), sl, true, false};
}

// Bars of a buy entered at 2350 (the close of the first candle) that stay inside (low, high).
Bar range(double low, double high) { return {low, high, low, high}; }

// A candle without any range: as the first candle it sets the entry at 2350 and can touch neither
// a level nor a stop. It also serves as filler after the trade has closed.
const Bar ENTRY = range(2350.0, 2350.0);
// The levels lie 10, 20 and 30 points above the 2350 entry, so the expected points can be read off
// directly.
const std::vector<double> THREE = {2360.0, 2370.0, 2380.0};

// n is a TP number counted from 1. Once that level is reached the stop moves to the entry plus the
// offset, on the profit side.
TradeOptions be_after(int n, double offset = 0.0) {
    TradeOptions o;
    o.be_after = n;
    o.be_offset = offset;
    return o;
}

// Shares are percentages of the position in TP order: {50, 30, 20} closes half at TP1, 30 at TP2
// and 20 at TP3.
TradeOptions partials(std::vector<double> shares) {
    TradeOptions o;
    o.partials = std::move(shares);
    return o;
}

// The offset goes into be_offset, the field break-even uses too, because the first step of the
// trail is also a move to the entry plus that offset.
TradeOptions trailing(double offset = 0.0) {
    TradeOptions o;
    o.trail = true;
    o.be_offset = offset;
    return o;
}

// Both costs are in points. The spread shifts the prices at which a trade opens and closes; the
// commission only comes off the points afterwards.
TradeOptions costs(double spread, double commission) {
    TradeOptions o;
    o.spread = spread;
    o.commission = commission;
    return o;
}

TradeOptions commission(double points) { return costs(0.0, points); }

// One scenario with its expected result. pnl stays 0 for an ambiguous trade, whose two possible
// results are in pnl_win and pnl_loss.
struct Case {
    const char* name;
    signal::Signal sig;
    std::vector<Bar> bars; // the first candle is the entry candle
    const char* target;
    TradeOptions options;
    std::optional<Outcome> result; // absent: the trade stays open
    // Index of the candle that closes the trade, with the entry candle as 0.
    int hit_index = 0;
    double pnl = 0.0, pnl_win = 0.0, pnl_loss = 0.0;
    // The candle length matters to the outcome: a level and the stop touched in one 60-second
    // candle are ambiguous, while in a 10-second candle the level counts as reached first.
    seconds spacing = seconds(60);
};

TEST(TradeManagement, HandMadeCandles) {
    // Points are weighted by share. 50/50 with the rest stopped at 2344 gives 0.5 * 10 - 0.5 * 6 =
    // 2. With 20/30/50 and target 2 the shares of TP2 and TP3 both belong to the target, so 20%
    // gains 10, 80% loses 10 and the sum is -6. The four-level trail moves the stop to 2350, 2360
    // and then 2370, so the fall to 2365 closes at +20.
    const Case cases[] = {
        {"break-even after TP1, back to the entry",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2349.0, 2355.0)},
         "3",
         be_after(1),
         Outcome::BreakEven,
         2},
        {"break-even with an offset",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2349.0, 2355.0)},
         "3",
         be_after(1, 1.5),
         Outcome::BreakEven,
         2,
         1.5},
        {"break-even level at or beyond the target never triggers",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2345.0, 2355.0), range(2339.0, 2345.0)},
         "2",
         be_after(2),
         Outcome::Loss,
         3,
         -10.0,
         0.0,
         -10.0},
        {"partial 50/50, the rest stopped at the original stop: decided by the points",
         buy(THREE, 2344.0),
         {ENTRY, range(2351.0, 2361.0), range(2343.0, 2355.0)},
         "2",
         partials({50, 50}),
         Outcome::Win,
         2,
         2.0,
         2.0,
         0.0},
        {"partial 50/30/20 to the target",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2355.0, 2371.0), range(2365.0, 2381.0)},
         "3",
         partials({50, 30, 20}),
         Outcome::Win,
         3,
         5.0 + 6.0 + 6.0,
         17.0,
         0.0},
        {"a trailing stop that locked in a level wins",
         buy({2360.0, 2370.0, 2380.0, 2390.0}, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2361.0, 2371.0), range(2371.0, 2381.0),
          range(2365.0, 2375.0)},
         "4",
         trailing(),
         Outcome::Win,
         4,
         20.0,
         20.0,
         0.0},
        {"trailing after the first level goes to the entry plus the offset",
         sell({2340.0, 2330.0}, 2360.0),
         {ENTRY, range(2339.0, 2349.0), range(2345.0, 2351.0)},
         "2",
         trailing(0.5),
         Outcome::BreakEven,
         2,
         0.5},
        {"a stop move does not apply in its own candle",
         buy(THREE, 2340.0),
         {ENTRY, range(2349.0, 2361.0), range(2355.0, 2356.0), range(2356.0, 2371.0)},
         "2",
         be_after(1),
         Outcome::Win,
         3,
         20.0,
         20.0,
         0.0},
        {"level and stop in one 1-minute candle",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2339.0, 2371.0)},
         "3",
         partials({50, 30, 20}),
         Outcome::Ambiguous,
         2,
         0.0,
         5.0 + 0.5 * 30.0,
         5.0 + 0.5 * -10.0},
        {"level and stop in one 10-second candle: the level first, then the stop",
         buy(THREE, 2340.0),
         {ENTRY, range(2339.0, 2361.0), ENTRY, ENTRY, ENTRY, ENTRY, ENTRY, ENTRY, ENTRY, ENTRY,
          ENTRY, ENTRY},
         "2",
         partials({60, 40}),
         Outcome::Win,
         1,
         2.0,
         2.0,
         0.0,
         seconds(10)},
        {"TP1 on half, the rest stopped at the entry: a win",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2349.0, 2355.0)},
         "2",
         [] {
             // Half closes at 2360 for 5 points and the stop moves to 2350, where the other half
             // closes for 0. The total of 5 is above the break-even band, so the trade is a win
             // although its stop was hit at the entry.
             TradeOptions o = partials({50, 50});
             o.be_after = 1;
             return o;
         }(),
         Outcome::Win,
         2,
         5.0,
         5.0,
         0.0},
        {"the commission turns a small win negative and leaves it a win",
         buy({2351.0}, 2340.0),
         {ENTRY, range(2350.0, 2351.0)},
         "1",
         commission(2.2),
         Outcome::Win,
         1,
         -1.2,
         -1.2,
         0.0},
        {"the commission comes off both alternatives of an ambiguous trade",
         buy({2360.0}, 2340.0),
         {ENTRY, range(2339.0, 2361.0)},
         "1",
         commission(0.5),
         Outcome::Ambiguous,
         1,
         0.0,
         9.5,
         -10.5},
        {"the commission does not turn a break-even into a loss",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2349.0, 2355.0)},
         "3",
         [] {
             // The outcome is settled on the points before commission, here 0, and only then does
             // the 0.4 come off. Deducting it first would turn the trade into a loss.
             TradeOptions o = be_after(1);
             o.commission = 0.4;
             return o;
         }(),
         Outcome::BreakEven,
         2,
         -0.4},
        {"shares beyond the target are the target's",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2339.0, 2355.0)},
         "2",
         partials({20, 30, 50}),
         Outcome::Loss,
         2,
         -6.0,
         0.0,
         -6.0},
        {"shares that close the whole position before the target win",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0)},
         "3",
         partials({100}),
         Outcome::Win,
         1,
         10.0,
         10.0,
         0.0},
        {"a level without a share closes nothing; half won, half lost is break-even",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2361.0, 2371.0), range(2339.0, 2365.0)},
         "3",
         partials({50}),
         Outcome::BreakEven,
         3,
         0.0},
        {"nothing changed before the stop: a plain loss",
         buy(THREE, 2340.0),
         {ENTRY, range(2345.0, 2359.0), range(2339.0, 2355.0)},
         "3",
         [] {
             // The first candle after the entry peaks at 2359, one point short of TP1, so no share
             // closes and the stop stays at 2340. With both options on, the whole position still
             // loses the full 10 points.
             TradeOptions o = trailing();
             o.partials = {50, 50};
             return o;
         }(),
         Outcome::Loss,
         2,
         -10.0,
         0.0,
         -10.0},
        {"the window ends with the trade open",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2351.0, 2355.0)},
         "3",
         be_after(1),
         std::nullopt},
    };
    for (const auto& c : cases) {
        const auto series = make_series(c.bars, test::T0, c.spacing);
        const auto r =
            backtest_signal(series, test::T0, c.sig, c.target, std::nullopt, nullptr, c.options);
        // An absent result means the trade is still open when the candles run out. The check is an
        // ASSERT because the lines below dereference both optionals.
        ASSERT_EQ(r.has_value(), c.result.has_value()) << c.name;
        if (!r) {
            continue;
        }
        EXPECT_EQ(r->result, *c.result) << c.name;
        // The time is built from the case's own spacing, as one case uses 10-second candles and a
        // count in minutes would be wrong for it.
        EXPECT_EQ(r->hit_candle, test::T0 + c.spacing * c.hit_index) << c.name;
        EXPECT_DOUBLE_EQ(r->pnl_pts, c.pnl) << c.name;
        // Break-even rows state only the total, so the two alternatives are left unchecked for
        // them.
        if (r->result != Outcome::BreakEven) {
            EXPECT_DOUBLE_EQ(r->pnl_win_pts, c.pnl_win) << c.name;
            EXPECT_DOUBLE_EQ(r->pnl_loss_pts, c.pnl_loss) << c.name;
        }
        EXPECT_EQ(r->entry, 2350.0) << c.name;
        // No case sets a risk and a balance, and without them there is no money figure.
        EXPECT_FALSE(r->pnl_money) << c.name;
    }
}

// The spread: the candles are bids, a BUY fills on the ask and a SELL closes on it.
TEST(BidAsk, HandMadeCandles) {
    // Turns a market signal into one with a price; sig is a copy, so the caller's signal is
    // unchanged. A limit at 2348 with a spread of 1.0 needs a bid of 2347 or lower: a low of
    // 2347.1 puts the ask at 2348.1 and does not fill, a low of 2346.9 puts it at 2347.9 and does.
    const auto with_entry = [](signal::Signal sig, double entry, bool limit) {
        sig.entry = entry;
        sig.is_market = false;
        // With limit false the trade enters at the candle's average price and not at the price
        // named. The flat candle at 2341.4 plus a spread of 0.3 gives 2341.7, although the signal
        // says 2350, and the target at 2360 then earns 18.3.
        sig.is_limit = limit;
        return sig;
    };
    // Break-even after TP1 together with costs. The buy pays 2350.5 and its stop moves there, so a
    // bid low of 2350.4 closes it at 0 points, less 0.2 commission. The sell's stop moves to 2350,
    // and a bid high of 2349.6 reaches it because the ask is then 2350.1.
    const auto spread_be = [](double spread, double commission_pts) {
        TradeOptions o = costs(spread, commission_pts);
        o.be_after = 1;
        return o;
    };
    struct BidAskCase {
        const char* name;
        signal::Signal sig;
        std::vector<Bar> bars; // the first candle is the signal candle
        const char* target;
        TradeOptions options;
        Evaluation expected; // the result's outcome, entry and candle; or why there is none
        double entry = 0.0;
        int entry_index = 0;
        int hit_index = 0;
        double pnl = 0.0;
        // Left out for an ambiguous trade, where the test then demands that no exit price is
        // reported.
        std::optional<double> exit = std::nullopt;
    };
    // Only the outcome is filled in; the other expected figures come from the row's own fields, so
    // this result must not be compared as a whole.
    const auto trade = [](Outcome outcome) {
        TradeResult r;
        r.result = outcome;
        return Evaluation(r);
    };
    // A sell closes on the ask, the bid plus the spread of 0.5. For a target of 2340 a low of
    // 2339.6 is an ask of 2340.1 and misses, while 2339.5 is exactly 2340 and hits. For a stop of
    // 2360 a high of 2359.6 is an ask of 2360.1 and hits. So a candle from 2339.8 to 2360.2
    // touches both prices on the bid, but only the stop on the ask.
    const BidAskCase cases[] = {
        {"a SELL's target touched by the bid by less than the spread is not reached",
         sell({2340.0}, 2360.0),
         {ENTRY, range(2339.8, 2350.0), range(2339.6, 2350.0)},
         "1",
         costs(0.5, 0.0),
         NotEvaluable::StillOpen},
        {"a SELL's target reached once the ask touches it",
         sell({2340.0}, 2360.0),
         {ENTRY, range(2339.8, 2350.0), range(2339.5, 2350.0)},
         "1",
         costs(0.5, 0.0),
         trade(Outcome::Win),
         2350.0,
         0,
         2,
         10.0,
         2340.0},
        {"a SELL's stop touched only by the ask",
         sell({2340.0}, 2360.0),
         {ENTRY, range(2345.0, 2359.6)},
         "1",
         costs(0.5, 0.0),
         trade(Outcome::Loss),
         2350.0,
         0,
         1,
         -10.0,
         2360.0},
        {"an ambiguous candle becomes a loss: the ask reaches the stop, not the target",
         sell({2340.0}, 2360.0),
         {ENTRY, range(2339.8, 2360.2)},
         "1",
         costs(0.5, 0.0),
         trade(Outcome::Loss),
         2350.0,
         0,
         1,
         -10.0,
         2360.0},
        {"the same candle without a spread is ambiguous",
         sell({2340.0}, 2360.0),
         {ENTRY, range(2339.8, 2360.2)},
         "1",
         TradeOptions{},
         trade(Outcome::Ambiguous),
         2350.0,
         0,
         1},
        {"a BUY limit fills once the ask comes down to it",
         with_entry(buy({2360.0}, 2340.0), 2348.0, true),
         {range(2347.5, 2352.0), range(2347.1, 2350.0), range(2346.9, 2349.0),
          range(2350.0, 2361.0)},
         "1",
         costs(1.0, 0.0),
         trade(Outcome::Win),
         2348.0,
         2,
         3,
         12.0,
         2360.0},
        {"a BUY limit the ask never comes down to stays unfilled",
         with_entry(buy({2360.0}, 2340.0), 2348.0, true),
         {range(2347.5, 2352.0), range(2347.1, 2350.0), range(2347.2, 2361.0)},
         "1",
         costs(1.0, 0.0),
         NotEvaluable::LimitNotFilled},
        {"a BUY's average-price entry is the average plus the spread, tested at that price",
         with_entry(buy({2360.0}, 2340.0), 2350.0, false),
         {{2341.4, 2341.4, 2341.4, 2341.4}, range(2342.0, 2361.0)},
         "1",
         costs(0.3, 0.0),
         trade(Outcome::Win),
         2341.7,
         0,
         1,
         18.3,
         2360.0},
        {"a BUY enters at the reference close plus the spread; its break-even stop is at the "
         "ask it paid, and the commission does not make a loss of it",
         buy({2360.0, 2370.0}, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2350.4, 2355.0)},
         "2",
         spread_be(0.5, 0.2),
         trade(Outcome::BreakEven),
         2350.5,
         0,
         2,
         -0.2,
         2350.5},
        {"a SELL's break-even stop is at its bid fill; the ask reaches it first",
         sell({2340.0, 2330.0}, 2360.0),
         {ENTRY, range(2339.0, 2349.0), range(2345.0, 2349.6)},
         "2",
         spread_be(0.5, 0.0),
         trade(Outcome::BreakEven),
         2350.0,
         0,
         2,
         0.0,
         2350.0},
    };
    for (const auto& c : cases) {
        const auto series = make_series(c.bars);
        const Evaluation got = evaluate_signal(series, test::T0, c.sig, std::stoi(c.target),
                                               std::nullopt, nullptr, c.options);
        // Comparing the whole variant checks both that no trade came out and that the reason is
        // the expected one. There are no trade figures left to check after that.
        if (const auto* reason = std::get_if<NotEvaluable>(&c.expected)) {
            EXPECT_EQ(got, Evaluation(*reason)) << c.name;
            continue;
        }
        const auto* r = std::get_if<TradeResult>(&got);
        // Stops the test if a reason came back where a trade was expected, since r is dereferenced
        // from here on.
        ASSERT_NE(r, nullptr) << c.name;
        EXPECT_EQ(r->result, std::get<TradeResult>(c.expected).result) << c.name;
        EXPECT_DOUBLE_EQ(r->entry, c.entry) << c.name;
        EXPECT_EQ(r->entry_candle, test::at_minute(c.entry_index)) << c.name;
        EXPECT_EQ(r->hit_candle, test::at_minute(c.hit_index)) << c.name;
        // A tolerance is needed because differences such as 2360 - 2341.7 have no exact binary
        // value.
        EXPECT_NEAR(r->pnl_pts, c.pnl, 1e-9) << c.name;
        EXPECT_EQ(r->exit_price, c.exit) << c.name;
    }
}

TEST(BidAsk, EachSideOpensAndClosesAtItsOwnPrice) {
    const BidAsk buy_side(signal::Direction::Buy, 0.5);
    const BidAsk sell_side(signal::Direction::Sell, 0.5);
    // The spread is charged once per trade: a buy pays it on opening, a sell on closing. All
    // prices here are multiples of a half, which binary stores exactly, so plain equality is
    // enough.
    EXPECT_EQ(buy_side.entry_at(2350.0), 2350.5);
    EXPECT_EQ(sell_side.entry_at(2350.0), 2350.0);
    // A close at a candle's open: a BUY sells at the bid, a SELL buys back at the ask.
    EXPECT_EQ(buy_side.exit_at_open(2352.0), 2352.0);
    EXPECT_EQ(sell_side.exit_at_open(2352.0), 2352.5);
    // gain takes the entry first and the exit second and is positive for a profit on either side:
    // 2352 - 2350.5 = 1.5 for the buy, 2350 - 2352.5 = -2.5 for the sell.
    EXPECT_EQ(buy_side.gain(2350.5, 2352.0), 1.5);
    EXPECT_EQ(sell_side.gain(2350.0, 2352.5), -2.5);
}

TEST(BidAsk, ExcursionsAreOnTheExitSide) {
    // A SELL at 2350 with a spread of 0.5: the ask ran up to 2355.5 and down to 2341.5.
    const auto series =
        make_series({ENTRY, range(2341.0, 2355.0), range(2339.5, 2352.0), range(2300.0, 2400.0)});
    // The third candle's low of 2339.5 puts the ask at 2340 and closes the trade there. The last
    // candle, from 2300 to 2400, comes after the close; if it were counted, both excursions would
    // be far too large.
    const auto r = backtest_signal(series, test::T0, sell({2340.0}, 2360.0), "1", std::nullopt,
                                   nullptr, costs(0.5, 0.0));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->result, Outcome::Win);
    EXPECT_DOUBLE_EQ(r->mfe_pts, 2350.0 - 2340.0);
    EXPECT_DOUBLE_EQ(r->mae_pts, 2355.5 - 2350.0);
    // The gain of 10 points divided by the 10 points between the entry at 2350 and the stop at
    // 2360.
    EXPECT_EQ(r->r_multiple, 1.0);
    // Counted from the start of the entry candle to the start of the closing candle, two
    // one-minute candles later.
    EXPECT_EQ(duration_minutes(*r), 2.0);
}

TEST(TradeManagement, IndependentHitsAndRrKeepTheSignalsStopAndLevels) {
    // TP1 reached, then the break-even stop closes the trade, then TP2 and TP3 are reached.
    const auto series =
        make_series({ENTRY, range(2351.0, 2361.0), range(2349.0, 2355.0), range(2355.0, 2381.0)});
    // Without options the dip to 2349 is harmless, as the stop is at 2340, and the trade goes on
    // to TP3. With break-even after TP1 the same dip closes it.
    const auto plain = backtest_signal(series, test::T0, buy(THREE, 2340.0), "3", std::nullopt);
    const auto managed = backtest_signal(series, test::T0, buy(THREE, 2340.0), "3", std::nullopt,
                                         nullptr, be_after(1));
    ASSERT_TRUE(plain && managed);
    EXPECT_EQ(plain->result, Outcome::Win);
    EXPECT_EQ(managed->result, Outcome::BreakEven);
    // The hits are judged against the signal's own stop and levels, not the moved stop, so
    // managing the trade must not alter them.
    EXPECT_EQ(managed->indep_hits, plain->indep_hits);
    EXPECT_EQ(managed->rr, plain->rr);
    // The result reports the signal's stop, although the working stop had moved to 2350 by the
    // time the trade closed.
    EXPECT_EQ(managed->sl, 2340.0);
}

TEST(TradeManagement, RiskSizingGivesEachTradeTheSameRiskInMoney) {
    // The one point won at 2351 less a commission of 2.2 leaves -1.2 points, so the money is
    // negative although the outcome is a win.
    TradeOptions o = commission(2.2);
    o.risk_pct = 1.0;
    o.balance = 10000.0;
    // 100 at risk over a stop 10 points away: 10 per point.
    const auto win = backtest_signal(make_series({ENTRY, range(2350.0, 2351.0)}), test::T0,
                                     buy({2351.0}, 2340.0), "1", std::nullopt, nullptr, o);
    ASSERT_TRUE(win);
    // -1.2 points at 10 per point. The commission affects the result but not the size, which
    // depends on the distance to the stop alone.
    EXPECT_EQ(win->pnl_money, -12.0);
    o.balance = 333.0; // 3.33 at risk: 0.333 per point, -1.2 points give -0.3996
    const auto small = backtest_signal(make_series({ENTRY, range(2350.0, 2351.0)}), test::T0,
                                       buy({2351.0}, 2340.0), "1", std::nullopt, nullptr, o);
    // The money is rounded to two decimals, so -0.3996 becomes -0.4.
    EXPECT_EQ(small->pnl_money, -0.4);
    const auto ambiguous = backtest_signal(make_series({ENTRY, range(2339.0, 2361.0)}), test::T0,
                                           buy({2360.0}, 2340.0), "1", std::nullopt, nullptr, o);
    ASSERT_TRUE(ambiguous);
    EXPECT_EQ(ambiguous->result, Outcome::Ambiguous);
    // An ambiguous trade has two possible results, so no single amount is given even though risk
    // and balance are set.
    EXPECT_FALSE(ambiguous->pnl_money);
}

TEST(TradeOptionsCheck, RefusesBadValuesWithAClearLine) {
    struct Row {
        TradeOptions options;
        std::optional<std::string> error;
    };
    TradeOptions risk_only;
    risk_only.risk_pct = 1.0;
    TradeOptions balance_only;
    balance_only.balance = 1000.0;
    // Each variant copies the one before and changes a field or two, so that one rule is broken at
    // a time. full_risk sits exactly on the limit of 100 and must pass.
    TradeOptions too_much_risk = risk_only;
    too_much_risk.balance = 1000.0;
    too_much_risk.risk_pct = 100.5;
    TradeOptions full_risk = too_much_risk;
    full_risk.risk_pct = 100.0;
    TradeOptions huge_balance = full_risk;
    huge_balance.balance = 1e308;
    // The limits are tested from both sides: costs of exactly 1000 pass and 1000.5 fails, and TP
    // numbers 0 and 11 lie just outside 1 to 10. The eleven equal shares add up to about 100, so
    // their count is what the message must name.
    const Row rows[] = {
        {TradeOptions{}, std::nullopt},
        {full_risk, std::nullopt},
        {partials({33.3, 33.3, 33.4}), std::nullopt},
        {costs(-0.1, 0.0), "The spread must be 0 or more points."},
        {costs(0.0, -2.0), "The commission must be 0 or more points."},
        {costs(1000.0, 1000.0), std::nullopt},
        {costs(1e308, 0.0), "The spread must be at most 1,000 points."},
        {costs(0.0, 1000.5), "The commission must be at most 1,000 points."},
        {be_after(1, 5000.0), "The break-even offset must be at most 1,000 points."},
        {huge_balance, "The starting balance must be at most 1,000,000,000,000."},
        {be_after(0), "The break-even TP number must be from 1 to 10."},
        {be_after(11), "The break-even TP number must be from 1 to 10."},
        {be_after(1, -1.0), "The break-even offset must be 0 or more points."},
        {partials({50, 30, 30}), "The partial-close shares must sum to 100 (they sum to 110)."},
        {partials({50, 0, 50}), "Every partial-close share must be a percentage above 0."},
        {partials(std::vector<double>(11, 100.0 / 11)),
         "Partial closes take at most 10 shares, one per TP level."},
        {risk_only, "A risk per trade needs a starting balance."},
        {balance_only, "A starting balance needs a risk per trade."},
        {too_much_risk, "The risk per trade must be a percentage above 0 and at most 100."},
    };
    for (const auto& row : rows) {
        const auto errors = trade_options_errors(row.options);
        // Only the first message is compared, and a row without an error expects an empty list.
        EXPECT_EQ(errors.empty() ? std::nullopt : std::optional(errors.front()), row.error);
    }
    TradeOptions two_bad = costs(-1.0, 0.0);
    two_bad.be_after = 12;
    // A negative spread and TP number 12 must both be reported: checking goes on after the first
    // error.
    EXPECT_EQ(trade_options_errors(two_bad).size(), 2u);
    // An option at its default value counts as off; the offset alone changes nothing.
    EXPECT_TRUE(be_after(3).any());
    EXPECT_TRUE(costs(0.0, 0.5).any());
    EXPECT_FALSE(costs(0.0, 0.0).any());
    TradeOptions offset_only;
    offset_only.be_offset = 3.0;
    EXPECT_FALSE(offset_only.any());
}

TEST(TradeOptionsCheck, ReadsTheTypedTexts) {
    // The texts stand in the order spread, commission, break-even TP, offset, shares, risk and
    // balance, then the trail flag. Spaces around a number or after a comma and a leading plus
    // sign are accepted.
    const auto all =
        read_trade_options({"0.3", " 0.1 ", "2", "+0.5", "50, 30,20", "1", "10000", true});
    EXPECT_TRUE(all.errors.empty());
    TradeOptions expected = costs(0.3, 0.1);
    expected.be_after = 2;
    expected.be_offset = 0.5;
    expected.partials = {50, 30, 20};
    expected.trail = true;
    expected.risk_pct = 1.0;
    expected.balance = 10000.0;
    EXPECT_EQ(all.options, expected);
    EXPECT_EQ(read_trade_options({}).options, TradeOptions{});

    struct Row {
        TradeOptionTexts texts;
        std::vector<std::string> errors;
    };
    // Text that cannot be read is quoted back in its message. Readable values go through the range
    // checks as well, which is why the last row yields three messages, in the order of the fields.
    const Row rows[] = {
        {{"abc", "", "", "", "", "", "", false}, {"The spread must be a number, got \"abc\"."}},
        {{"", "", "1.5", "", "", "", "", false},
         {"The break-even TP number must be from 1 to 10."}},
        {{"", "", "", "", "50;50", "", "", false},
         {"Partial closes must be percentages separated by commas, got \"50;50\"."}},
        {{"-1", "", "", "", "60,60", "5", "", false},
         {"The spread must be 0 or more points.",
          "The partial-close shares must sum to 100 (they sum to 120).",
          "A risk per trade needs a starting balance."}},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(read_trade_options(row.texts).errors, row.errors);
    }
}

TEST(TradeManagementStats, BreakEvenIsNeitherWinNorLoss) {
    auto trade = [](Outcome result, double pnl, std::optional<double> money = std::nullopt) {
        TradeResult r;
        r.result = result;
        r.pnl_pts = pnl;
        r.pnl_money = money;
        r.rr = 1.0;
        return r;
    };
    // The order matters for streaks and drawdown. The running points are 10, 11, 16, 6, 5.5, 5.5
    // and 1.5; the ambiguous trade adds nothing.
    const std::vector<TradeResult> results{
        trade(Outcome::Win, 10.0, 100.0),      trade(Outcome::BreakEven, 1.0, 10.0),
        trade(Outcome::Win, 5.0, 50.0),        trade(Outcome::Loss, -10.0, -100.0),
        trade(Outcome::BreakEven, -0.5, -5.0), trade(Outcome::Ambiguous, 0.0),
        trade(Outcome::Loss, -4.0, -40.0),
    };
    TradeOptions sized;
    sized.risk_pct = 1.0;
    sized.balance = 10000.0;
    const Stats s = compute_stats(results, sized);
    EXPECT_EQ(s.wins, 2);
    EXPECT_EQ(s.losses, 2);
    EXPECT_EQ(s.total, 4);
    EXPECT_EQ(s.breakevens, 2);
    EXPECT_EQ(s.ambiguous, 1);
    EXPECT_DOUBLE_EQ(s.be_pts, 0.5);
    // Wins over decided trades, 2 of 4. The rate below also counts the two break-evens in the
    // divisor, and so does the expectancy; the ambiguous trade is in neither.
    EXPECT_DOUBLE_EQ(s.winrate, 0.5);
    EXPECT_DOUBLE_EQ(s.winrate_with_be, 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.avg_win_pts, 7.5);
    EXPECT_DOUBLE_EQ(s.avg_loss_pts, -7.0);
    EXPECT_DOUBLE_EQ(s.total_pts, 1.5);
    EXPECT_DOUBLE_EQ(s.expectancy_pts, 1.5 / 6.0);
    // Break-evens count in the sums by their sign: 10 + 1 + 5 = 16 and -10 - 0.5 - 4 = -14.5. They
    // are left out of the average win and loss above.
    EXPECT_DOUBLE_EQ(s.sum_pos_pts, 16.0);
    EXPECT_DOUBLE_EQ(s.sum_neg_pts, -14.5);
    // From the peak of 16 down to the last value of 1.5.
    EXPECT_DOUBLE_EQ(s.max_drawdown_pts, -14.5);
    EXPECT_EQ(s.streak_wins, 2); // the BE between the two wins neither breaks nor extends
    // The two losses are separated by a break-even and an ambiguous trade, and neither ends the
    // streak.
    EXPECT_EQ(s.streak_losses, 2);
    ASSERT_TRUE(s.money);
    // 100 + 10 + 50 - 100 - 5 - 40 = 15, which is 0.0015 of the 10000 balance. The drawdown runs
    // from the peak of 160 down to 15.
    EXPECT_DOUBLE_EQ(s.money->net, 15.0);
    EXPECT_DOUBLE_EQ(s.money->return_on_balance, 0.0015);
    EXPECT_DOUBLE_EQ(s.money->account_drawdown, -145.0);
    // The trades still carry money amounts, but without a risk and a balance in the options no
    // money block is made.
    EXPECT_FALSE(compute_stats(results).money);
}

// The trade of a signal without an entry price found by visiting every candle of the window,
// with the rules written out one by one: the fill at the reference close (a BUY's at the ask),
// exits on the exit side, and every candle from the entry to the close for the excursions.
struct Walked {
    // The walk fills these fields by position, so their order matters. It passes 0.0 for entry,
    // because finish sets entry, mfe and mae.
    Outcome result;
    std::size_t candle;
    double entry = 0.0;
    // All three are in points before commission. profit is for a decided trade; win and loss are
    // for an ambiguous one only.
    double profit = 0.0, win = 0.0, loss = 0.0;
    double exit = 0.0;
    double mfe = 0.0, mae = 0.0;
};

// Returns nothing both when the signal gives no valid trade and when the trade is still open at
// the end of the window. tp_target counts from 1 and must be at least 1.
std::optional<Walked> walk_every_candle(const CandleSeries& data, double candle_secs,
                                        std::size_t entry_candle, const signal::Signal& sig,
                                        int tp_target, const TradeOptions& o) {
    const bool is_buy = sig.direction == signal::Direction::Buy;
    // Multiplying by sign makes a move in the trade's favour positive on both sides, so most
    // comparisons below need writing only once.
    const double sign = is_buy ? 1.0 : -1.0;
    const double s = o.spread;
    const double entry = data.close()[entry_candle] + (is_buy ? s : 0.0);
    std::vector<double> levels;
    for (const double tp : sig.tp_list) {
        // A level must lie strictly beyond the entry, spread included. With a close of 2000 and a
        // spread of 0.3 a buy enters at 2000.3, so a level at 2000.2 is dropped and the remaining
        // ones move up in number.
        if (sign * (tp - entry) > 0.0) {
            levels.push_back(tp);
        }
    }
    if (sign * (entry - sig.sl) <= 0.0 || levels.empty()) {
        return std::nullopt;
    }
    // Nearest level first, which for a sell means the highest price first. The loop over reached
    // levels depends on this order.
    std::sort(levels.begin(), levels.end(),
              [&](double a, double b) { return sign * a < sign * b; });
    // Levels past the target are cut off. With fewer levels than the target asks for, the last one
    // becomes the target: target 6 with three levels means the third. The list is not empty here,
    // so target below cannot wrap around.
    levels.resize(std::min<std::size_t>(levels.size(), static_cast<std::size_t>(tp_target)));
    // A SELL closes on the ask, the bid plus the spread.
    auto reaches = [&](std::size_t i, double price) {
        // The ask reaches a sell's level when low + s <= price; the spread is moved to the other
        // side of the comparison.
        return is_buy ? data.high()[i] >= price : data.low()[i] <= price - s;
    };
    auto stopped = [&](std::size_t i, double stop) {
        return is_buy ? data.low()[i] <= stop : data.high()[i] >= stop - s;
    };
    // The entry candle counts as the first of the CANDLES_FORWARD candles, and the end of the data
    // can cut the window short.
    const std::size_t end = std::min(data.size(), entry_candle + CANDLES_FORWARD);
    auto finish = [&](Walked w) {
        w.entry = entry;
        double high = data.high()[entry_candle];
        double low = data.low()[entry_candle];
        // Runs up to and including the closing candle and takes each candle's whole range, even
        // the part that came before the entry or after the exit.
        for (std::size_t i = entry_candle; i <= w.candle; ++i) {
            high = std::max(high, data.high()[i]);
            low = std::min(low, data.low()[i]);
        }
        // A sell's best price is its lowest ask, hence low + s, and its worst is the highest ask.
        // A buy closes on the bid and uses the candle's prices as they are.
        const double best = is_buy ? high : low + s;
        const double worst = is_buy ? low : high + s;
        w.mfe = sign * (best - entry);
        w.mae = sign * (entry - worst);
        return w;
    };
    const std::size_t target = levels.size() - 1;
    const double signal_stop = sig.sl;
    // Without management only the target and the signal's stop can end the trade, so nearer levels
    // are ignored.
    if (!o.managed()) {
        for (std::size_t i = entry_candle; i < end; ++i) {
            const bool hit = reaches(i, levels[target]);
            const bool stop = stopped(i, signal_stop);
            const double win = sign * (levels[target] - entry);
            const double loss = sign * (signal_stop - entry);
            // One coarse candle does not tell which price came first, so both results are kept.
            // For shorter candles this is skipped, and testing hit before stop gives the target
            // precedence.
            if (hit && stop && candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
                return finish({Outcome::Ambiguous, i, 0.0, 0.0, win, loss});
            }
            if (hit) {
                return finish({Outcome::Win, i, 0.0, win, 0.0, 0.0, levels[target]});
            }
            if (stop) {
                return finish({Outcome::Loss, i, 0.0, loss, 0.0, 0.0, signal_stop});
            }
        }
        return std::nullopt;
    }
    const double to_entry = entry + sign * o.be_offset;
    double stop = signal_stop;
    // Set once a share has closed or the stop has moved. Until then the outcome is simply that of
    // the target or stop that ended the trade.
    bool changed = false;
    // Index of the first level not reached yet, so that each level closes its share only once.
    std::size_t next = 0;
    // open is the percentage still held; closed sums percentage times points and is divided by 100
    // at the end. Half closed at +10 and half at -6 gives (500 - 300) / 100 = 2.
    double open = 100.0, closed = 0.0;
    // What nothing changed ends as the plain trade; anything else by its points.
    auto decided = [&](Outcome plain, std::size_t i, double exit) {
        const double points = closed / 100.0;
        Outcome result = plain;
        if (changed) {
            // The 0.001 absorbs rounding errors. With an offset of 0.2 a total from about 0 up to
            // 0.2 is break-even, so a stop hit exactly at the entry plus the offset is not a win.
            result = points < -0.001                 ? Outcome::Loss
                     : points <= o.be_offset + 0.001 ? Outcome::BreakEven
                                                     : Outcome::Win;
        }
        return finish({result, i, 0.0, points, 0.0, 0.0, exit});
    };
    for (std::size_t i = entry_candle; i < end; ++i) {
        std::vector<std::size_t> reached;
        // Stops at the first level not reached. As the levels are sorted by distance, the ones
        // after it cannot have been reached either.
        for (std::size_t k = next; k <= target && reaches(i, levels[k]); ++k) {
            reached.push_back(k);
        }
        const bool stop_touched = stopped(i, stop);
        // Here any open level together with the stop is enough, not just the target, since each
        // level may close a share or move the stop. The two results send everything still open to
        // the target or to the current stop: with half closed at +10 and the target at +30 the
        // trade ends at 20 or, with the stop at -10, at 0.
        if (stop_touched && !reached.empty() && candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
            return finish({Outcome::Ambiguous, i, 0.0, 0.0,
                           (closed + open * sign * (levels[target] - entry)) / 100.0,
                           (closed + open * sign * (stop - entry)) / 100.0});
        }
        for (const std::size_t k : reached) {
            // A level with no share in the list closes nothing but can still move the stop.
            double share = k < o.partials.size() ? o.partials[k] : 0.0;
            // The target takes all that is left, whatever its own share says, and no level can
            // close more than is still open.
            if (k == target || share > open) {
                share = open;
            }
            closed += share * sign * (levels[k] - entry);
            open -= share;
            if (k == target || open <= 1e-9) {
                // Closing everything before the target counts as a change, so the points decide.
                // The same holds at the target if something changed earlier: a small total within
                // the offset is then break-even and not a win.
                changed = changed || k != target;
                return decided(Outcome::Win, i, levels[k]);
            }
            changed = changed || share > 0.0;
        }
        // Reached together with a level only in short candles, where the levels have already
        // closed their shares. What remains closes at the stop in force when the candle began.
        if (stop_touched) {
            closed += open * sign * (stop - entry);
            return decided(Outcome::Loss, i, stop);
        }
        // Moves are worked out after the stop test, so they take effect from the next candle.
        // Otherwise a dip that came before the level in the same candle could close the trade at
        // the new stop.
        std::vector<double> moves;
        // be_after counts TPs from 1 and the indices from 0. A number beyond the target is never
        // found, so the stop then stays where it is.
        if (o.be_after && !reached.empty() &&
            std::find(reached.begin(), reached.end(), std::size_t(*o.be_after - 1)) !=
                reached.end()) {
            moves.push_back(to_entry);
        }
        if (o.trail && !reached.empty()) {
            // The stop trails one level behind the furthest one reached: TP3 moves it to TP2, and
            // TP1 alone to the entry plus the offset.
            moves.push_back(reached.back() == 0 ? to_entry : levels[reached.back() - 1]);
        }
        for (const double m : moves) {
            // The stop only ever moves towards profit. If the offset put it at +0.2 and the trail
            // asks for a level at +0.1, that move is dropped.
            if (sign * (m - stop) > 0) {
                stop = m;
                changed = true;
            }
        }
        if (!reached.empty()) {
            next = reached.back() + 1;
        }
    }
    return std::nullopt;
}

// Each candle opens at the previous close, and the wicks are added outside the body, so high and
// low always enclose open and close.
CandleSeries random_series(std::mt19937_64& rng, std::size_t count, seconds spacing) {
    std::normal_distribution<double> move(0.0, 0.5);
    std::uniform_real_distribution<double> wick(0.0, 0.5);
    std::vector<Bar> bars;
    double price = 2000.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double close = price + move(rng);
        // Values in braces are evaluated from left to right, so the high's wick is drawn before
        // the low's and a seed gives the same candles on each run.
        bars.push_back(
            {price, std::max(price, close) + wick(rng), std::min(price, close) - wick(rng), close});
        price = close;
    }
    return make_series(bars, test::T0, spacing);
}

// Each option is switched on or off by its own draw, so that combinations occur too, among them an
// offset with nothing to use it.
TradeOptions random_options(std::mt19937_64& rng) {
    const std::vector<std::vector<double>> share_sets = {{},    {50, 50},         {30, 30, 40},
                                                         {100}, {20, 30, 25, 25}, {10, 90}};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    TradeOptions o;
    o.spread = pick(3) == 0 ? 0.3 : 0.0;
    o.commission = pick(3) == 0 ? 0.125 : 0.0;
    // Break-even is off in one case out of five, otherwise it follows TP1 to TP4, which may lie
    // beyond the levels the signal has.
    if (const int n = pick(5); n > 0) {
        o.be_after = n;
    }
    o.be_offset = pick(2) == 0 ? 0.0 : 0.2;
    // The 6 must match the number of share sets above; a larger number would index past the end.
    o.partials = share_sets[static_cast<std::size_t>(pick(6))];
    o.trail = pick(2) == 0;
    return o;
}

TEST(TradeManagementRandomised, AgreesWithAWalkOverEveryCandle) {
    std::mt19937_64 rng(18);
    std::map<std::string, int> seen;
    for (int round = 0; round < 40; ++round) {
        // Every fourth round uses 10-second candles, so the rule that the level comes before the
        // stop is exercised as well as the ambiguous one.
        const seconds spacing = round % 4 == 0 ? seconds(10) : seconds(60);
        const std::size_t size = std::uniform_int_distribution<std::size_t>(50, 4000)(rng);
        const auto data = random_series(rng, size, spacing);
        // Built once for each series and shared by its 150 signals; it must come from the same
        // data that is passed along with it.
        const PriceArrays arrays = build_price_arrays(data);
        std::uniform_int_distribution<std::size_t> candle(0, size - 1);
        std::uniform_real_distribution<double> wide(0.2, 12.0);
        std::uniform_real_distribution<double> tight(0.05, 1.0); // often inside one candle
        std::uniform_int_distribution<int> level_count(1, 5);
        for (int q = 0; q < 150; ++q) {
            const std::size_t entry_candle = candle(rng);
            const double close = data.close()[entry_candle];
            const bool is_buy = q % 2 == 0;
            const double sign = is_buy ? 1.0 : -1.0;
            // q % 2 picks the side and q % 4 the distances, so buys and sells both get tight and
            // wide levels.
            auto distance = [&, near = q % 4 < 2](std::mt19937_64& g) {
                return near ? tight(g) : wide(g);
            };
            std::vector<double> levels;
            for (int k = level_count(rng); k > 0; --k) {
                levels.push_back(close + sign * distance(rng));
            }
            std::sort(levels.begin(), levels.end(),
                      [&](double a, double b) { return sign * a < sign * b; });
            // The model would treat two equal levels as separate TP numbers, so duplicates are
            // removed. unique only finds neighbours and relies on the sort before it.
            levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
            const double stop = close - sign * distance(rng);
            // Goes up to 6 while a signal has at most five levels, so the case of a target beyond
            // the last level is covered.
            const int tp_target = std::uniform_int_distribution<int>(1, 6)(rng);
            const TradeOptions o = random_options(rng);
            const signal::Signal sig{is_buy ? signal::Direction::Buy : signal::Direction::Sell,
                                     std::nullopt,
                                     levels,
                                     stop,
                                     true,
                                     false};

            const Timestamp at = data.time()[entry_candle];
            const auto got =
                backtest_signal(data, at, sig, std::to_string(tp_target), std::nullopt, &arrays, o);
            const auto expected =
                walk_every_candle(data, arrays.candle_secs, entry_candle, sig, tp_target, o);
            const std::string where = "round " + std::to_string(round) + " q " + std::to_string(q);
            ASSERT_EQ(got.has_value(), expected.has_value()) << where;
            // Counted before the early continue, so that signals without a trade are tallied under
            // "none" as well.
            ++seen[got ? std::string(to_text(got->result)) : "none"];
            // Every TP number's trade, found on the way, is that number's own run.
            const SweptEvaluation swept =
                evaluate_signal_levels(data, at, sig, tp_target, std::nullopt, &arrays, o);
            // k counts from 0 and the TP number from 1, hence k + 1 for the separate run.
            for (std::size_t k = 0; k < swept.levels.size(); ++k) {
                const auto alone =
                    backtest_signal(data, at, sig, std::to_string(k + 1), std::nullopt, &arrays, o);
                ASSERT_EQ(swept.levels[k].has_value(), alone.has_value()) << where << " tp " << k;
                if (alone) {
                    EXPECT_EQ(*swept.levels[k], (LevelTrade{alone->result, alone->pnl_pts}))
                        << where << " tp " << k;
                }
            }
            EXPECT_EQ(std::get_if<TradeResult>(&swept.at_target) != nullptr, got.has_value());
            if (!got) {
                continue;
            }
            EXPECT_EQ(got->result, expected->result) << where;
            EXPECT_EQ(got->entry, expected->entry) << where;
            EXPECT_EQ(got->hit_candle, data.time()[expected->candle]) << where;
            // The model's candle count converted to minutes: three 10-second candles make 0.5.
            EXPECT_EQ(duration_minutes(*got),
                      static_cast<double>((expected->candle - entry_candle) * spacing.count()) /
                          60.0)
                << where;
            // The model's value is rounded to three decimals, halves to even, just as the result
            // reports it. That is what makes exact equality possible.
            EXPECT_EQ(got->mfe_pts, round_half_even(expected->mfe, 3)) << where;
            EXPECT_EQ(got->mae_pts, round_half_even(expected->mae, 3)) << where;
            const double commission = o.commission;
            // Each alternative loses the commission before rounding; rounding first could shift
            // the last decimal.
            if (got->result == Outcome::Ambiguous) {
                EXPECT_EQ(got->pnl_win_pts, round_half_even(expected->win - commission, 3))
                    << where;
                EXPECT_EQ(got->pnl_loss_pts, round_half_even(expected->loss - commission, 3))
                    << where;
                EXPECT_FALSE(got->exit_price || got->r_multiple) << where;
            } else {
                EXPECT_EQ(got->pnl_pts, round_half_even(expected->profit - commission, 3)) << where;
                EXPECT_EQ(got->exit_price, expected->exit) << where;
                // Worked out from the points already rounded and net of commission, over the
                // distance from the entry to the signal's original stop, not the moved one.
                EXPECT_EQ(got->r_multiple,
                          round_half_even(got->pnl_pts / std::abs(got->entry - stop), 2))
                    << where;
            }
        }
    }
    // Guards the test itself: of the 6000 signals each outcome must turn up more than 50 times, or
    // agreement would say little about the rarer ones.
    for (const char* outcome : {"WIN", "LOSS", "BE", "AMBIGUOUS", "none"}) {
        EXPECT_GT(seen[outcome], 50) << outcome;
    }
}

// With every option at its default the simulation gives today's results, bit for bit.
TEST(TradeManagementRandomised, DefaultOptionsChangeNothing) {
    std::mt19937_64 rng(7);
    const auto data = random_series(rng, 20000, seconds(60));
    const PriceArrays arrays = build_price_arrays(data);
    // The offset only matters once break-even or the trail moves the stop, so on its own it must
    // leave the result as it was.
    TradeOptions offset_only;
    offset_only.be_offset = 1.0;
    std::uniform_int_distribution<std::size_t> candle(0, data.size() - 1);
    std::uniform_real_distribution<double> distance(0.2, 12.0);
    for (int q = 0; q < 2000; ++q) {
        const std::size_t c = candle(rng);
        const double m = data.close()[c];
        const double sign = q % 2 == 0 ? 1.0 : -1.0;
        // The second level is at least 12.2 points away and the first less than 12, or equal at
        // most, so they are in order and distinct without sorting.
        const signal::Signal sig{q % 2 == 0 ? signal::Direction::Buy : signal::Direction::Sell,
                                 std::nullopt,
                                 {m + sign * distance(rng), m + sign * (12.0 + distance(rng))},
                                 m - sign * distance(rng),
                                 true,
                                 false};
        // Runs without the options argument, so the first comparison below also pins what that
        // argument defaults to.
        const auto plain = backtest_signal(data, data.time()[c], sig, "2", std::nullopt, &arrays);
        EXPECT_EQ(
            backtest_signal(data, data.time()[c], sig, "2", std::nullopt, &arrays, TradeOptions{}),
            plain);
        EXPECT_EQ(
            backtest_signal(data, data.time()[c], sig, "2", std::nullopt, &arrays, offset_only),
            plain);
    }
}

} // namespace
} // namespace orvex::engine
