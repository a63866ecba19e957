/*
 * Renders a finished run in two forms: a fixed-width monthly table as text, and one JSON object
 * that adds trades, statistics, message verdicts and claims. Both take their period figures from a
 * MonthlyTable. The JSON is put together from small builders, and ordered_json keeps the keys in
 * the order they are written. A figure passed through number_or_null keeps its key and becomes
 * null when it is missing; only the money figures and the recognition mark are left out altogether
 * when they do not apply.
 */
#include "cli/backtest_output.h"

#include "pricedata/cache_csv.h"
#include "report/value_forms.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <span>

namespace orvex::cli {

namespace {

using nlohmann::ordered_json;

// JSON has no infinity or NaN, so both become null just like a missing value: an infinite profit
// factor, which ratio_text prints as "inf", cannot be told from an absent one here. A plain double
// converts to the optional by itself.
ordered_json number_or_null(std::optional<double> value) {
    return value && std::isfinite(*value) ? ordered_json(*value) : ordered_json();
}

std::string ratio_text(std::optional<double> value) {
    if (!value) {
        return "--";
    }
    return std::isinf(*value) ? "inf" : report::fixed(*value);
}

std::string table_line(const std::string& label, const report::PeriodRow& row) {
    const report::PeriodFigures& all = row.all;
    char text[256];
    // These widths and those of the header in monthly_text have to change together. A row whose
    // values all fit is 108 characters long; a wider value pushes the rest of its row to the
    // right, and snprintf cuts the row at 255 characters rather than overrun the buffer. The
    // strings made in the arguments live until the call has returned, so their c_str() pointers
    // hold.
    std::snprintf(text, sizeof text, "  %-11s %6d %5d %6d %4d %5d %8s %9s %6s %8s %8s %9s %9s",
                  label.c_str(), all.trades, all.wins, all.losses, all.breakevens, all.ambiguous,
                  report::percent(all.win_rate()).c_str(), report::signed_fixed(all.net).c_str(),
                  ratio_text(all.profit_factor()).c_str(),
                  all.best ? report::signed_fixed(*all.best).c_str() : "--",
                  all.worst ? report::signed_fixed(*all.worst).c_str() : "--",
                  report::signed_fixed(row.buy.net).c_str(),
                  report::signed_fixed(row.sell.net).c_str());
    // The newline is added after the formatting, so even a row that was cut ends with one.
    return std::string(text) + "\n";
}

ordered_json figures_json(const report::PeriodFigures& f) {
    // One shape serves both directions together, buys alone and sells alone, so a key added here
    // appears in each of the three.
    return ordered_json{{"trades", f.trades},
                        {"wins", f.wins},
                        {"losses", f.losses},
                        {"ambiguous", f.ambiguous},
                        {"win_rate", f.win_rate()},
                        {"net", f.net},
                        {"profit_factor", number_or_null(f.profit_factor())},
                        {"best", number_or_null(f.best)},
                        {"worst", number_or_null(f.worst)},
                        {"be_count", f.breakevens},
                        {"win_rate_with_be", f.win_rate_with_be()}};
}

ordered_json period_json(ordered_json row, const report::PeriodRow& figures) {
    // The row arrives with its period key already set, which puts that key first: "month", then
    // "all", "buy" and "sell". An empty row is a JSON null, which this first assignment by key
    // turns into an object.
    row["all"] = figures_json(figures.all);
    row["buy"] = figures_json(figures.buy);
    row["sell"] = figures_json(figures.sell);
    return row;
}

ordered_json trade_json(const engine::TradeResult& t, bool sized) {
    ordered_json trade{{"msg_time", report::msg_time_text(t.msg_time)},
                       {"direction", signal::to_text(t.direction)},
                       {"result", engine::to_text(t.result)},
                       {"entry", t.entry},
                       {"tp_list", t.tp_list},
                       {"tp_used", t.tp_used},
                       {"tp_num", t.tp_num},
                       {"tp_total", t.tp_total},
                       {"used_fallback", t.used_fallback},
                       {"sl", t.sl},
                       {"rr", number_or_null(t.rr)},
                       {"pnl_pts", t.pnl_pts},
                       {"pnl_win_pts", t.pnl_win_pts},
                       {"pnl_loss_pts", t.pnl_loss_pts},
                       {"hit_candle", pricedata::format_timestamp(t.hit_candle)},
                       {"indep_hits", t.indep_hits},
                       {"candle_secs", t.candle_secs},
                       {"msg_preview", t.msg_preview},
                       {"r_multiple", number_or_null(t.r_multiple)},
                       {"mfe_pts", t.mfe_pts},
                       {"mae_pts", t.mae_pts},
                       {"duration_min", engine::duration_minutes(t)},
                       {"exit_price", number_or_null(t.exit_price)},
                       {"edited_after_result", t.edited_after_result}};
    // Whether the key exists depends on the run, not on the trade: in a sized run a trade without
    // a money figure has null, in any other run no trade has the key.
    if (sized) {
        trade["pnl_money"] = number_or_null(t.pnl_money);
    }
    return trade;
}

template <class T> ordered_json text_or_null(const std::optional<T>& value) {
    // The unqualified to_text is looked up in the namespace of T when the template is used, so one
    // template serves the result and the reason of a verdict.
    return value ? ordered_json(to_text(*value)) : ordered_json();
}

ordered_json verdict_json(const engine::MessageVerdict& m) {
    // A message without a signal still gets the keys direction, entry, sl and tp_list, as null.
    // The entry can also be null when there is a signal, so a null direction is the mark of a
    // message without one.
    const std::optional<signal::Signal>& s = m.signal;
    ordered_json out{
        {"id", m.id},
        {"msg_time", report::msg_time_text(m.time)},
        {"verdict", engine::to_text(m.verdict)},
        {"result", text_or_null(m.result)},
        {"reason", text_or_null(m.reason)},
        {"direction", s ? ordered_json(signal::to_text(s->direction)) : ordered_json()},
        {"entry", s ? number_or_null(s->entry) : ordered_json()},
        {"sl", s ? ordered_json(s->sl) : ordered_json()},
        {"tp_list", s ? ordered_json(s->tp_list) : ordered_json()},
        {"edited", m.edited},
        {"edited_after_result", m.edited_after_result},
        {"reply_to", m.reply_to ? ordered_json(*m.reply_to) : ordered_json()},
        {"forwarded_from", m.forwarded_from ? ordered_json(*m.forwarded_from) : ordered_json()},
        {"text", m.text}};
    // Only where the other recognition reads the message otherwise.
    if (m.mark != engine::RecognitionMark::None) {
        out["mark"] = engine::to_text(m.mark);
    }
    return out;
}

// The recognition in force and what each recognition reads.
ordered_json recognition_json(const run::RunReport& run) {
    // The signal counts of both recognitions are written whichever one is in force, so a reader
    // can compare them.
    return ordered_json{{"in_force", signal::to_text(run.settings.recognition)},
                        {"pip_size", run.settings.pip_size},
                        {"standard_signals", run.recognition.standard_signals},
                        {"extended_signals", run.recognition.extended_signals},
                        {"extended_net_pts", number_or_null(run.extended_net_pts)}};
}

ordered_json claim_json(const engine::ClaimRecord& c) {
    return ordered_json{{"reply_id", c.reply_id},
                        {"signal_id", c.signal_id},
                        {"reply_time", report::msg_time_text(c.reply_time)},
                        {"claimed", signal::to_text(c.claim)},
                        {"verdict", engine::to_text(c.verdict)}};
}

ordered_json interval_json(std::optional<engine::RateInterval> interval) {
    // The order is low, then high: an interval from 0.4 to 0.7 becomes [0.4, 0.7].
    return interval ? ordered_json::array({interval->low, interval->high}) : ordered_json();
}

ordered_json stats_json(const engine::Stats& s) {
    ordered_json per_tp = ordered_json::array();
    for (const engine::TpRate& rate : s.tp_rates.per_tp) {
        // An entry carries no level number, so its position in the list is all that identifies it
        // and the order of per_tp must be kept. The entries of sweep_json name their level
        // instead.
        per_tp.push_back({{"hits", rate.hits},
                          {"total_with", rate.total_with},
                          {"pct", number_or_null(rate.pct)}});
    }
    ordered_json stats{{"wins", s.wins},
                       {"losses", s.losses},
                       {"total", s.total},
                       {"ambiguous", s.ambiguous},
                       {"winrate", s.winrate},
                       {"avg_win_pts", s.avg_win_pts},
                       {"avg_loss_pts", s.avg_loss_pts},
                       {"sum_pos_pts", s.sum_pos_pts},
                       {"sum_neg_pts", s.sum_neg_pts},
                       {"total_pts", s.total_pts},
                       {"profit_factor", number_or_null(s.profit_factor)},
                       {"avg_rr", number_or_null(s.avg_rr)},
                       {"expectancy_pts", s.expectancy_pts},
                       {"max_drawdown_pts", s.max_drawdown_pts},
                       {"streak_wins", s.streak_wins},
                       {"streak_losses", s.streak_losses},
                       {"fallbacks", s.fallbacks},
                       {"tp_rates",
                        {{"max_tp_seen", s.tp_rates.max_tp_seen},
                         {"per_tp", per_tp},
                         {"last_tp_pct", number_or_null(s.tp_rates.last_tp_pct)},
                         {"last_tp_hits", s.tp_rates.last_tp_hits},
                         {"last_tp_total", s.tp_rates.last_tp_total}}},
                       {"be_count", s.breakevens},
                       {"be_pts", s.be_pts},
                       {"winrate_with_be", s.winrate_with_be},
                       {"account_drawdown_pts", s.account_drawdown_pts},
                       {"expectancy_r", number_or_null(s.expectancy_r)},
                       {"wilson", interval_json(s.wilson)}};
    // Without money figures the key is absent, not null, so a reader has to test for it.
    if (s.money) {
        stats["money"] = {{"net", s.money->net},
                          {"return_on_balance", s.money->return_on_balance},
                          {"account_drawdown", s.money->account_drawdown}};
    }
    return stats;
}

ordered_json sweep_json(const std::vector<engine::TpLevelStats>& sweep) {
    // Starting from an explicit array makes an empty sweep come out as [] and not as null.
    ordered_json out = ordered_json::array();
    for (const engine::TpLevelStats& level : sweep) {
        out.push_back({{"tp", level.tp},
                       {"wins", level.wins},
                       {"losses", level.losses},
                       {"total", level.total},
                       {"ambiguous", level.ambiguous},
                       {"winrate", level.winrate},
                       {"total_pts", level.total_pts},
                       {"profit_factor", number_or_null(level.profit_factor)},
                       {"expectancy_pts", level.expectancy_pts},
                       {"max_drawdown_pts", level.max_drawdown_pts},
                       {"be_count", level.breakevens},
                       {"winrate_with_be", level.winrate_with_be}});
    }
    return out;
}

// The decided trades, their win rates and net points by the message's hour or weekday.
template <class Label>
ordered_json groups_json(const char* key, std::span<const engine::PeriodFigures> groups,
                         Label label) {
    ordered_json out = ordered_json::array();
    // No group is skipped, so one without trades still appears and the list is as long as the
    // span. The index k is the group's identity, and label turns it into what the reader sees.
    for (std::size_t k = 0; k < groups.size(); ++k) {
        const engine::PeriodFigures& f = groups[k];
        // The JSON type of the first value follows from what label returns: the hour stays a
        // number, such as 13, while the weekday becomes a string, such as "Wednesday" for index 2.
        out.push_back({{key, label(k)},
                       {"trades", f.trades},
                       {"wins", f.wins},
                       {"losses", f.losses},
                       {"be_count", f.breakevens},
                       {"win_rate", f.win_rate()},
                       {"win_rate_with_be", f.win_rate_with_be()},
                       {"net", f.net}});
    }
    return out;
}

} // namespace

std::string monthly_text(const report::MonthlyTable& table) {
    // With nothing decided, this line replaces the whole table, header and total included. The
    // JSON form has no such shortcut and writes its monthly part even then.
    if (table.overall.all.trades == 0) {
        return "\n  No decided trades\n";
    }
    std::string text =
        report::join({"\n  MONTHLY  (by close, UTC; profits in ", report::PROFIT_UNIT, ")\n"});
    char header[256];
    // Each column is a string here but has the width its figure gets in table_line, which keeps
    // the titles above the numbers.
    std::snprintf(header, sizeof header,
                  "  %-11s %6s %5s %6s %4s %5s %8s %9s %6s %8s %8s %9s %9s\n", "Month", "Trades",
                  "Wins", "Losses", "BE", "Ambig", "Win rate", "Net", "PF", "Best", "Worst",
                  "BUY net", "SELL net");
    text += header;
    for (const report::MonthRow& row : table.months) {
        text += table_line(report::month_text(row.month), row);
    }
    // The year totals follow as a block after the last month, not after each December. A label
    // such as "2024 total" has 10 characters and fits the 11 of the first column.
    for (const report::YearRow& row : table.years) {
        text += table_line(std::to_string(static_cast<int>(row.year)) + " total", row);
    }
    return text + table_line("Total", table.overall);
}

ordered_json results_json(const run::RunReport& run, const report::MonthlyTable& table) {
    const report::ReportRequest& made = run.report;
    ordered_json trades = ordered_json::array();
    for (const engine::TradeResult& trade : made.results) {
        // Sizing is a setting of the whole report, so the trade objects of one run share the same
        // set of keys.
        trades.push_back(trade_json(trade, made.trade.sized()));
    }
    ordered_json months = ordered_json::array();
    for (const report::MonthRow& row : table.months) {
        months.push_back(period_json({{"month", report::month_text(row.month)}}, row));
    }
    ordered_json years = ordered_json::array();
    for (const report::YearRow& row : table.years) {
        // The year is written as a number, while a month is written as text.
        years.push_back(period_json({{"year", static_cast<int>(row.year)}}, row));
    }
    ordered_json verdicts = ordered_json::array();
    for (const engine::MessageVerdict& m : made.messages) {
        verdicts.push_back(verdict_json(m));
    }
    ordered_json claims = ordered_json::array();
    for (const engine::ClaimRecord& c : made.claims) {
        claims.push_back(claim_json(c));
    }
    // Without results the statistics are null and the hour and weekday lists are empty, so that a
    // reader does not take a set of zeros for measured figures. The monthly part, the messages,
    // the sweep and the claims do not depend on this flag.
    const bool any = !made.results.empty();
    // The position is the weekday index, so by_weekday must start with Monday and hold no more
    // than these seven groups; an eighth would read past the array.
    constexpr std::array<const char*, 7> weekdays = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                     "Friday", "Saturday", "Sunday"};
    // The overall period gets an empty row to start from, so it has the three figure sets but
    // neither a month nor a year key.
    return ordered_json{
        {"trades", trades},
        {"statistics", any ? stats_json(made.stats) : ordered_json()},
        {"monthly",
         {{"months", months}, {"years", years}, {"overall", period_json({}, table.overall)}}},
        {"recognition", recognition_json(run)},
        {"messages", verdicts},
        {"tp_sweep", sweep_json(made.tp_sweep)},
        {"hours", any ? groups_json("hour", made.stats.by_hour, [](std::size_t k) { return k; })
                      : ordered_json::array()},
        {"weekdays", any ? groups_json("weekday", made.stats.by_weekday,
                                       [&](std::size_t k) { return weekdays[k]; })
                         : ordered_json::array()},
        {"claims", claims}};
}

} // namespace orvex::cli
