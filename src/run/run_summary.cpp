#include "run/run_summary.h"

#include "report/value_forms.h"
#include "run/text_format.h"

#include <algorithm>
#include <cmath>

namespace orvex::run {

namespace {

const std::string RULE(60, '-');
constexpr int BAR_CELLS = 20;

std::string count(long n) { return std::to_string(n); }

std::string repeat(const std::string& cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += cell;
    }
    return out;
}

void write_counts(const SummaryInputs& summary, RunListener& ui) {
    const report::ReportRequest& in = summary.report;
    ui.log("\n" + RULE, "dim");
    ui.log("BACKTEST RESULTS", "header");
    ui.log(RULE, "dim");
    ui.log("  Messages read     : " + count(in.total_fetched), "");
    char pct[32];
    std::snprintf(pct, sizeof pct, "%.1f", in.deleted_pct);
    ui.log("  Deleted messages  : " + count(in.deleted_count) + " (" + pct + "%)",
           in.deleted_count > 0 ? "warn" : "dim");
    ui.log("  Signals found     : " + count(summary.raw_signals), "");
    ui.log("  No price data     : " + count(summary.skipped_no_data), "warn");
    ui.log("  Not evaluable     : " + count(summary.skipped), "");
    ui.log("  Evaluated         : " + count(static_cast<long>(in.results.size())), "");
}

void write_statistics(const engine::Stats& s, RunListener& ui) {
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
    if (s.ambiguous > 0) {
        ui.log("  Ambiguous [AMBI]  : " + std::to_string(s.ambiguous) + ambiguity_note, "ambi");
    }

    heading("PERFORMANCE");
    ui.log("  Win Rate          : " + report::percent(s.winrate), "info");
    ui.log("  Avg Risk/Reward   : " +
               (s.avg_rr && *s.avg_rr != 0.0 ? report::fixed(*s.avg_rr) : std::string("--")),
           "info");
    ui.log("  Profit Factor     : " +
               (std::isinf(s.profit_factor) ? std::string("inf") : report::fixed(s.profit_factor)),
           "info");
    ui.log("  Expectancy        : " + report::signed_fixed(s.expectancy_pts) + " pts/trade",
           s.expectancy_pts >= 0 ? "win" : "loss");

    heading("POINTS (XAUUSD)");
    ui.log("  Avg win/trade     : " + report::signed_fixed(s.avg_win_pts) + " pts", "win");
    ui.log("  Avg loss/trade    : " + report::signed_fixed(s.avg_loss_pts) + " pts", "loss");
    ui.log("  Total gains       : " + report::signed_fixed(s.sum_pos_pts) + " pts", "win");
    ui.log("  Total losses      : " + report::fixed(s.sum_neg_pts) + " pts", "loss");
    ui.log("  Net total         : " + report::signed_fixed(s.total_pts) + " pts",
           s.total_pts >= 0 ? "win" : "loss");
    ui.log("  Max Drawdown      : " + report::fixed(s.max_drawdown_pts) + " pts", "loss");

    heading("STREAKS");
    ui.log("  Longest win streak  : " + std::to_string(s.streak_wins) + "x", "win");
    ui.log("  Longest loss streak : " + std::to_string(s.streak_losses) + "x", "loss");

    if (s.ambiguous > 0) {
        ui.log("\n  \u26a0  " + std::to_string(s.ambiguous) +
                   " trade(s) could not be resolved ([AMBI]).\n     Use tick or 1-second data.",
               "ambi");
    }
}

void write_hit_rates(const engine::TpRates& rates, RunListener& ui) {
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
        ui.log("  TP" + label + "  " + hit_bar(level.pct) + "  " + report::percent(rate) + "  (" +
                   std::to_string(level.hits) + "/" + std::to_string(level.total_with) +
                   " signals)",
               rate >= 0.5 ? "win" : "loss");
        ui.log("", "dim");
    }
    ui.log("  " + repeat("\u2500", 46), "dim");
    const double last = rates.last_tp_pct.value_or(0.0);
    ui.log("  Last TP  " + hit_bar(rates.last_tp_pct) + "  " + report::percent(last) + "  (" +
               std::to_string(rates.last_tp_hits) + "/" + std::to_string(rates.last_tp_total) +
               " signals)",
           last >= 0.5 ? "win" : "loss");
    ui.log("  (Last TP = highest TP of the signal)", "dim");
}

} // namespace

std::filesystem::path report_path(const std::filesystem::path& reports,
                                  const std::string& group_name, int tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to) {
    return reports /
           ("orvex_" + group_name + "_TP" + std::to_string(tp_target) + "_" +
            report::date_or(date_from, "all") + "_" + report::date_or(date_to, "today") + ".xlsx");
}

std::string hit_bar(std::optional<double> rate) {
    const int filled =
        std::clamp(static_cast<int>(std::floor(rate.value_or(0.0) * BAR_CELLS)), 0, BAR_CELLS);
    return repeat("\u2588", filled) + repeat("\u2591", BAR_CELLS - filled);
}

void write_run_summary(SummaryInputs in, RunServices& services, RunListener& ui) {
    write_counts(in, ui);
    report::ReportRequest& request = in.report;
    if (request.results.empty()) {
        ui.log("  No evaluable results.", "warn");
        ui.log("  Tip: Check your date range.", "warn");
        if (in.skipped_no_data > 0) {
            ui.log("  \u2192 Price data ends on " + report::date_or(in.data_end_date, "?") +
                       ". Download newer data.",
                   "warn");
        }
        return;
    }
    request.stats = services.stats(request.results);
    write_statistics(request.stats, ui);
    write_hit_rates(request.stats.tp_rates, ui);

    request.path = in.report_file ? *in.report_file
                                  : report_path(in.reports, request.group_name, request.tp_target,
                                                request.date_from, request.date_to);
    const report::SaveResult saved = services.save_report(request);
    switch (saved.status) {
    case report::SaveStatus::Saved:
        ui.log("\n  Saved: " + saved.path.string(), "win");
        break;
    case report::SaveStatus::Locked:
        ui.log("\n  [ERROR] File is still open \u2014 close Excel and try again:", "loss");
        ui.log("  " + request.path.string(), "loss");
        break;
    case report::SaveStatus::SavedAsCsv:
    case report::SaveStatus::Failed:
        ui.log("\n  [ERROR] Could not save: " + request.path.string(), "loss");
        break;
    }
}

} // namespace orvex::run
