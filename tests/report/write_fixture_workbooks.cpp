// Writes the report workbooks that check_workbook.py reads back, one file per case, into the
// folder given as the only argument. "twenty.xlsx" is a realistic 20-trade report for viewing.
#include "report/save_excel.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

namespace {

using orvex::engine::Outcome;
using orvex::engine::Stats;
using orvex::engine::TpRate;
using orvex::engine::TradeResult;
using orvex::signal::Direction;
using namespace std::chrono;

// "YYYY-MM-DD HH:MM UTC" as a time point.
orvex::engine::Timestamp _at(const std::string& time) {
    int y = 0;
    unsigned mo = 0, d = 0;
    int h = 0, mi = 0;
    std::sscanf(time.c_str(), "%d-%u-%u %d:%d", &y, &mo, &d, &h, &mi);
    return sys_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi};
}

TradeResult _trade(const std::string& time, const std::string& direction, const std::string& result,
                   bool fallback, std::optional<double> rr, double pnl) {
    TradeResult trade;
    trade.msg_time = _at(time);
    trade.direction = direction == "BUY" ? Direction::Buy : Direction::Sell;
    trade.result = result == "WIN"    ? Outcome::Win
                   : result == "LOSS" ? Outcome::Loss
                   : result == "BE"   ? Outcome::BreakEven
                                      : Outcome::Ambiguous;
    trade.used_fallback = fallback;
    trade.rr = rr;
    trade.entry = 2031.5;
    trade.tp_used = direction == "BUY" ? 2036.5 : 2026.5;
    trade.tp_num = 2;
    trade.sl = direction == "BUY" ? 2026.25 : 2036.75;
    trade.pnl_pts = pnl;
    trade.pnl_win_pts = 12.5;
    trade.pnl_loss_pts = -8.0;
    return trade;
}

// Every row kind, an rr of 1.5, 0 and none, and every optional Dashboard row.
void _edges(const std::string& folder) {
    const std::vector<TradeResult> results{
        _trade("2024-01-02 09:15 UTC", "BUY", "WIN", false, 1.5, 5.0),
        _trade("2024-01-02 11:40 UTC", "SELL", "WIN", true, 0.0, 3.25),
        _trade("2024-01-03 08:05 UTC", "BUY", "AMBIGUOUS", true, 2.0, 0.0),
        _trade("2024-01-03 14:30 UTC", "SELL", "LOSS", false, std::nullopt, -6.5),
        _trade("2024-01-04 10:00 UTC", "BUY", "LOSS", false, 1.0, 0.0),
        _trade("2024-01-05 16:45 UTC", "SELL", "WIN", false, 1.25, 4.75),
    };
    Stats stats;
    stats.total = 4;
    stats.wins = 2;
    stats.losses = 2;
    stats.ambiguous = 1;
    stats.fallbacks = 1;
    stats.winrate = 0.5;
    stats.avg_rr = std::nullopt;
    stats.profit_factor = std::numeric_limits<double>::infinity();
    stats.expectancy_pts = 0.0;
    stats.avg_win_pts = 4.0;
    stats.avg_loss_pts = -3.25;
    stats.sum_pos_pts = 0.0;
    stats.sum_neg_pts = 0.0;
    stats.total_pts = -1.5;
    stats.max_drawdown_pts = 3.25;
    stats.streak_wins = 2;
    stats.streak_losses = 1;
    stats.tp_rates.max_tp_seen = 3;
    stats.tp_rates.per_tp = {TpRate{7, 10, 0.7}, TpRate{1, 4, 0.25}, TpRate{0, 2, std::nullopt}};
    stats.tp_rates.last_tp_pct = 0.45;
    stats.tp_rates.last_tp_hits = 9;
    stats.tp_rates.last_tp_total = 20;
    orvex::report::_save_excel(results, stats, folder + "/edges.xlsx", "Gold Room", "3",
                               std::nullopt, std::nullopt, 0.0, 12345, 1234, 10.1);
}

// No optional rows, a missing TP level, no "Last TP" row and no trades.
void _plain(const std::string& folder) {
    Stats stats;
    stats.total = 100;
    stats.wins = 49;
    stats.losses = 51;
    stats.winrate = 0.49;
    stats.avg_rr = 0.0;
    stats.profit_factor = 0.99;
    stats.expectancy_pts = -0.25;
    stats.avg_win_pts = 3.5;
    stats.avg_loss_pts = -3.75;
    stats.sum_pos_pts = 171.5;
    stats.sum_neg_pts = -191.25;
    stats.total_pts = -19.75;
    stats.max_drawdown_pts = 40.0;
    stats.streak_wins = 4;
    stats.streak_losses = 6;
    stats.tp_rates.max_tp_seen = 3;
    stats.tp_rates.per_tp = {TpRate{49, 100, 0.49}, TpRate{0, 0, std::nullopt}, TpRate{5, 10, 0.5}};
    orvex::report::_save_excel({}, stats, folder + "/plain.xlsx", "Signals", "1",
                               year{2024} / January / 1, year{2024} / March / 31, -3.0, 2000, 200,
                               10.0);
}

