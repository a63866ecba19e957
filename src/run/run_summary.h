#pragma once

#include "run/run_listener.h"
#include "run/run_report.h"
#include "run/run_services.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::run {

// For a run in standard recognition, the messages that extended recognition reads otherwise:
// the trades the run made of them, and those extended recognition makes of them.
struct RecognitionGap {
    std::vector<engine::TradeResult> standard_trades;
    std::vector<engine::TradeResult> extended_trades;
};

// What the run hands to its summary.
struct SummaryInputs {
    report::ReportRequest report; // without stats and path, which the summary adds
    RunCounts counts;
    RecognitionCounts recognition;
    std::chrono::year_month_day data_end_date{};
    std::filesystem::path reports;                    // the folder of report_path()
    std::optional<std::filesystem::path> report_file; // instead of report_path()
    std::string name_suffix;                          // of report_path(), see settings_suffix()
    bool partial = false; // the messages read cover only part of the period
    RecognitionGap gap;
    std::optional<double> extended_net_pts; // set by the summary, as in RunReport
    bool forwarded_left_out = false;        // the signals of forwarded posts were left out
    std::vector<LogLine> source_notes;      // after the messages are accounted for
    // The trades at every TP number of the signals the summary's TP levels count, in the
    // results' order.
    std::vector<engine::LevelTrades> tp_levels;
};

// orvex_<group>_TP<n>_<from or all>_<to or today><suffix>.xlsx in the folder reports, with
// "_partial" before ".xlsx" for results that cover only part of the period.
std::filesystem::path report_path(const std::filesystem::path& reports,
                                  const std::string& group_name, int tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to,
                                  bool partial = false, const std::string& suffix = {});

// Writes the results block and saves the report workbook, whose statistics, TP levels and path
// it adds to in.report; in standard recognition, when extended recognition reads more signals,
// says so with the net points it gives. Returns the save's result; absent without results, when
// nothing is saved.
std::optional<report::SaveResult> write_run_summary(SummaryInputs& in, RunServices& services,
                                                    RunListener& ui);

} // namespace orvex::run
