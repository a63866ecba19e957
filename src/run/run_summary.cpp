#include "run/run_summary.h"

#include "report/value_forms.h"
#include "run/run_lines.h"

namespace orvex::run {

std::filesystem::path report_path(const std::filesystem::path& reports,
                                  const std::string& group_name, int tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to,
                                  const std::string& suffix) {
    return reports / ("orvex_" + group_name + "_TP" + std::to_string(tp_target) + "_" +
                      report::date_or(date_from, "all") + "_" + report::date_or(date_to, "today") +
                      suffix + ".xlsx");
}

std::optional<report::SaveResult> write_run_summary(SummaryInputs& in, RunServices& services,
                                                    RunListener& ui) {
    report::ReportRequest& request = in.report;
    const RunCounts& counts = in.counts;
    ui.log_each(lines::summary_counts(request, counts.signals_found, counts.no_price_data,
                                      counts.not_evaluable));
    if (request.results.empty()) {
        ui.log_each(lines::no_results(counts.no_price_data, in.data_end_date));
        ui.log_each(lines::accounted(request.messages));
        return std::nullopt;
    }
    request.stats = services.stats(request.results, request.trade);
    ui.log_each(lines::statistics(request.stats, request.trade));
    ui.log_each(lines::hit_rates(request.stats.tp_rates));

    request.path = in.report_file ? *in.report_file
                                  : report_path(in.reports, request.group_name, request.tp_target,
                                                request.date_from, request.date_to, in.name_suffix);
    const report::SaveResult saved = services.save_report(request);
    ui.log_each(lines::saved(saved, request.path));
    ui.log_each(lines::accounted(request.messages));
    if (const auto edited = lines::edited(counts.edited)) {
        ui.log_line(*edited);
    }
    return saved;
}

} // namespace orvex::run