// No TP hit-rate section; three trades.
void _no_tp(const std::string& folder) {
    const std::vector<TradeResult> results{
        _trade("2024-02-01 09:00 UTC", "BUY", "WIN", false, 1.5, 5.0),
        _trade("2024-02-01 10:00 UTC", "SELL", "LOSS", false, 1.0, -4.0),
        _trade("2024-02-01 11:00 UTC", "BUY", "WIN", true, 2.0, 2.5),
    };
    Stats stats;
    stats.total = 3;
    stats.wins = 2;
    stats.losses = 1;
    stats.winrate = 2.0 / 3.0;
    stats.avg_rr = 1.5;
    stats.profit_factor = 1.0;
    stats.expectancy_pts = 1.1666;
    stats.total_pts = 3.5;
    orvex::report::_save_excel(results, stats, folder + "/no_tp.xlsx", "Desk", "10",
                               year{2024} / February / 1, std::nullopt, 2.5, 3, 0, 5.0);
}

void _twenty(const std::string& folder) {
    std::vector<TradeResult> results;
    const char* kinds[] = {"WIN", "WIN", "LOSS", "WIN", "AMBIGUOUS"};
    for (int i = 0; i < 20; ++i) {
        const std::string kind = kinds[i % 5];
        const bool fallback = i == 3 || i == 13;
        const double pnl = kind == "WIN" ? 4.0 + i * 0.25 : kind == "LOSS" ? -5.5 : 0.0;
        char time[32];
        std::snprintf(time, sizeof time, "2024-03-%02d %02d:%02d UTC", 1 + i, 8 + i % 9,
                      (i * 7) % 60);
        TradeResult trade = _trade(time, i % 2 == 0 ? "BUY" : "SELL", kind, fallback,
                                   i % 6 == 0 ? std::optional<double>{} : 1.0 + i * 0.1, pnl);
        trade.tp_num = 1 + i % 3;
        results.push_back(trade);
    }
    Stats stats;
    stats.total = 16;
    stats.wins = 12;
    stats.losses = 4;
    stats.ambiguous = 4;
    stats.fallbacks = 2;
    stats.winrate = 0.75;
    stats.avg_rr = 1.62;
    stats.profit_factor = 3.41;
    stats.expectancy_pts = 2.45;
    stats.avg_win_pts = 6.3;
    stats.avg_loss_pts = -5.5;
    stats.sum_pos_pts = 75.6;
    stats.sum_neg_pts = -22.0;
    stats.total_pts = 53.6;
    stats.max_drawdown_pts = 11.0;
    stats.streak_wins = 3;
    stats.streak_losses = 1;
    stats.tp_rates.max_tp_seen = 3;
    stats.tp_rates.per_tp = {TpRate{14, 20, 0.7}, TpRate{9, 20, 0.45}, TpRate{3, 12, 0.25}};
    stats.tp_rates.last_tp_pct = 0.35;
    stats.tp_rates.last_tp_hits = 7;
    stats.tp_rates.last_tp_total = 20;
    orvex::report::_save_excel(results, stats, folder + "/twenty.xlsx", "Gold Room", "2",
                               year{2024} / March / 1, year{2024} / March / 31, 0.0, 412, 23, 5.3);
}

// More rows than one chunk of sheet XML, in order, with a group name that needs escaping.
void _many(const std::string& folder) {
    std::vector<TradeResult> results;
    for (int i = 0; i < 5000; ++i) {
        TradeResult trade = _trade("2024-04-01 10:00 UTC", "BUY", i % 2 == 0 ? "WIN" : "LOSS",
                                   false, 1.0, i % 2 == 0 ? 1.0 : -1.0);
        trade.entry = i;
        results.push_back(trade);
    }
    results[1].pnl_pts = std::nan("");
    Stats stats;
    orvex::report::_save_excel(results, stats, folder + "/many.xlsx", "R&D <desk>", "2",
                               std::nullopt, std::nullopt);
}

// A break-even trade between a win and a loss, and an ambiguous one, as trade management with
// risk sizing gives them.
void _breakeven(const std::string& folder) {
    std::vector<TradeResult> results{
        _trade("2024-05-02 09:00 UTC", "BUY", "WIN", false, 1.5, 5.0),
        _trade("2024-05-02 10:00 UTC", "SELL", "BE", false, 1.0, 0.5),
        _trade("2024-05-02 11:00 UTC", "BUY", "LOSS", false, 2.0, -5.25),
        _trade("2024-05-02 12:00 UTC", "SELL", "AMBIGUOUS", false, 2.0, 0.0),
    };
    results[0].pnl_money = 95.24;
    results[1].pnl_money = 9.52;
    results[2].pnl_money = -100.0;
    orvex::engine::TradeOptions options;
    options.spread = 0.25;
    options.be_after = 1;
    options.risk_pct = 1.0;
    options.balance = 10000.0;
    Stats stats;
    stats.total = 2;
    stats.wins = 1;
    stats.losses = 1;
    stats.breakevens = 1;
    stats.be_pts = 0.5;
    stats.winrate_with_be = 1.0 / 3.0;
    stats.money = orvex::engine::MoneyStats{4.76, 0.000476, -100.0};
    orvex::report::_save_excel(results, stats, folder + "/breakeven.xlsx", "Desk", "2",
                               std::nullopt, std::nullopt, 0.0, 0, 0, 0.0, options);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: report_fixture_writer FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    _edges(folder);
    _plain(folder);
    _no_tp(folder);
    _twenty(folder);
    _many(folder);
    _breakeven(folder);
    return 0;
}
