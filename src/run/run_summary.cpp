#include "run/run_summary.h"

#include "report/value_forms.h"
#include "run/run_lines.h"

namespace orvex::run {

std::filesystem::path report_path(const std::filesystem::path& reports,
                                  const std::string& group_name, int tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to) {
    return reports /
           ("orvex_" + group_name + "_TP" + std::to_string(tp_target) + "_" +
            report::date_or(date_from, "all") + "_" + report::date_or(date_to, "today") + ".xlsx");
}

namespace {

// What became of the messages, then what the source tells about them.
void write_closing_lines(const SummaryInputs& in, RunListener& ui) {
    ui.log_each(lines::accounted(in.report.messages));
    if (const auto edited = lines::edited(in.counts.edited)) {
        ui.log_line(*edited);
    }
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
    if (request.results.empty()) {
        ui.log_each(lines::no_results(counts.no_price_data, in.data_end_date));
        write_closing_lines(in, ui);
        return std::nullopt;
    }
    request.stats = services.stats(request.results, request.trade);
    ui.log_each(lines::statistics(request.stats, request.trade));
    ui.log_each(lines::hit_rates(request.stats.tp_rates));

    request.path = in.report_file ? *in.report_file
                                  : report_path(in.reports, request.group_name, request.tp_target,
                                                request.date_from, request.date_to);
    const report::SaveResult saved = services.save_report(request);
    ui.log_each(lines::saved(saved, request.path));
    write_closing_lines(in, ui);
    return saved;
}

} // namespace orvex::run
