#include "engine/backtest_signal.h"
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

signal::Signal buy(std::vector<double> tps, double sl) {
    return {signal::Direction::Buy, std::nullopt, std::move(tps), sl, true, false};
}

signal::Signal sell(std::vector<double> tps, double sl) {
    return {signal::Direction::Sell, std::nullopt, std::move(tps), sl, true, false};
}

// Bars of a buy entered at 2350 (the close of the first candle) that stay inside (low, high).
Bar range(double low, double high) { return {low, high, low, high}; }

const Bar ENTRY = range(2350.0, 2350.0);
const std::vector<double> THREE = {2360.0, 2370.0, 2380.0};

TradeOptions be_after(int n, double offset = 0.0) {
    TradeOptions o;
    o.be_after = n;
    o.be_offset = offset;
    return o;
}

TradeOptions partials(std::vector<double> shares) {
    TradeOptions o;
    o.partials = std::move(shares);
    return o;
}

TradeOptions trailing(double offset = 0.0) {
    TradeOptions o;
    o.trail = true;
    o.be_offset = offset;
    return o;
}

TradeOptions costs(double spread, double commission) {
    TradeOptions o;
    o.spread = spread;
    o.commission = commission;
    return o;
}

struct Case {
    const char* name;
    signal::Signal sig;
    std::vector<Bar> bars; // the first candle is the entry candle
    const char* target;
    TradeOptions options;
    std::optional<Outcome> result; // absent: the trade stays open
    int hit_index = 0;
    double pnl = 0.0, pnl_win = 0.0, pnl_loss = 0.0;
    seconds spacing = seconds(60);
};

TEST(TradeManagement, HandMadeCandles) {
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
        {"partial 50/50, the rest stopped at the original stop",
         buy(THREE, 2344.0),
         {ENTRY, range(2351.0, 2361.0), range(2343.0, 2355.0)},
         "2",
         partials({50, 50}),
         Outcome::Loss,
         2,
         2.0,
         0.0,
         2.0},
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
        {"trailing through three levels",
         buy({2360.0, 2370.0, 2380.0, 2390.0}, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2361.0, 2371.0), range(2371.0, 2381.0),
          range(2365.0, 2375.0)},
         "4",
         trailing(),
         Outcome::BreakEven,
         4,
         20.0},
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
         Outcome::Loss,
         1,
         2.0,
         0.0,
         2.0,
         seconds(10)},
        {"costs turn a small win negative",
         buy({2351.0}, 2340.0),
         {ENTRY, range(2350.0, 2351.0)},
         "1",
         costs(1.5, 0.7),
         Outcome::Win,
         1,
         -1.2,
         -1.2,
         0.0},
        {"costs apply to both alternatives of an ambiguous trade",
         buy({2360.0}, 2340.0),
         {ENTRY, range(2339.0, 2361.0)},
         "1",
         costs(0.5, 0.0),
         Outcome::Ambiguous,
         1,
         0.0,
         9.5,
         -10.5},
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
        {"a level without a share closes nothing",
         buy(THREE, 2340.0),
         {ENTRY, range(2351.0, 2361.0), range(2361.0, 2371.0), range(2339.0, 2365.0)},
         "3",
         partials({50}),
         Outcome::Loss,
         3,
         0.0},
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
        ASSERT_EQ(r.has_value(), c.result.has_value()) << c.name;
        if (!r) {
            continue;
        }
        EXPECT_EQ(r->result, *c.result) << c.name;
        EXPECT_EQ(r->hit_candle, test::T0 + c.spacing * c.hit_index) << c.name;
        EXPECT_DOUBLE_EQ(r->pnl_pts, c.pnl) << c.name;
        if (r->result != Outcome::BreakEven) {
            EXPECT_DOUBLE_EQ(r->pnl_win_pts, c.pnl_win) << c.name;
            EXPECT_DOUBLE_EQ(r->pnl_loss_pts, c.pnl_loss) << c.name;
        }
        EXPECT_EQ(r->entry, 2350.0) << c.name;
        EXPECT_FALSE(r->pnl_money) << c.name;
    }
}

