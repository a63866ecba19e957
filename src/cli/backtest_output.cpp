#include "cli/backtest_output.h"

#include "pricedata/cache_csv.h"
#include "report/value_forms.h"

#include <cmath>
#include <cstdio>

namespace orvex::cli {

namespace {

using nlohmann::ordered_json;

ordered_json _number(std::optional<double> value) {
    return value && std::isfinite(*value) ? ordered_json(*value) : ordered_json();
}

std::string _ratio(std::optional<double> value) {
    if (!value) {
        return "--";
    }
    return std::isinf(*value) ? "inf" : report::_fixed(*value);
}

std::string _line(const std::string& label, const report::PeriodRow& row) {
    const report::PeriodFigures& all = row.all;
    char text[256];
    std::snprintf(text, sizeof text, "  %-11s %6d %5d %6d %5d %8s %9s %6s %8s %8s %9s %9s",
                  label.c_str(), all.trades, all.wins, all.losses, all.ambiguous,
                  report::_percent(all.win_rate()).c_str(), report::_signed(all.net).c_str(),
                  _ratio(all.profit_factor()).c_str(),
                  all.best ? report::_signed(*all.best).c_str() : "--",
                  all.worst ? report::_signed(*all.worst).c_str() : "--",
                  report::_signed(row.buy.net).c_str(), report::_signed(row.sell.net).c_str());
    return std::string(text) + "\n";
}

ordered_json _figures(const report::PeriodFigures& f) {
    return ordered_json{{"trades", f.trades},
                        {"wins", f.wins},
                        {"losses", f.losses},
                        {"ambiguous", f.ambiguous},
                        {"win_rate", f.win_rate()},
                        {"net", f.net},
                        {"profit_factor", _number(f.profit_factor())},
                        {"best", _number(f.best)},
                        {"worst", _number(f.worst)}};
}

ordered_json _period(ordered_json row, const report::PeriodRow& figures) {
    row["all"] = _figures(figures.all);
    row["buy"] = _figures(figures.buy);
    row["sell"] = _figures(figures.sell);
    return row;
}

ordered_json _trade(const engine::TradeResult& t) {
    return ordered_json{{"msg_time", report::msg_time_text(t.msg_time)},
                        {"direction", signal::to_text(t.direction)},
                        {"result", engine::to_text(t.result)},
                        {"entry", t.entry},
                        {"tp_list", t.tp_list},
                        {"tp_used", t.tp_used},
                        {"tp_num", t.tp_num},
                        {"tp_total", t.tp_total},
                        {"used_fallback", t.used_fallback},
                        {"sl", t.sl},
                        {"rr", _number(t.rr)},
                        {"pnl_pts", t.pnl_pts},
                        {"pnl_win_pts", t.pnl_win_pts},
                        {"pnl_loss_pts", t.pnl_loss_pts},
                        {"hit_candle", pricedata::format_timestamp(t.hit_candle)},
                        {"indep_hits", t.indep_hits},
                        {"candle_secs", t.candle_secs},
                        {"msg_preview", t.msg_preview}};
}

ordered_json _stats(const engine::Stats& s) {
    ordered_json per_tp = ordered_json::array();
    for (const engine::TpRate& rate : s.tp_rates.per_tp) {
        per_tp.push_back(
            {{"hits", rate.hits}, {"total_with", rate.total_with}, {"pct", _number(rate.pct)}});
    }
    return ordered_json{{"wins", s.wins},
                        {"losses", s.losses},
                        {"total", s.total},
                        {"ambiguous", s.ambiguous},
                        {"winrate", s.winrate},
                        {"avg_win_pts", s.avg_win_pts},
                        {"avg_loss_pts", s.avg_loss_pts},
                        {"sum_pos_pts", s.sum_pos_pts},
                        {"sum_neg_pts", s.sum_neg_pts},
                        {"total_pts", s.total_pts},
                        {"profit_factor", _number(s.profit_factor)},
                        {"avg_rr", _number(s.avg_rr)},
                        {"expectancy_pts", s.expectancy_pts},
                        {"max_drawdown_pts", s.max_drawdown_pts},
                        {"streak_wins", s.streak_wins},
                        {"streak_losses", s.streak_losses},
                        {"fallbacks", s.fallbacks},
                        {"tp_rates",
                         {{"max_tp_seen", s.tp_rates.max_tp_seen},
                          {"per_tp", per_tp},
                          {"last_tp_pct", _number(s.tp_rates.last_tp_pct)},
                          {"last_tp_hits", s.tp_rates.last_tp_hits},
                          {"last_tp_total", s.tp_rates.last_tp_total}}}};
}

} // namespace

std::optional<std::string> KeepingServices::save_report(const run::ReportRequest& request) {
    results_ = *request.results;
    stats_ = *request.stats;
    auto saved = ModuleServices::save_report(request);
    report_failed_ = !saved || *saved == "locked";
    return saved;
}

std::string monthly_text(const report::MonthlyTable& table) {
    if (table.overall.all.trades == 0) {
        return "\n  No decided trades\n";
    }
    std::string text =
        report::_join({"\n  MONTHLY  (by close, UTC; profits in ", report::PROFIT_UNIT, ")\n"});
    char header[256];
    std::snprintf(header, sizeof header, "  %-11s %6s %5s %6s %5s %8s %9s %6s %8s %8s %9s %9s\n",
                  "Month", "Trades", "Wins", "Losses", "Ambig", "Win rate", "Net", "PF", "Best",
                  "Worst", "BUY net", "SELL net");
    text += header;
    for (const report::MonthRow& row : table.months) {
        text += _line(report::_month_text(row.month), row);
    }
    for (const report::YearRow& row : table.years) {
        text += _line(std::to_string(static_cast<int>(row.year)) + " total", row);
    }
    return text + _line("Total", table.overall);
}

ordered_json results_json(const std::vector<engine::TradeResult>& results,
                          const std::optional<engine::Stats>& stats,
                          const report::MonthlyTable& table) {
    ordered_json trades = ordered_json::array();
    for (const engine::TradeResult& trade : results) {
        trades.push_back(_trade(trade));
    }
    ordered_json months = ordered_json::array();
    for (const report::MonthRow& row : table.months) {
        months.push_back(_period({{"month", report::_month_text(row.month)}}, row));
    }
    ordered_json years = ordered_json::array();
    for (const report::YearRow& row : table.years) {
        years.push_back(_period({{"year", static_cast<int>(row.year)}}, row));
    }
    return ordered_json{
        {"trades", trades},
        {"statistics", stats ? _stats(*stats) : ordered_json()},
        {"monthly",
         {{"months", months}, {"years", years}, {"overall", _period({}, table.overall)}}}};
}

} // namespace orvex::cli
