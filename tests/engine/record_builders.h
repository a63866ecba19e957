#pragma once

#include "engine/stats.h"
#include "engine/trade_result.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvex::engine::test {

// A TradeResult with its outcome and points, and then only the fields a test reads; the others
// keep their defaults.
class TradeBuilder {
public:
    TradeBuilder(Outcome result, double pnl_pts) {
        t_.result = result;
        t_.pnl_pts = pnl_pts;
    }

    TradeBuilder& side(signal::Direction direction) {
        t_.direction = direction;
        return *this;
    }
    TradeBuilder& message_at(Timestamp time) {
        t_.msg_time = time;
        return *this;
    }
    // The candle that decided the trade.
    TradeBuilder& closed_at(Timestamp time) {
        t_.hit_candle = time;
        return *this;
    }
    TradeBuilder& rr(std::optional<double> rr) {
        t_.rr = rr;
        return *this;
    }
    TradeBuilder& fallback(bool used = true) {
        t_.used_fallback = used;
        return *this;
    }
    TradeBuilder& entry(double entry, double sl) {
        t_.entry = entry;
        t_.sl = sl;
        return *this;
    }
    // The level the trade was closed at, its number, and the signal's levels.
    TradeBuilder& target(double tp_used, int tp_num, std::vector<double> tp_list = {}) {
        t_.tp_used = tp_used;
        t_.tp_num = tp_num;
        t_.tp_total = static_cast<int>(tp_list.size());
        t_.tp_list = std::move(tp_list);
        return *this;
    }
    // The points of the two ways an ambiguous trade could have gone.
    TradeBuilder& either_way(double win_pts, double loss_pts) {
        t_.pnl_win_pts = win_pts;
        t_.pnl_loss_pts = loss_pts;
        return *this;
    }
    // Which TP levels the price reached, each on its own; tp_total follows them.
    TradeBuilder& hits(std::vector<bool> indep_hits) {
        t_.tp_total = static_cast<int>(indep_hits.size());
        t_.indep_hits = std::move(indep_hits);
        return *this;
    }
    TradeBuilder& money(std::optional<double> pnl_money) {
        t_.pnl_money = pnl_money;
        return *this;
    }
    TradeBuilder& preview(std::string text) {
        t_.msg_preview = std::move(text);
        return *this;
    }
    TradeBuilder& candle_secs(double secs) {
        t_.candle_secs = secs;
        return *this;
    }
    // The entry candle's start, where the position closed and what it made of its risk.
    TradeBuilder& entered_at(Timestamp time) {
        t_.entry_candle = time;
        return *this;
    }
    TradeBuilder& exit(std::optional<double> price, std::optional<double> r_multiple) {
        t_.exit_price = price;
        t_.r_multiple = r_multiple;
        return *this;
    }
    TradeBuilder& excursions(double mfe, double mae) {
        t_.mfe_pts = mfe;
        t_.mae_pts = mae;
        return *this;
    }

    operator TradeResult() const { return t_; }

private:
    TradeResult t_;
};

// A Stats record by groups of figures; the counts give the total and the win rate.
class StatsBuilder {
public:
    StatsBuilder& decided(int wins, int losses) {
        s_.wins = wins;
        s_.losses = losses;
        s_.total = wins + losses;
        s_.winrate = s_.total > 0 ? static_cast<double>(wins) / s_.total : 0.0;
        return *this;
    }
    StatsBuilder& ambiguous(int ambiguous, int fallbacks = 0) {
        s_.ambiguous = ambiguous;
        s_.fallbacks = fallbacks;
        return *this;
    }
    StatsBuilder& points(double total_pts, double max_drawdown_pts) {
        s_.total_pts = total_pts;
        s_.max_drawdown_pts = max_drawdown_pts;
        return *this;
    }
    StatsBuilder& averages(double avg_win_pts, double avg_loss_pts) {
        s_.avg_win_pts = avg_win_pts;
        s_.avg_loss_pts = avg_loss_pts;
        return *this;
    }
    StatsBuilder& sums(double sum_pos_pts, double sum_neg_pts) {
        s_.sum_pos_pts = sum_pos_pts;
        s_.sum_neg_pts = sum_neg_pts;
        return *this;
    }
    StatsBuilder& ratios(double profit_factor, std::optional<double> avg_rr,
                         double expectancy_pts) {
        s_.profit_factor = profit_factor;
        s_.avg_rr = avg_rr;
        s_.expectancy_pts = expectancy_pts;
        return *this;
    }
    StatsBuilder& streaks(int wins, int losses) {
        s_.streak_wins = wins;
        s_.streak_losses = losses;
        return *this;
    }
    // The hit rates of TP1 on; max_tp_seen follows them.
    StatsBuilder& tp_rates(std::vector<TpRate> per_tp, std::optional<double> last_tp_pct = {},
                           int last_tp_hits = 0, int last_tp_total = 0) {
        s_.tp_rates.max_tp_seen = static_cast<int>(per_tp.size());
        s_.tp_rates.per_tp = std::move(per_tp);
        s_.tp_rates.last_tp_pct = last_tp_pct;
        s_.tp_rates.last_tp_hits = last_tp_hits;
        s_.tp_rates.last_tp_total = last_tp_total;
        return *this;
    }
    StatsBuilder& breakevens(int count, double be_pts, double winrate_with_be) {
        s_.breakevens = count;
        s_.be_pts = be_pts;
        s_.winrate_with_be = winrate_with_be;
        return *this;
    }
    StatsBuilder& money(MoneyStats money) {
        s_.money = money;
        return *this;
    }
    // The figures beyond the results block, but for hours and weekdays.
    StatsBuilder& analysis(double account_drawdown_pts, std::optional<double> expectancy_r,
                           std::optional<RateInterval> wilson) {
        s_.account_drawdown_pts = account_drawdown_pts;
        s_.expectancy_r = expectancy_r;
        s_.wilson = wilson;
        return *this;
    }

    operator Stats() const { return s_; }

private:
    Stats s_;
};

} // namespace orvex::engine::test
