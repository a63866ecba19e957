/*
 * Condenses a run's trade results into its summary statistics and the comparison of TP targets.
 * Both go through Tally, which sums outcomes and points in the given order and derives its ratios
 * only when stats() is called. compute_stats adds what needs the whole record, such as fallbacks,
 * streaks, money and reward-to-risk, then the TP hit rates, and lets add_analysis finish. Drawdown
 * comes in two kinds: Tally's runs in the given order from the first sum, the account's in close
 * order from 0.
 */
#include "engine/compute_stats.h"

#include "engine/equity_path.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>

namespace orvex::engine {

namespace detail {

TpRates _compute_tp_hit_rates(const std::vector<TradeResult>& results) {
    TpRates rates;
    for (const auto& r : results) {
        rates.max_tp_seen = std::max(rates.max_tp_seen, r.tp_total);
    }
    rates.per_tp.resize(static_cast<std::size_t>(rates.max_tp_seen));
    for (const auto& r : results) {
        // A record counts only towards the levels it has, so each level has its own denominator:
        // records with 3 and 1 flags give totals of 2, 1 and 1.
        const std::size_t levels = std::min(r.indep_hits.size(), rates.per_tp.size());
        for (std::size_t k = 0; k < levels; ++k) {
            ++rates.per_tp[k].total_with;
            rates.per_tp[k].hits += r.indep_hits[k] ? 1 : 0;
        }
        // The last flag is the record's own farthest level, so a one-level and a four-level record
        // meet in this single rate.
        if (!r.indep_hits.empty()) {
            ++rates.last_tp_total;
            rates.last_tp_hits += r.indep_hits.back() ? 1 : 0;
        }
    }
    for (auto& rate : rates.per_tp) {
        if (rate.total_with > 0) {
            rate.pct = static_cast<double>(rate.hits) / rate.total_with;
        }
    }
    if (rates.last_tp_total > 0) {
        rates.last_tp_pct = static_cast<double>(rates.last_tp_hits) / rates.last_tp_total;
    }
    return rates;
}

} // namespace detail

namespace {

// The smallest drawdown of the running sum of `value`, with the peak starting at the first sum.
class Drawdown {
public:
    void add(double value) {
        equity_ += value;
        // The peak starts at minus infinity, so the first sum becomes the peak even when negative:
        // -10 then -5 gives a worst of -5, where a path from 0 would give -15. Raising the peak
        // first keeps the difference at or below 0.
        peak_ = std::max(peak_, equity_);
        worst_ = std::min(worst_, equity_ - peak_);
    }
    double worst() const { return worst_; }

private:
    double equity_ = 0.0;
    double peak_ = -std::numeric_limits<double>::infinity();
    double worst_ = 0.0;
};

// The figures of the outcomes and their points alone, the trades added in the run's order.
class Tally {
public:
    void add(Outcome result, double pnl) {
        // Returning here keeps an ambiguous trade's points out of every sum and out of the
        // drawdown.
        if (result == Outcome::Ambiguous) {
            ++s_.ambiguous;
            return;
        }
        if (result == Outcome::BreakEven) {
            ++s_.breakevens;
            s_.be_pts += pnl;
        } else if (result == Outcome::Win) {
            ++s_.wins;
            sum_win_ += pnl;
        } else {
            ++s_.losses;
            sum_loss_ += pnl;
        }
        // Split by the sign of the points and not by the outcome, so a BE trade with points enters
        // the profit factor too, though not the average win or loss.
        if (pnl > 0.0) {
            s_.sum_pos_pts += pnl;
        } else if (pnl < 0.0) {
            s_.sum_neg_pts += pnl;
        }
        s_.total_pts += pnl;
        drawdown_.add(pnl);
    }

