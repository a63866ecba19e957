#pragma once

#include "run/run_listener.h"
#include "run/run_report.h"
#include "run/run_services.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace orvex::run {

// What the run hands to its summary.
struct SummaryInputs {
    report::ReportRequest report; // without stats and path, which the summary adds
    RunCounts counts;
    std::chrono::year_month_day data_end_date{};
    std::filesystem::path reports;                    // the folder of report_path()
    std::optional<std::filesystem::path> report_file; // instead of report_path()
    std::string name_suffix;                          // of report_path(), see settings_suffix()
};

// orvex_<group>_TP<n>_<from or all>_<to or today><suffix>.xlsx in the folder reports.
std::filesystem::path report_path(const std::filesystem::path& reports,
                                  const std::string& group_name, int tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to,
                                  const std::string& suffix = {});

// Writes the results block and saves the report workbook, whose statistics and path it adds to
// in.report. Returns the save's result; absent without results, when nothing is saved.
std::optional<report::SaveResult> write_run_summary(SummaryInputs& in, RunServices& services,
                                                    RunListener& ui);

} // namespace orvex::run
