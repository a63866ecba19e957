#include "run/run_report.h"

#include <utility>

namespace orvex::run {

RunReport failed_run(const settings::RunSettings& in_force, std::string failure) {
    RunReport out;
    out.settings = in_force;
    out.failure = std::move(failure);
    return out;
}

RunResults shown_results(const RunReport& report) {
    RunResults out{report.report.results, report.report.stats, report.report.tp_sweep,
                   std::nullopt};
    if (report.saved && (report.saved->status == report::SaveStatus::Saved ||
                         report.saved->status == report::SaveStatus::SavedAsCsv)) {
        out.workbook = report.saved->path;
    }
    return out;
}

} // namespace orvex::run
