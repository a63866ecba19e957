/*
 * Closes a run by logging its results block and saving the workbook. write_run_summary works in
 * place on one SummaryInputs: the statistics, TP levels and path it computes go into the request
 * inside it, and the save and the later log lines read them from there. The statistics therefore
 * come before the save, and gap_line, which reuses the run's net points, comes last. A run without
 * results skips statistics and save but still accounts for its messages and ends with the same
 * closing lines.
 */
#include "run/run_summary.h"

#include "engine/compute_stats.h"
#include "report/value_forms.h"
#include "run/run_lines.h"

namespace orvex::run {

// With group "Alpha", TP 2, no dates, no suffix and partial set, the name is
// orvex_Alpha_TP2_all_today_partial.xlsx.
std::filesystem::path report_path(const std::filesystem::path& reports,
                                  const std::string& group_name, int tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to, bool partial,
                                  const std::string& suffix) {
    return reports / ("orvex_" + group_name + "_TP" + std::to_string(tp_target) + "_" +
                      report::date_or(date_from, "all") + "_" + report::date_or(date_to, "today") +
                      suffix + (partial ? "_partial" : "") + ".xlsx");
}

namespace {

// The line on what extended recognition would read, last of the summary.
void gap_line(SummaryInputs& in, RunServices& services, RunListener& ui) {
    const RecognitionCounts& counts = in.recognition;
    // Equal counts also end here: 12 signals against 12 log nothing, and extended_net_pts stays
    // unset.
    if (in.report.recognition != signal::Recognition::Standard ||
        counts.extended_signals <= counts.standard_signals) {
        return;
    }
    // Net points add up over the trades: the run's net, less what the messages read otherwise
    // made, plus what extended recognition makes of them.
    const engine::TradeOptions& options = in.report.trade;
    // The path without results never computes stats, so the net is taken as 0 instead of being
    // read from there.
    const double standard_net = in.report.results.empty() ? 0.0 : in.report.stats.total_pts;
    // Uses the run's own trade options, so that the three nets can be added; an empty list counts
    // as 0 without a call to the service.
    const auto net_of = [&](const std::vector<engine::TradeResult>& trades) {
        return trades.empty() ? 0.0 : services.stats(trades, options).total_pts;
    };
    // With a run net of 120, 30 from the standard trades and 55 from the extended ones, this gives
    // 120 - 30 + 55 = 145.
    in.extended_net_pts =
        standard_net - net_of(in.gap.standard_trades) + net_of(in.gap.extended_trades);
    ui.log_line(lines::recognition_gap(counts.extended_signals - counts.standard_signals,
                                       counts.extended_signals, *in.extended_net_pts,
                                       standard_net));
}

void claims_line(const report::ReportRequest& request, RunListener& ui) {
    if (const auto claims = lines::claims(engine::tally_claims(request.claims))) {
        ui.log_line(*claims);
    }
}

// What the source tells about its messages: the forwarded posts' signals, the notes on the file.
void source_lines(const SummaryInputs& in, RunListener& ui) {
    if (const auto forwarded = lines::forwarded(in.counts.forwarded, in.forwarded_left_out)) {
        ui.log_line(*forwarded);
    }
    ui.log_each(in.source_notes);
}

} // namespace

std::optional<report::SaveResult> write_run_summary(SummaryInputs& in, RunServices& services,
                                                    RunListener& ui) {
    report::ReportRequest& request = in.report;
    const RunCounts& counts = in.counts;
    ui.log_each(lines::summary_counts(request, counts.signals_found, counts.no_price_data,
                                      counts.not_evaluable));
    // This branch leaves stats, tp_sweep and path as they came in and logs nothing about edited
    // messages.
    if (request.results.empty()) {
        ui.log_each(lines::no_results(counts.no_price_data, in.data_end_date));
        ui.log_each(lines::accounted(request.messages));
        source_lines(in, ui);
        claims_line(request, ui);
        if (const auto cut = lines::read_in_part(counts.read_in_part)) {
            ui.log_line(*cut);
        }
        gap_line(in, services, ui);
        return std::nullopt;
    }
    // Has to precede the statistics lines, the save and gap_line, which all read request.stats.
    request.stats = services.stats(request.results, request.trade);
    request.tp_sweep = engine::compute_tp_sweep(in.tp_levels);
    ui.log_each(lines::statistics(request.stats, request.trade));
    ui.log_each(lines::hit_rates(request.stats.tp_rates));

    // A given report_file replaces the whole path, so neither the suffix nor "_partial" is added
    // to it.
    request.path = in.report_file ? *in.report_file
                                  : report_path(in.reports, request.group_name, request.tp_target,
                                                request.date_from, request.date_to, in.partial,
                                                in.name_suffix);
    // Lines the save reports through the callback are logged as warnings.
    const report::SaveResult saved =
        services.save_report(request, [&ui](const std::string& line) { ui.log(line, Tag::Warn); });
    ui.log_each(lines::saved(saved, request.path));
    ui.log_each(lines::accounted(request.messages));
    if (const auto edited = lines::edited(counts.edited)) {
        ui.log_line(*edited);
    }
    if (const auto edited = lines::edited_after_result(counts.edited_after_result)) {
        ui.log_line(*edited);
    }
    source_lines(in, ui);
    claims_line(request, ui);
    if (const auto cut = lines::read_in_part(counts.read_in_part)) {
        ui.log_line(*cut);
    }
    // Runs after the save, so the extended net reaches the log and the caller's inputs but not the
    // saved request.
    gap_line(in, services, ui);
    return saved;
}

} // namespace orvex::run
