#pragma once

#include "engine/period_figures.h"

#include <array>
#include <optional>
#include <vector>

namespace orvex::engine {

// Hits of one take-profit level over the records that have it.
struct TpRate {
    int hits = 0;
    int total_with = 0;
    std::optional<double> pct; // absent when total_with is 0

    bool operator==(const TpRate&) const = default;
};

struct TpRates {
    int max_tp_seen = 0;
    std::vector<TpRate> per_tp; // TP 1 .. max_tp_seen
    std::optional<double> last_tp_pct;
    int last_tp_hits = 0;
    int last_tp_total = 0;

    bool operator==(const TpRates&) const = default;
};

// The money figures of a run with risk sizing, over the trades that have a money result.
struct MoneyStats {
    double net = 0.0;
    double return_on_balance = 0.0; // net / starting balance, a fraction
    double account_drawdown = 0.0;  // not above 0, as account_drawdown_pts

    bool operator==(const MoneyStats&) const = default;
};

// A 95 % confidence interval of a rate, as fractions.
struct RateInterval {
    double low = 0.0;
    double high = 0.0;

    bool operator==(const RateInterval&) const = default;
};

// The Wilson score interval (z = 1.96) of `successes` out of `trials`; absent without trials.
std::optional<RateInterval> wilson_interval(int successes, int trials);

// The statistics of a run. A BE trade is neither a win nor a loss: the counts, the win rate, the
// averages of wins and losses, avg_rr and the streaks are over WIN and LOSS trades, while the
// sums, the expectancy, the profit factor and the drawdown include the BE trades' profits. The
// figures after tp_rates go beyond the results block and count BE trades as decided.
struct Stats {
    int wins = 0;
    int losses = 0;
    int total = 0;
    int ambiguous = 0;
    double winrate = 0.0;
    double avg_win_pts = 0.0;
    double avg_loss_pts = 0.0;
    double sum_pos_pts = 0.0;
    double sum_neg_pts = 0.0;
    double total_pts = 0.0;
    double profit_factor = 0.0; // +infinity when there is no loss
    std::optional<double> avg_rr;
    double expectancy_pts = 0.0;
    double max_drawdown_pts = 0.0;
    int streak_wins = 0;
    int streak_losses = 0;
    int fallbacks = 0;
    TpRates tp_rates;
    int breakevens = 0;
    double be_pts = 0.0;          // net points of the BE trades
    double winrate_with_be = 0.0; // wins / (wins + losses + breakevens); 0 without such trades
    std::optional<MoneyStats> money;
    // The account's drawdown: the decided trades in close order, the equity from 0 before the
    // first, the peak including that start. max_drawdown_pts keeps the message order and starts
    // its peak at the first trade.
    double account_drawdown_pts = 0.0;
    // Mean of the unrounded R multiples (points over the stop distance) of the decided trades.
    std::optional<double> expectancy_r;
    // Of winrate: wins out of the decisive trades; absent without them.
    std::optional<RateInterval> wilson;
    // By the message's hour of the day and its weekday (Monday first), UTC.
    std::array<PeriodFigures, 24> by_hour;
    std::array<PeriodFigures, 7> by_weekday;

    bool operator==(const Stats&) const = default;
};

// The figures a run with its TP target at one number gives (a BE trade is decided and counted
// in breakevens, total being the wins and losses).
struct TpLevelStats {
    int tp = 0;
    int total = 0;
    int wins = 0;
    int losses = 0;
    int breakevens = 0;
    int ambiguous = 0;
    double winrate = 0.0;
    double winrate_with_be = 0.0;
    double total_pts = 0.0;
    double profit_factor = 0.0; // +infinity when there is no loss
    double expectancy_pts = 0.0;
    double max_drawdown_pts = 0.0;

    bool operator==(const TpLevelStats&) const = default;
};

} // namespace orvex::engine
