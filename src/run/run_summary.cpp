#include "run/run_summary.h"

#include "app/config/base_dir.h"
#include "report/value_forms.h"
#include "run/text_format.h"

#include <algorithm>
#include <cmath>

namespace orvex::run {

namespace {

const std::string RULE(60, '-');
constexpr int BAR_CELLS = 20;

std::string _count(long n) { return std::to_string(n); }

std::string _repeat(const std::string& cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += cell;
    }
    return out;
}

void _write_counts(const SummaryInputs& in, RunListener& ui) {
    ui.log("\n" + RULE, "dim");
    ui.log("BACKTEST RESULTS", "header");
    ui.log(RULE, "dim");
    ui.log("  Messages read     : " + _count(in.total_fetched), "");
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.1f", in.deleted_pct);
    ui.log("  Deleted messages  : " + _count(in.deleted_count) + " (" + pct + "%)",
           in.deleted_count > 0 ? "warn" : "dim");
    ui.log("  Signals found     : " + _count(in.raw_signals), "");
    ui.log("  No price data     : " + _count(in.skipped_no_data), "warn");
    ui.log("  Not evaluable     : " + _count(in.skipped), "");
    ui.log("  Evaluated         : " + _count(static_cast<long>(in.results.size())), "");
}

void _write_statistics(const engine::Stats& s, const engine::TradeOptions& trade, RunListener& ui) {
    const std::string ambiguity_note =
        s.ambiguous > 0
            ? "  (" + std::to_string(s.ambiguous) + " ambiguous \u2014 TP & SL in same candle)"
            : "";
    const std::string fallback_note =
        s.fallbacks > 0 ? "  (" + std::to_string(s.fallbacks) + " signals used fallback TP)" : "";
    const auto heading = [&](const char* name) {
        ui.log(std::string("\n  -- ") + name + " --", "header");
    };

    heading("TRADE OVERVIEW");
    ui.log("  Decisive trades   : " + std::to_string(s.total) + fallback_note, "info");
    ui.log("  Wins              : " + std::to_string(s.wins), "win");
    ui.log("  Losses            : " + std::to_string(s.losses), "loss");
    if (trade.any()) {
        ui.log("  Break-even [BE]   : " + std::to_string(s.breakevens) + "  (net " +
                   report::_signed(s.be_pts) + " pts)",
               "be");
    }
    if (s.ambiguous > 0) {
        ui.log("  Ambiguous [AMBI]  : " + std::to_string(s.ambiguous) + ambiguity_note, "ambi");
    }

    heading("PERFORMANCE");
    ui.log("  Win Rate          : " + report::_percent(s.winrate), "info");
    if (trade.any()) {
        ui.log("  Win Rate incl. BE : " + report::_percent(s.winrate_with_be), "info");
    }
    ui.log("  Avg Risk/Reward   : " +
               (s.avg_rr && *s.avg_rr != 0.0 ? report::_fixed(*s.avg_rr) : std::string("--")),
           "info");
    ui.log("  Profit Factor     : " +
               (std::isinf(s.profit_factor) ? std::string("inf") : report::_fixed(s.profit_factor)),
           "info");
    ui.log("  Expectancy        : " + report::_signed(s.expectancy_pts) + " pts/trade",
           s.expectancy_pts >= 0 ? "win" : "loss");

    heading("POINTS (XAUUSD)");
    ui.log("  Avg win/trade     : " + report::_signed(s.avg_win_pts) + " pts", "win");
    ui.log("  Avg loss/trade    : " + report::_signed(s.avg_loss_pts) + " pts", "loss");
    ui.log("  Total gains       : " + report::_signed(s.sum_pos_pts) + " pts", "win");
    ui.log("  Total losses      : " + report::_fixed(s.sum_neg_pts) + " pts", "loss");
    ui.log("  Net total         : " + report::_signed(s.total_pts) + " pts",
           s.total_pts >= 0 ? "win" : "loss");
    ui.log("  Max Drawdown      : " + report::_fixed(s.max_drawdown_pts) + " pts", "loss");

    if (s.money) {
        heading("MONEY");
        ui.log("  Net result        : " + report::_signed(s.money->net),
               s.money->net >= 0 ? "win" : "loss");
        ui.log("  Return on balance : " + report::_percent(s.money->return_on_balance),
               s.money->net >= 0 ? "win" : "loss");
        ui.log("  Max Drawdown      : " + report::_fixed(s.money->max_drawdown), "loss");
    }

    heading("STREAKS");
    ui.log("  Longest win streak  : " + std::to_string(s.streak_wins) + "x", "win");
    ui.log("  Longest loss streak : " + std::to_string(s.streak_losses) + "x", "loss");

    if (s.ambiguous > 0) {
        ui.log("\n  \u26a0  " + std::to_string(s.ambiguous) +
                   " trade(s) could not be resolved ([AMBI]).\n     Use tick or 1-second data.",
               "ambi");
    }
}

void _write_hit_rates(const engine::TpRates& rates, RunListener& ui) {
    if (rates.max_tp_seen <= 0) {
        return;
    }
    ui.log("\n  -- TP HIT RATES --", "header");
    ui.log("  How often each TP level was reached before SL.", "dim");
    for (std::size_t i = 0; i < rates.per_tp.size(); ++i) {
        const engine::TpRate& level = rates.per_tp[i];
        if (level.total_with == 0) {
            continue;
        }
        std::string label = std::to_string(i + 1);
        label.resize(std::max<std::size_t>(label.size(), 2), ' ');
        const double rate = level.pct.value_or(0.0);
        ui.log("  TP" + label + "  " + hit_bar(level.pct) + "  " + report::_percent(rate) + "  (" +
                   std::to_string(level.hits) + "/" + std::to_string(level.total_with) +
                   " signals)",
               rate >= 0.5 ? "win" : "loss");
        ui.log("", "dim");
    }
    ui.log("  " + _repeat("\u2500", 46), "dim");
    const double last = rates.last_tp_pct.value_or(0.0);
    ui.log("  Last TP  " + hit_bar(rates.last_tp_pct) + "  " + report::_percent(last) + "  (" +
               std::to_string(rates.last_tp_hits) + "/" + std::to_string(rates.last_tp_total) +
               " signals)",
           last >= 0.5 ? "win" : "loss");
    ui.log("  (Last TP = highest TP of the signal)", "dim");
}

} // namespace