TEST(TradeManagement, IndependentHitsAndRrKeepTheSignalsStopAndLevels) {
    // TP1 reached, then the break-even stop closes the trade, then TP2 and TP3 are reached.
    const auto series =
        make_series({ENTRY, range(2351.0, 2361.0), range(2349.0, 2355.0), range(2355.0, 2381.0)});
    const auto plain = backtest_signal(series, test::T0, buy(THREE, 2340.0), "3", std::nullopt);
    const auto managed = backtest_signal(series, test::T0, buy(THREE, 2340.0), "3", std::nullopt,
                                         nullptr, be_after(1));
    ASSERT_TRUE(plain && managed);
    EXPECT_EQ(plain->result, Outcome::Win);
    EXPECT_EQ(managed->result, Outcome::BreakEven);
    EXPECT_EQ(managed->indep_hits, plain->indep_hits);
    EXPECT_EQ(managed->rr, plain->rr);
    EXPECT_EQ(managed->sl, 2340.0);
}

TEST(TradeManagement, RiskSizingGivesEachTradeTheSameRiskInMoney) {
    TradeOptions o = costs(1.5, 0.7);
    o.risk_pct = 1.0;
    o.balance = 10000.0;
    // 100 at risk over a stop 10 points away: 10 per point.
    const auto win = backtest_signal(make_series({ENTRY, range(2350.0, 2351.0)}), test::T0,
                                     buy({2351.0}, 2340.0), "1", std::nullopt, nullptr, o);
    ASSERT_TRUE(win);
    EXPECT_EQ(win->pnl_money, -12.0);
    o.balance = 333.0; // 3.33 at risk: 0.333 per point, -1.2 points give -0.3996
    const auto small = backtest_signal(make_series({ENTRY, range(2350.0, 2351.0)}), test::T0,
                                       buy({2351.0}, 2340.0), "1", std::nullopt, nullptr, o);
    EXPECT_EQ(small->pnl_money, -0.4);
    const auto ambiguous = backtest_signal(make_series({ENTRY, range(2339.0, 2361.0)}), test::T0,
                                           buy({2360.0}, 2340.0), "1", std::nullopt, nullptr, o);
    ASSERT_TRUE(ambiguous);
    EXPECT_EQ(ambiguous->result, Outcome::Ambiguous);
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
    TradeOptions too_much_risk = risk_only;
    too_much_risk.balance = 1000.0;
    too_much_risk.risk_pct = 100.5;
    TradeOptions full_risk = too_much_risk;
    full_risk.risk_pct = 100.0;
    TradeOptions huge_balance = full_risk;
    huge_balance.balance = 1e308;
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
        EXPECT_EQ(errors.empty() ? std::nullopt : std::optional(errors.front()), row.error);
    }
    TradeOptions two_bad = costs(-1.0, 0.0);
    two_bad.be_after = 12;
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
    EXPECT_DOUBLE_EQ(s.winrate, 0.5);
    EXPECT_DOUBLE_EQ(s.winrate_with_be, 2.0 / 6.0);
    EXPECT_DOUBLE_EQ(s.avg_win_pts, 7.5);
    EXPECT_DOUBLE_EQ(s.avg_loss_pts, -7.0);
    EXPECT_DOUBLE_EQ(s.total_pts, 1.5);
    EXPECT_DOUBLE_EQ(s.expectancy_pts, 1.5 / 6.0);
    EXPECT_DOUBLE_EQ(s.sum_pos_pts, 16.0);
    EXPECT_DOUBLE_EQ(s.sum_neg_pts, -14.5);
    EXPECT_DOUBLE_EQ(s.max_drawdown_pts, -14.5);
    EXPECT_EQ(s.streak_wins, 2); // the BE between the two wins neither breaks nor extends
    EXPECT_EQ(s.streak_losses, 2);
    ASSERT_TRUE(s.money);
    EXPECT_DOUBLE_EQ(s.money->net, 15.0);
    EXPECT_DOUBLE_EQ(s.money->return_on_balance, 0.0015);
    EXPECT_DOUBLE_EQ(s.money->max_drawdown, -145.0);
    EXPECT_FALSE(compute_stats(results).money);
}

// The managed trade found by visiting every candle of the window, with the rules written out
// one by one. `levels` runs up to the target.
struct Walked {
    Outcome result;
    std::size_t candle;
    double profit = 0.0, win = 0.0, loss = 0.0;
};

