/*
 * Checks how replies to a signal, such as a close, a moved stop or a cancel, change the trade that
 * evaluate_signal computes. A table of small candle sets fixes the expected result, closing candle
 * and points for each situation, and a second test covers the two totals of an ambiguous candle.
 * The last test draws random signals and replies and compares evaluate_signal with walk_by_hand, a
 * plain loop that shares no code with it, so a change to the trading rules has to be made in both.
 */
#include "engine/backtest_signal.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <variant>

namespace orvex::engine {
namespace {

using signal::Instruction;
using signal::InstructionKind;
using test::at_minute;
using test::Bar;
using test::make_series;

using K = InstructionKind;

// A BUY at the market, entered at 2350 (the close of the 10:00 candle), stop 2340.
signal::Signal buy() {
    // The targets lie 10, 20 and 30 points above the fill and the stop 10 below, so expected
    // points can be read straight off the prices.
    return {signal::Direction::Buy, std::nullopt, {2360.0, 2370.0, 2380.0}, 2340.0, true, false};
}

// Mirror of buy(): filled at 2350 too, with the targets below the entry and the stop 10 points
// above it.
signal::Signal sell() {
    return {signal::Direction::Sell, std::nullopt, {2340.0, 2330.0}, 2360.0, true, false};
}

// A BUY limit at 2345 posted at 10:00, stop 2335.
signal::Signal buy_limit() {
    // The target is 15 points above the limit, hence the 15 points expected once a fill at 2345
    // reaches 2360.
    return {signal::Direction::Buy, 2345.0, {2360.0}, 2335.0, false, true};
}

// A BUY at 2350, stop 2340.
signal::Signal buy_at_2350() {
    return {signal::Direction::Buy, 2350.0, {2360.0}, 2340.0, false, false};
}

// Open, high, low, close.
const Bar ENTRY{2350.0, 2350.0, 2350.0, 2350.0};

TimedInstruction at(int minute, int second, InstructionKind kind, double value = 0.0) {
    // The single value becomes a price for NewStop or a percentage for PartialClose. Other kinds
    // get zero in both fields, so the random test may pass a value with whatever kind it draws.
    Instruction what{kind, kind == K::NewStop ? value : 0.0, kind == K::PartialClose ? value : 0.0};
    return {at_minute(minute, second), what};
}

struct Case {
    const char* name;
    signal::Signal sig;
    std::vector<Bar> bars; // one a minute from 10:00
    std::vector<TimedInstruction> instructions;
    // Holds either the outcome of a trade or the reason there is none; with a reason, hit_minute
    // and pnl are not compared.
    std::variant<Outcome, NotEvaluable> result;
    int hit_minute = 0;
    double pnl = 0.0;
    // Only the first character is read, as a digit, so the target number has to stay between 1 and
    // 9.
    const char* target = "1";
    TradeOptions options = {};
    // Seconds after 10:00:00 at which the signal is posted. At 20 the 10:00 candle has already
    // begun, which moves the earliest fill to 10:01.
    int signal_second = 0;
};

TEST(Instructions, HandMadeCandles) {
    // Matters to the SELL case: sold at 2350, it closes at the open of 2347 plus 0.5, so it earns
    // 2.5 points and not 3.
    TradeOptions spread;
    spread.spread = 0.5;
    // Target 1 is reached at 10:01, which earns a stop at the entry of 2350. At the 10:02 open the
    // instruction then puts it at 2345, so the low of 2347 passes and the trade ends at 10:03 with
    // -5. In the opposite order the stop at 2350 would close it at 10:02.
    TradeOptions be_after_tp1;
    be_after_tp1.be_after = 1;
    // Half the position goes at each of the first two targets. After 50 percent is closed at 2355
    // for 2.5 points, each share is a quarter: 2.5 points at 2360 and 5 at 2370, 10 in all.
    TradeOptions halves;
    halves.partials = {50, 50};
    // An instruction acts at the open of the candle after its minute, so one sent at 10:00:00 and
    // one sent at 10:00:59 both act at 10:01. Points are weighted by the share closed: half at
    // 2355 earns 2.5 and half at 2360 earns 5, together 7.5. If the stop at 2340 takes the second
    // half instead, it loses 5 and the total is -2.5.
    const Case cases[] = {
        {"break-even, then the price comes back to the entry",
         buy(),
         {ENTRY, {2352, 2355, 2351, 2354}, {2354, 2354, 2349, 2350}},
         {at(0, 30, K::BreakEven)},
         Outcome::BreakEven,
         2,
         0.0},
        {"without it the same candles stay open: the plain stop is far",
         buy(),
         {ENTRY, {2352, 2355, 2351, 2354}, {2354, 2354, 2349, 2350}},
         {},
         NotEvaluable::StillOpen},
        {"a new stop on the wrong side of the open closes there",
         buy(),
         {ENTRY, {2350, 2353, 2349, 2352}, {2352, 2353, 2351, 2352}},
         {at(1, 10, K::NewStop, 2356.0)},
         Outcome::Win,
         2,
         2.0},
        {"close now, at the next candle's open",
         buy(),
         {ENTRY, {2345, 2346, 2344, 2345}},
         {at(0, 0, K::Close)},
         Outcome::Loss,
         1,
         -5.0},
        {"close half, then the target",
         buy(),
         {ENTRY, {2355, 2356, 2354, 2355}, {2355, 2361, 2355, 2360}},
         {at(0, 59, K::PartialClose, 50.0)},
         Outcome::Win,
         2,
         7.5},
        {"close half, then the stop",
         buy(),
         {ENTRY, {2355, 2356, 2354, 2355}, {2355, 2355, 2339, 2340}},
         {at(0, 5, K::PartialClose, 50.0)},
         Outcome::Loss,
         2,
         -2.5},
        {"cancel while the limit order waits",
         buy_limit(),
         {{2350, 2352, 2348, 2350},
          {2348, 2350, 2347, 2348},
          {2346, 2348, 2344, 2347},
          {2347, 2361, 2347, 2360}},
         {at(0, 20, K::Cancel)},
         NotEvaluable::Cancelled},
        {"cancel after the fill does nothing",
         buy_limit(),
         {{2350, 2352, 2348, 2350},
          {2348, 2350, 2347, 2348},
          {2346, 2348, 2344, 2347},
          {2347, 2361, 2347, 2360}},
         {at(2, 0, K::Cancel)},
         Outcome::Win,
         3,
         15.0},
        {"cancel of a limit order that never fills",
         buy_limit(),
         {{2350, 2352, 2348, 2350}, {2348, 2350, 2347, 2348}},
         {at(0, 0, K::Cancel)},
         NotEvaluable::Cancelled},
        {"an instruction after the close does nothing",
         buy(),
         {ENTRY, {2350, 2361, 2350, 2360}, {2360, 2360, 2300, 2300}},
         {at(1, 0, K::Close)},
         Outcome::Win,
         1,
         10.0},
        // Posted at 10:00:20, the signal fills inside the 10:01 candle; the replies of its own
        // minute act at that candle's open, when the order is still pending.
        {"in the signal's own minute a stop move is ignored",
         buy_at_2350(),
         {ENTRY, {2351, 2352, 2349, 2350}, {2350, 2350, 2345, 2346}, {2346, 2361, 2346, 2360}},
         {at(0, 40, K::BreakEven)},
         Outcome::Win,
         3,
         10.0,
         "1",
         {},
         20},
        {"in the signal's own minute a cancel cancels",
         buy_at_2350(),
         {ENTRY, {2351, 2352, 2349, 2350}, {2350, 2350, 2345, 2346}, {2346, 2361, 2346, 2360}},
         {at(0, 40, K::Cancel)},
         NotEvaluable::Cancelled,
         0,
         0.0,
         "1",
         {},
         20},
        {"two instructions act in the order written: half closed, the rest at the entry",
         buy(),
         {ENTRY, {2355, 2356, 2354, 2355}, {2355, 2355, 2349, 2350}},
         {at(0, 10, K::PartialClose, 50.0), at(0, 10, K::BreakEven)},
         Outcome::Win,
         2,
         2.5},
        {"the open comes before the candle's touches",
         buy(),
         {ENTRY, {2355, 2356, 2351, 2353}},
         {at(0, 0, K::NewStop, 2352.0)},
         Outcome::Win,
         1,
         2.0},
        {"the moved stop and the target in one candle are ambiguous",
         buy(),
         {ENTRY, {2352, 2353, 2351, 2352}, {2352, 2361, 2349, 2355}},
         {at(0, 0, K::BreakEven)},
         Outcome::Ambiguous,
         2,
         0.0},
        {"a SELL closes on the ask",
         sell(),
         {ENTRY, {2347, 2348, 2346, 2347}},
         {at(0, 0, K::Close)},
         Outcome::Win,
         1,
         2.5,
         "1",
         spread},
        {"the earned break-even applies first; the instruction may move the stop farther",
         buy(),
         {ENTRY, {2355, 2361, 2355, 2358}, {2358, 2358, 2347, 2348}, {2348, 2348, 2344, 2345}},
         {at(1, 0, K::NewStop, 2345.0)},
         Outcome::Loss,
         3,
         -5.0,
         "3",
         be_after_tp1},
        {"a partial close shrinks the shares still to come",
         buy(),
         {ENTRY, {2355, 2356, 2354, 2355}, {2355, 2361, 2355, 2360}, {2360, 2371, 2360, 2370}},
         {at(0, 0, K::PartialClose, 50.0)},
         Outcome::Win,
         3,
         10.0,
         "2",
         halves},
    };
    for (const Case& c : cases) {
        const auto series = make_series(c.bars);
        const Evaluation got =
            evaluate_signal(series, at_minute(0, c.signal_second), c.sig, c.target[0] - '0',
                            std::nullopt, nullptr, c.options, c.instructions);
        if (const auto* reason = std::get_if<NotEvaluable>(&c.result)) {
            ASSERT_TRUE(std::holds_alternative<NotEvaluable>(got)) << c.name;
            EXPECT_EQ(std::get<NotEvaluable>(got), *reason) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TradeResult>(got)) << c.name;
        const TradeResult& r = std::get<TradeResult>(got);
        EXPECT_EQ(r.result, std::get<Outcome>(c.result)) << c.name;
        EXPECT_EQ(r.hit_candle, at_minute(c.hit_minute)) << c.name;
        // An ambiguous candle expects 0 here, because its points are reported as two alternatives
        // instead.
        EXPECT_DOUBLE_EQ(r.pnl_pts, c.pnl) << c.name;
    }
}

// The two alternatives of an ambiguous candle count the parts closed before it; the TP hit
// rates stay those of the signal's own stop and levels.
TEST(Instructions, AmbiguousAlternativesAndHitRates) {
    const auto series = make_series(
        {ENTRY, {2355, 2356, 2354, 2355}, {2355, 2361, 2349, 2355}, {2355, 2371, 2355, 2370}});
    // At 10:01 half closes at 2355 for 2.5 points and the stop moves to 2350. The 10:02 candle
    // spans 2349 to 2361 and touches both sides: the target adds 5 for 7.5, the stop adds nothing
    // and leaves 2.5.
    const std::vector<TimedInstruction> half_then_entry = {at(0, 0, K::PartialClose, 50.0),
                                                           at(0, 0, K::BreakEven)};
    const Evaluation got =
        evaluate_signal(series, at_minute(0), buy(), 1, std::nullopt, nullptr, {}, half_then_entry);
    const TradeResult& r = std::get<TradeResult>(got);
    EXPECT_EQ(r.result, Outcome::Ambiguous);
    EXPECT_DOUBLE_EQ(r.pnl_win_pts, 7.5);
    EXPECT_DOUBLE_EQ(r.pnl_loss_pts, 2.5);
    // The original stop at 2340 is never touched, so the hits go on past the trade's end: 2360 is
    // reached at 10:02 and 2370 at 10:03, while 2380 stays out of reach.
    EXPECT_EQ(r.indep_hits, (std::vector<bool>{true, true, false}));
}

// A market signal entered at the close of the candle it was posted at, with its target at the
// nearest level, walked candle by candle: at each candle after the entry its instructions act at
// the open, then its touches count. Absent while it stays open.
struct Walked {
    Outcome result;
    std::size_t candle;
    // An ambiguous end fills win_points and loss_points and leaves points at zero; other ends do
    // the reverse.
    double points, win_points, loss_points;
};

std::optional<Walked> walk_by_hand(const CandleSeries& data, std::size_t entry_candle, bool buy,
                                   double spread, double stop, double target,
                                   const std::vector<TimedInstruction>& instructions) {
    // A BUY pays the spread on entry, a SELL on exit, so each trade bears it once.
    const double entry = data.close()[entry_candle] + (buy ? spread : 0.0);
    const auto gain = [&](double exit) { return buy ? exit - entry : entry - exit; };
    // A SELL closes on the ask.
    const double ask = buy ? 0.0 : spread;
    // The share of the position still open, and the points already earned by closed parts, each
    // weighted by its share.
    double open = 1.0, closed = 0.0;
    bool changed = false;
    // An untouched trade keeps its plain outcome. Once an instruction has changed it, the total
    // points decide, with 0.001 either side of zero counted as break-even because the weighted
    // sums carry rounding. It reads closed by reference, so closed must be final before the call.
    const auto by_points = [&](Outcome plain) {
        if (!changed) {
            return plain;
        }
        return closed < -0.001   ? Outcome::Loss
               : closed <= 0.001 ? Outcome::BreakEven
                                 : Outcome::Win;
    };
    for (std::size_t i = entry_candle; i < data.size(); ++i) {
        for (const TimedInstruction& order : instructions) {
            // A reply at 10:04:00 or at 10:04:59 acts at the 10:05 open.
            const Timestamp acts =
                std::chrono::floor<std::chrono::minutes>(order.time) + std::chrono::minutes(1);
            // Candles are a minute apart here: the first at or after `acts` is the one at it.
            if (i == entry_candle || data.time()[i] != acts || open == 0.0) {
                continue;
            }
            const double at = data.open()[i] + ask;
            const Instruction& what = order.what;
            // The market trade is filled before an instruction can act, so there is nothing left
            // to cancel.
            if (what.kind == K::Cancel) {
                continue;
            }
            if (what.kind == K::BreakEven || what.kind == K::NewStop) {
                const double x = what.kind == K::BreakEven ? entry : what.price;
                // A stop already passed by the open closes the rest at the open, not at the stop
                // price: a BUY opening at 2352 with a new stop of 2356 exits at 2352.
                if (buy ? x >= at : x <= at) {
                    closed += open * gain(at);
                    open = 0.0;
                    changed = true;
                } else if (x != stop) {
                    // Setting the stop to where it already is does not count as a change, so the
                    // plain outcome still holds.
                    stop = x;
                    changed = true;
                }
            } else {
                // The percentage applies to what is still open: two closes of 50 percent leave a
                // quarter.
                const double part = what.kind == K::Close ? open : open * what.percent / 100.0;
                closed += part * gain(at);
                open -= part;
                changed = true;
            }
        }
        if (open <= 1e-12) {
            // Runs before the touches, since the position ended at the open. Only an instruction
            // can empty it, so changed is true and the Loss passed here is never returned as such.
            return Walked{by_points(Outcome::Loss), i, closed, 0.0, 0.0};
        }
        // A SELL buys back at the ask, so the spread is added to its high and low before
        // comparing; for a BUY ask is zero.
        const bool reached = buy ? data.high()[i] >= target : data.low()[i] + ask <= target;
        const bool stopped = buy ? data.low()[i] <= stop : data.high()[i] + ask >= stop;
        if (reached && stopped) {
            // The order of the touches within a candle is unknown, so both totals are given, each
            // on top of the parts closed earlier.
            return Walked{Outcome::Ambiguous, i, 0.0, closed + open * gain(target),
                          closed + open * gain(stop)};
        }
        if (reached || stopped) {
            closed += open * gain(reached ? target : stop);
            return Walked{by_points(reached ? Outcome::Win : Outcome::Loss), i, closed, 0.0, 0.0};
        }
    }
    return std::nullopt;
}

// About 200 signals of a random channel, each with a few replies at random times, against the
// walk above.
TEST(Instructions, RandomChannelAgainstACandleByCandleWalk) {
    std::mt19937_64 rng(29);
    const CandleSeries data = test::random_walk_series(rng, 4000, 2000.0, 0.6);
    // Starting at minute 3500 at the latest with replies up to 240 minutes later, each reply still
    // acts inside the 4000 candles.
    std::uniform_int_distribution<int> minute(0, 3500), delay(0, 240), second(0, 59), kind(0, 4);
    std::uniform_real_distribution<double> distance(3.0, 25.0), percent(10.0, 90.0);
    std::bernoulli_distribution coin;
    int decided = 0, changed = 0;
    for (int n = 0; n < 200; ++n) {
        const int m = minute(rng);
        const Timestamp posted = at_minute(m);
        // Minute and candle index are interchangeable only while the series has one candle a
        // minute from minute zero.
        const std::size_t candle = static_cast<std::size_t>(m);
        const bool buy = coin(rng);
        const double spread = coin(rng) ? 0.3 : 0.0;
        const double close = data.close()[candle];
        const double side = buy ? 1.0 : -1.0;
        const double tp = close + side * distance(rng);
        const double sl = close - side * distance(rng);
        const signal::Signal sig{buy ? signal::Direction::Buy : signal::Direction::Sell,
                                 std::nullopt,
                                 {tp},
                                 sl,
                                 true,
                                 false};
        std::vector<TimedInstruction> replies;
        for (int r = static_cast<int>(rng() % 4); r > 0; --r) {
            // The cast needs the kinds numbered 0 to 4 with NewStop as 1, the one that receives a
            // price.
            const int k = kind(rng);
            // From 9 points on the losing side to 13 on the winning side of the close, so a new
            // stop may lie on either side of the market.
            const double price = close + side * (distance(rng) - 12.0);
            replies.push_back(
                at(m + delay(rng), second(rng), static_cast<K>(k), k == 1 ? price : percent(rng)));
        }
        // Both sides apply replies in list order, so equal times must keep the order in which they
        // were drawn.
        std::stable_sort(replies.begin(), replies.end(),
                         [](const auto& x, const auto& y) { return x.time < y.time; });
        TradeOptions options;
        options.spread = spread;
        const Evaluation got =
            evaluate_signal(data, posted, sig, 1, std::nullopt, nullptr, options, replies);
        const auto expected = walk_by_hand(data, candle, buy, spread, sl, tp, replies);
        const std::string name = "signal " + std::to_string(n);
        if (!expected) {
            ASSERT_TRUE(std::holds_alternative<NotEvaluable>(got)) << name;
            EXPECT_EQ(std::get<NotEvaluable>(got), NotEvaluable::StillOpen) << name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TradeResult>(got)) << name;
        const TradeResult& r = std::get<TradeResult>(got);
        EXPECT_EQ(r.result, expected->result) << name;
        EXPECT_EQ(r.hit_candle, data.time()[expected->candle]) << name;
        if (r.result == Outcome::Ambiguous) {
            EXPECT_NEAR(r.pnl_win_pts, expected->win_points, 0.0006) << name;
            EXPECT_NEAR(r.pnl_loss_pts, expected->loss_points, 0.0006) << name;
        } else {
            EXPECT_NEAR(r.pnl_pts, expected->points, 0.0006) << name;
        }
        ++decided;
        // An exit at neither the signal's own target nor its own stop is counted as the work of an
        // instruction.
        changed += r.exit_price != tp && r.exit_price != sl ? 1 : 0;
    }
    // The channel exercises the instructions, not only the plain trades.
    EXPECT_GT(decided, 150);
    EXPECT_GT(changed, 30);
}

} // namespace
} // namespace orvex::engine