    Stats stats() const {
        Stats s = s_;
        s.max_drawdown_pts = drawdown_.worst();
        s.total = s.wins + s.losses;
        if (s.total > 0) {
            s.winrate = static_cast<double>(s.wins) / s.total;
        }
        // BE trades join the denominator only here: 3 wins, 1 loss and 1 BE give a win rate of
        // 0.75 but 0.6 with BE, and the expectancy divides by 5.
        if (const int decided = s.total + s.breakevens; decided > 0) {
            s.winrate_with_be = static_cast<double>(s.wins) / decided;
            s.expectancy_pts = s.total_pts / decided;
        }
        if (s.wins > 0) {
            s.avg_win_pts = sum_win_ / s.wins;
        }
        if (s.losses > 0) {
            s.avg_loss_pts = sum_loss_ / s.losses;
        }
        // Without negative points the factor is infinite, also when no trade was added at all.
        s.profit_factor = s.sum_neg_pts != 0.0 ? std::abs(s.sum_pos_pts / s.sum_neg_pts)
                                               : std::numeric_limits<double>::infinity();
        return s;
    }

private:
    Stats s_;
    double sum_win_ = 0.0;
    double sum_loss_ = 0.0;
    Drawdown drawdown_;
};

constexpr double WILSON_Z = 1.96;

// The account's drawdown of the money results, in the trades' close order from 0.
double money_account_drawdown(const std::vector<TradeResult>& results) {
    double equity = 0.0;
    double peak = 0.0;
    double worst = 0.0;
    // close_order leaves out ambiguous trades; one without a money result leaves the equity
    // unchanged.
    for (const std::size_t index : close_order(results)) {
        equity += results[index].pnl_money.value_or(0.0);
        peak = std::max(peak, equity);
        worst = std::min(worst, equity - peak);
    }
    return worst;
}

// The figures beyond the results block: the account drawdown, R, the interval, hours and days.
void add_analysis(Stats& s, const std::vector<TradeResult>& results) {
    for (const EquityRow& row : equity_rows(results)) {
        s.account_drawdown_pts = std::min(s.account_drawdown_pts, row.drawdown);
    }
    double sum_r = 0.0;
    int r_count = 0;
    for (const TradeResult& r : results) {
        if (const auto multiple = r_multiple_of(r)) {
            sum_r += *multiple;
            ++r_count;
        }
        const auto day = std::chrono::floor<std::chrono::days>(r.msg_time);
        // Flooring to the day first leaves a remainder from 0 to under 24 hours, so the index
        // stays within 0 to 23: 14:59 counts under 14.
        const auto hour = std::chrono::floor<std::chrono::hours>(r.msg_time - day).count();
        s.by_hour[static_cast<std::size_t>(hour)].add(r.result, r.pnl_pts);
        // iso_encoding numbers Monday 1 to Sunday 7, so Monday lands at index 0.
        s.by_weekday[std::chrono::weekday(day).iso_encoding() - 1].add(r.result, r.pnl_pts);
    }
    if (r_count > 0) {
        s.expectancy_r = sum_r / r_count;
    }
    // Reads wins and total, so the tally's figures must already be in s.
    s.wilson = wilson_interval(s.wins, s.total);
}

} // namespace

// The Wilson score interval at about 95%, which stays usable for few trials and rates near 0 or 1.
// 6 of 10 gives a centre of 0.572, pulled from 0.6 towards one half, and bounds of about 0.313 and
// 0.832.
std::optional<RateInterval> wilson_interval(int successes, int trials) {
    if (trials <= 0) {
        return std::nullopt;
    }
    const double n = trials;
    const double p = successes / n;
    const double z2 = WILSON_Z * WILSON_Z;
    const double scale = 1.0 + z2 / n;
    const double centre = (p + z2 / (2.0 * n)) / scale;
    const double half = WILSON_Z * std::sqrt(p * (1.0 - p) / n + z2 / (4.0 * n * n)) / scale;
    // At 0 and 1 the bounds land on the ends, give or take the last digit.
    return RateInterval{std::max(0.0, centre - half), std::min(1.0, centre + half)};
}

Stats compute_stats(const std::vector<TradeResult>& results, const TradeOptions& options) {
    Tally tally;
    int fallbacks = 0;
    double sum_rr = 0.0;
    int rr_count = 0;
    double money_net = 0.0;
    int win_run = 0;
    int loss_run = 0;
    int streak_wins = 0;
    int streak_losses = 0;
    for (const auto& r : results) {
        if (r.used_fallback) {
            ++fallbacks;
        }
        // Comes before the skip below so that ambiguous trades are still counted; fallbacks
        // include them as well.
        tally.add(r.result, r.pnl_pts);
        if (r.result == Outcome::Ambiguous) {
            continue;
        }
        if (r.pnl_money) {
            money_net += *r.pnl_money;
        }
        // A BE trade touches neither run, so win, BE, win is a streak of 2.
        if (r.result == Outcome::Win) {
            ++win_run;
            loss_run = 0;
        } else if (r.result == Outcome::Loss) {
            ++loss_run;
            win_run = 0;
        }
        streak_wins = std::max(streak_wins, win_run);
        streak_losses = std::max(streak_losses, loss_run);
        if (r.rr && r.result != Outcome::BreakEven) {
            sum_rr += *r.rr;
            ++rr_count;
        }
    }
    Stats s = tally.stats();
    s.fallbacks = fallbacks;
    s.streak_wins = streak_wins;
    s.streak_losses = streak_losses;
    if (options.sized()) {
        s.money =
            MoneyStats{money_net, money_net / *options.balance, money_account_drawdown(results)};
    }
    if (rr_count > 0) {
        s.avg_rr = sum_rr / rr_count;
    }
    s.tp_rates = detail::_compute_tp_hit_rates(results);
    add_analysis(s, results);
    return s;
}

std::vector<TpLevelStats> compute_tp_sweep(const std::vector<LevelTrades>& by_signal) {
    std::size_t levels = 0;
    for (const LevelTrades& trades : by_signal) {
        levels = std::max(levels, std::min(trades.size(), MAX_TP_LEVELS));
    }
    std::vector<TpLevelStats> sweep;
    for (std::size_t k = 1; k <= levels; ++k) {
        // The trades a run with this TP target would have made: a larger number than a signal's
        // levels closes at its last.
        Tally tally;
        for (const LevelTrades& trades : by_signal) {
            if (trades.empty()) {
                continue;
            }
            // With 2 levels and k = 4 the index is min(4, 2) - 1 = 1, the last level. The empty
            // check above keeps the subtraction from wrapping below zero, and a number without a
            // trade adds nothing.
            if (const auto& trade = trades[std::min(k, trades.size()) - 1]) {
                tally.add(trade->result, trade->pnl_pts);
            }
        }
        const Stats s = tally.stats();
        // Filled by position, so the order here must follow the field order of TpLevelStats.
        sweep.push_back({static_cast<int>(k), s.total, s.wins, s.losses, s.breakevens, s.ambiguous,
                         s.winrate, s.winrate_with_be, s.total_pts, s.profit_factor,
                         s.expectancy_pts, s.max_drawdown_pts});
    }
    return sweep;
}

std::optional<int> best_tp_level(const std::vector<TpLevelStats>& sweep) {
    const TpLevelStats* best = nullptr;
    for (const TpLevelStats& level : sweep) {
        // Levels without a decided trade are passed over, as their 0 points would beat a level
        // with a net loss. The strict comparison keeps the earlier entry on a tie, which is the
        // lower number because the sweep ascends.
        if (level.total + level.breakevens > 0 && (!best || level.total_pts > best->total_pts)) {
            best = &level;
        }
    }
    return best ? std::optional(best->tp) : std::nullopt;
}

} // namespace orvex::engine
