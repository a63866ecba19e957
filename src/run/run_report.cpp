/*
 * Builds the report of a run that failed early, and cuts a run's report down to what the results
 * view shows, with the workbook path taken from the save's result.
 */
#include "run/run_report.h"

#include <utility>

namespace orvex::run {

RunReport failed_run(const settings::RunSettings& in_force, std::string failure) {
    // The outcome keeps its default, RunOutcome::Failed, so it is not set here.
    RunReport out;
    out.settings = in_force;
    out.failure = std::move(failure);
    return out;
}

std::optional<std::filesystem::path> written_file(const std::optional<report::SaveResult>& saved) {
    // An absent save is ruled out before its status is read.
    if (saved && (saved->status == report::SaveStatus::Saved ||
                  saved->status == report::SaveStatus::SavedAsCsv)) {
        return saved->path;
    }
    return std::nullopt;
}

RunResults shown_results(RunReport report) {
    // The report came by value, so its members can be moved out, each once; channels stays empty.
    RunResults out;
    out.results = std::move(report.report.results);
    out.stats = report.report.stats;
    out.tp_sweep = std::move(report.report.tp_sweep);
    out.claims = engine::tally_claims(report.report.claims);
    out.workbook = written_file(report.saved);
    out.messages = std::move(report.report.messages);
    out.candles = std::move(report.candles);
    out.group_name = std::move(report.report.group_name);
    out.trade = report.settings.trade;
    out.tp_target = report.settings.tp_target;
    return out;
}

} // namespace orvex::run