std::filesystem::path report_path(const std::string& group_name, const std::string& tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to) {
    return app::BASE_DIR() / "orvex_backtests" /
           ("orvex_" + group_name + "_TP" + tp_target + "_" + report::_date_or(date_from, "all") +
            "_" + report::_date_or(date_to, "today") + ".xlsx");
}

std::string hit_bar(std::optional<double> rate) {
    const int filled =
        std::clamp(static_cast<int>(std::floor(rate.value_or(0.0) * BAR_CELLS)), 0, BAR_CELLS);
    return _repeat("\u2588", filled) + _repeat("\u2591", BAR_CELLS - filled);
}

void write_run_summary(const SummaryInputs& in, RunServices& services, RunListener& ui) {
    _write_counts(in, ui);
    if (in.results.empty()) {
        ui.log("  No evaluable results.", "warn");
        ui.log("  Tip: Check your date range.", "warn");
        if (in.skipped_no_data > 0) {
            ui.log("  \u2192 Price data ends on " + report::_date_or(in.data_end_date, "?") +
                       ". Download newer data.",
                   "warn");
        }
        return;
    }
    const engine::Stats stats = services.stats(in.results, in.trade);
    _write_statistics(stats, in.trade, ui);
    _write_hit_rates(stats.tp_rates, ui);

    const std::filesystem::path path =
        in.report_file ? *in.report_file
                       : report_path(in.group_name, in.tp_target, in.date_from, in.date_to);
    ReportRequest request;
    request.results = &in.results;
    request.stats = &stats;
    request.path = path;
    request.group_name = in.group_name;
    request.tp_target = in.tp_target;
    request.date_from = in.date_from;
    request.date_to = in.date_to;
    request.tz_offset = in.tz_offset;
    request.total_fetched = in.total_fetched;
    request.deleted_count = in.deleted_count;
    request.deleted_pct = in.deleted_pct;
    request.trade = in.trade;
    const std::optional<std::string> saved = services.save_report(request);
    if (saved == "locked") {
        ui.log("\n  [ERROR] File is still open \u2014 close Excel and try again:", "loss");
        ui.log("  " + path.string(), "loss");
    } else if (saved) {
        ui.log("\n  Saved: " + *saved, "win");
    } else {
        ui.log("\n  [ERROR] Could not save: " + path.string(), "loss");
    }
}

} // namespace orvex::run