std::optional<Walked> walk_every_candle(const CandleSeries& data, double candle_secs,
                                        std::size_t entry_candle, double entry, bool is_buy,
                                        double signal_stop, const std::vector<double>& levels,
                                        const TradeOptions& o) {
    const double sign = is_buy ? 1.0 : -1.0;
    const std::size_t end = std::min(data.size(), entry_candle + CANDLES_FORWARD);
    auto reaches = [&](std::size_t i, double price) {
        return is_buy ? data.high()[i] >= price : data.low()[i] <= price;
    };
    auto stopped = [&](std::size_t i, double stop) {
        return is_buy ? data.low()[i] <= stop : data.high()[i] >= stop;
    };
    if (!o.managed()) {
        for (std::size_t i = entry_candle; i < end; ++i) {
            const bool target = reaches(i, levels.back());
            const bool stop = stopped(i, signal_stop);
            if (target && stop && candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
                return Walked{Outcome::Ambiguous, i, 0.0, sign * (levels.back() - entry),
                              sign * (signal_stop - entry)};
            }
            if (target) {
                return Walked{Outcome::Win, i, sign * (levels.back() - entry)};
            }
            if (stop) {
                return Walked{Outcome::Loss, i, sign * (signal_stop - entry)};
            }
        }
        return std::nullopt;
    }
    const std::size_t target = levels.size() - 1;
    const double to_entry = entry + sign * o.be_offset;
    double stop = signal_stop;
    std::size_t next = 0;
    double open = 100.0, closed = 0.0;
    for (std::size_t i = entry_candle; i < end; ++i) {
        std::vector<std::size_t> reached;
        for (std::size_t k = next; k <= target && reaches(i, levels[k]); ++k) {
            reached.push_back(k);
        }
        const bool stop_touched = stopped(i, stop);
        if (stop_touched && !reached.empty() && candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
            return Walked{Outcome::Ambiguous, i, 0.0,
                          (closed + open * sign * (levels[target] - entry)) / 100.0,
                          (closed + open * sign * (stop - entry)) / 100.0};
        }
        for (const std::size_t k : reached) {
            double share = k < o.partials.size() ? o.partials[k] : 0.0;
            if (k == target || share > open) {
                share = open;
            }
            closed += share * sign * (levels[k] - entry);
            open -= share;
            if (k == target || open <= 1e-9) {
                return Walked{Outcome::Win, i, closed / 100.0};
            }
        }
        if (stop_touched) {
            closed += open * sign * (stop - entry);
            return Walked{stop == signal_stop ? Outcome::Loss : Outcome::BreakEven, i,
                          closed / 100.0};
        }
        std::vector<double> moves;
        if (o.be_after && !reached.empty() &&
            std::find(reached.begin(), reached.end(), std::size_t(*o.be_after - 1)) !=
                reached.end()) {
            moves.push_back(to_entry);
        }
        if (o.trail && !reached.empty()) {
            moves.push_back(reached.back() == 0 ? to_entry : levels[reached.back() - 1]);
        }
        for (const double m : moves) {
            if (sign * (m - stop) > 0) {
                stop = m;
            }
        }
        if (!reached.empty()) {
            next = reached.back() + 1;
        }
    }
    return std::nullopt;
}

CandleSeries random_series(std::mt19937_64& rng, std::size_t count, seconds spacing) {
    std::normal_distribution<double> move(0.0, 0.5);
    std::uniform_real_distribution<double> wick(0.0, 0.5);
    std::vector<Bar> bars;
    double price = 2000.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double close = price + move(rng);
        bars.push_back(
            {price, std::max(price, close) + wick(rng), std::min(price, close) - wick(rng), close});
        price = close;
    }
    return make_series(bars, test::T0, spacing);
}

TradeOptions random_options(std::mt19937_64& rng) {
    const std::vector<std::vector<double>> share_sets = {{},    {50, 50},         {30, 30, 40},
                                                         {100}, {20, 30, 25, 25}, {10, 90}};
    auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng); };
    TradeOptions o;
    o.spread = pick(3) == 0 ? 0.3 : 0.0;
    o.commission = pick(3) == 0 ? 0.125 : 0.0;
    if (const int n = pick(5); n > 0) {
        o.be_after = n;
    }
    o.be_offset = pick(2) == 0 ? 0.0 : 0.2;
    o.partials = share_sets[static_cast<std::size_t>(pick(6))];
    o.trail = pick(2) == 0;
    return o;
}

