/*
 * Condenses trade records into one summary. A single pass in list order sorts them by outcome,
 * sums points and money, and feeds the streak counters and two running drawdowns, so reordering
 * the input can change those figures. Averages and rates are derived afterwards from the totals.
 * The target hit rates come from separate passes over the same records.
 */
#include "engine/compute_stats.h"

#include <algorithm>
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
        // The flag list and tp_total are separate fields, so the smaller size bounds the index.
        const std::size_t levels = std::min(r.indep_hits.size(), rates.per_tp.size());
        for (std::size_t k = 0; k < levels; ++k) {
            ++rates.per_tp[k].total_with;
            rates.per_tp[k].hits += r.indep_hits[k] ? 1 : 0;
        }
        // The last flag belongs to each record's own farthest level: flags {1,0} and {1,1,1} give
        // 1 of 2 here, while the third level alone gives 1 of 1.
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
        // Raising the peak first keeps the difference at or below zero. Values -5 then -3 give
        // sums -5 and -8 and a worst of -3, as the first loss sets the peak.
        peak_ = std::max(peak_, equity_);
        worst_ = std::min(worst_, equity_ - peak_);
    }
    double worst() const { return worst_; }

private:
    double equity_ = 0.0;
    double peak_ = -std::numeric_limits<double>::infinity();
    double worst_ = 0.0;
};

} // namespace

Stats compute_stats(const std::vector<TradeResult>& results, const TradeOptions& options) {
    Stats s;
    double sum_win = 0.0;
    double sum_loss = 0.0;
    double sum_rr = 0.0;
    int rr_count = 0;
    Drawdown drawdown;
    Drawdown money_drawdown;
    double money_net = 0.0;
    int win_run = 0;
    int loss_run = 0;
    for (const auto& r : results) {
        if (r.used_fallback) {
            ++s.fallbacks;
        }
        if (r.result == Outcome::Ambiguous) {
            ++s.ambiguous;
            // Skips points, money, streaks and ratios; a fallback has already been counted.
            continue;
        }
        const bool win = r.result == Outcome::Win;
        const double pnl = r.pnl_pts;
        if (r.pnl_money) {
            money_net += *r.pnl_money;
            money_drawdown.add(*r.pnl_money);
        }
        // A break-even leaves both streaks as they are, so win, break-even, win is a run of 2; its
        // points still enter the totals and the drawdown.
        if (r.result == Outcome::BreakEven) {
            ++s.breakevens;
            s.be_pts += pnl;
        } else if (win) {
            ++s.wins;
            sum_win += pnl;
            ++win_run;
            loss_run = 0;
        } else {
            ++s.losses;
            sum_loss += pnl;
            ++loss_run;
            win_run = 0;
        }
        s.streak_wins = std::max(s.streak_wins, win_run);
        s.streak_losses = std::max(s.streak_losses, loss_run);
        if (r.rr && r.result != Outcome::BreakEven) {
            sum_rr += *r.rr;
            ++rr_count;
        }
        if (pnl > 0.0) {
            s.sum_pos_pts += pnl;
        } else if (pnl < 0.0) {
            s.sum_neg_pts += pnl;
        }
        s.total_pts += pnl;
        drawdown.add(pnl);
    }
    s.max_drawdown_pts = drawdown.worst();
    s.total = s.wins + s.losses;
    if (s.total > 0) {
        s.winrate = static_cast<double>(s.wins) / s.total;
    }
    // Two wins, one loss and one break-even give a winrate of 2/3 but 2/4 here.
    if (const int decided = s.total + s.breakevens; decided > 0) {
        s.winrate_with_be = static_cast<double>(s.wins) / decided;
        s.expectancy_pts = s.total_pts / decided;
    }
    if (options.sized()) {
        s.money = MoneyStats{money_net, money_net / *options.balance, money_drawdown.worst()};
    }
    if (s.wins > 0) {
        s.avg_win_pts = sum_win / s.wins;
    }
    if (s.losses > 0) {
        s.avg_loss_pts = sum_loss / s.losses;
    }
    // Without negative points the factor is infinite, even for an empty list.
    s.profit_factor = s.sum_neg_pts != 0.0 ? std::abs(s.sum_pos_pts / s.sum_neg_pts)
                                           : std::numeric_limits<double>::infinity();
    if (rr_count > 0) {
        s.avg_rr = sum_rr / rr_count;
    }
    s.tp_rates = detail::_compute_tp_hit_rates(results);
    return s;
}

} // namespace orvex::engine
