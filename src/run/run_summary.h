#pragma once

#include "run/run_listener.h"
#include "run/run_services.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::run {

// What the run hands to its summary.
struct SummaryInputs {
    long total_fetched = 0;
    long deleted_count = 0;
    double deleted_pct = 0.0;
    long raw_signals = 0;
    long skipped_no_data = 0;
    long skipped = 0;
    std::vector<engine::TradeResult> results; // sorted by msg_time
    std::chrono::year_month_day data_end_date{};
    std::string group_name;
    std::string tp_target;
    std::optional<std::chrono::year_month_day> date_from, date_to;
    double tz_offset = 0.0;
    std::optional<std::filesystem::path> report_file; // instead of report_path()
    engine::TradeOptions trade;
};

// orvex_backtests/orvex_<group>_TP<n>_<from or all>_<to or today>.xlsx in the program folder.
std::filesystem::path report_path(const std::string& group_name, const std::string& tp_target,
                                  std::optional<std::chrono::year_month_day> date_from,
                                  std::optional<std::chrono::year_month_day> date_to);

// 20 cells: the rate times 20 (cut down) of "█", the rest "░"; a missing rate counts as 0.
std::string hit_bar(std::optional<double> rate);

// Writes the results block and saves the report workbook.
void write_run_summary(const SummaryInputs& in, RunServices& services, RunListener& ui);

} // namespace orvex::run