TEST(TradeManagementRandomised, AgreesWithAWalkOverEveryCandle) {
    std::mt19937_64 rng(18);
    std::map<std::string, int> seen;
    for (int round = 0; round < 40; ++round) {
        const seconds spacing = round % 4 == 0 ? seconds(10) : seconds(60);
        const std::size_t size = std::uniform_int_distribution<std::size_t>(50, 4000)(rng);
        const auto data = random_series(rng, size, spacing);
        const PriceArrays arrays = build_price_arrays(data);
        std::uniform_int_distribution<std::size_t> candle(0, size - 1);
        std::uniform_real_distribution<double> wide(0.2, 12.0);
        std::uniform_real_distribution<double> tight(0.05, 1.0); // often inside one candle
        std::uniform_int_distribution<int> level_count(1, 5);
        for (int q = 0; q < 150; ++q) {
            const std::size_t entry_candle = candle(rng);
            const double entry = data.close()[entry_candle];
            const bool is_buy = q % 2 == 0;
            const double sign = is_buy ? 1.0 : -1.0;
            auto distance = [&, near = q % 4 < 2](std::mt19937_64& g) {
                return near ? tight(g) : wide(g);
            };
            std::vector<double> levels;
            for (int k = level_count(rng); k > 0; --k) {
                levels.push_back(entry + sign * distance(rng));
            }
            std::sort(levels.begin(), levels.end(),
                      [&](double a, double b) { return sign * a < sign * b; });
            levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
            const double stop = entry - sign * distance(rng);
            const int tp_target = std::uniform_int_distribution<int>(1, 6)(rng);
            const TradeOptions o = random_options(rng);
            const signal::Signal sig{is_buy ? signal::Direction::Buy : signal::Direction::Sell,
                                     std::nullopt,
                                     levels,
                                     stop,
                                     true,
                                     false};

            const auto got = backtest_signal(data, data.time()[entry_candle], sig,
                                             std::to_string(tp_target), std::nullopt, &arrays, o);
            const std::vector<double> up_to_target(
                levels.begin(),
                levels.begin() + std::min<std::ptrdiff_t>(tp_target, std::ssize(levels)));
            const auto expected = walk_every_candle(data, arrays.candle_secs, entry_candle, entry,
                                                    is_buy, stop, up_to_target, o);
            const std::string where = "round " + std::to_string(round) + " q " + std::to_string(q);
            ASSERT_EQ(got.has_value(), expected.has_value()) << where;
            ++seen[got ? std::string(to_text(got->result)) : "none"];
            if (!got) {
                continue;
            }
            EXPECT_EQ(got->result, expected->result) << where;
            EXPECT_EQ(got->hit_candle, data.time()[expected->candle]) << where;
            const double cost = o.cost();
            if (got->result == Outcome::Ambiguous) {
                EXPECT_EQ(got->pnl_win_pts, round_half_even(expected->win - cost, 3)) << where;
                EXPECT_EQ(got->pnl_loss_pts, round_half_even(expected->loss - cost, 3)) << where;
            } else {
                EXPECT_EQ(got->pnl_pts, round_half_even(expected->profit - cost, 3)) << where;
            }
        }
    }
    for (const char* outcome : {"WIN", "LOSS", "BE", "AMBIGUOUS", "none"}) {
        EXPECT_GT(seen[outcome], 50) << outcome;
    }
}

// With every option at its default the simulation gives today's results, bit for bit.
TEST(TradeManagementRandomised, DefaultOptionsChangeNothing) {
    std::mt19937_64 rng(7);
    const auto data = random_series(rng, 20000, seconds(60));
    const PriceArrays arrays = build_price_arrays(data);
    TradeOptions offset_only;
    offset_only.be_offset = 1.0;
    std::uniform_int_distribution<std::size_t> candle(0, data.size() - 1);
    std::uniform_real_distribution<double> distance(0.2, 12.0);
    for (int q = 0; q < 2000; ++q) {
        const std::size_t c = candle(rng);
        const double m = data.close()[c];
        const double sign = q % 2 == 0 ? 1.0 : -1.0;
        const signal::Signal sig{q % 2 == 0 ? signal::Direction::Buy : signal::Direction::Sell,
                                 std::nullopt,
                                 {m + sign * distance(rng), m + sign * (12.0 + distance(rng))},
                                 m - sign * distance(rng),
                                 true,
                                 false};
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
