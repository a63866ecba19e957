#pragma once

#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"
#include "report/report_error.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvex::report {

// Writes the report workbook (Dashboard and Trades sheets) to path. Returns path when saved,
// "locked" when the system refused the write for lack of permission, nothing for any other
// failure to save (and after the CSV fallback taken when the workbook writer cannot be set up).
// A failure while building the sheets throws ReportError.
std::optional<std::string> _save_excel(const std::vector<engine::TradeResult>& results,
                                       const engine::Stats& stats, const std::string& path,
                                       const std::string& group_name, const std::string& tp_target,
                                       std::optional<std::chrono::year_month_day> date_from,
                                       std::optional<std::chrono::year_month_day> date_to,
                                       double tz_offset = 0.0, long total_fetched = 0,
                                       long deleted_count = 0, double deleted_pct = 0.0,
                                       const engine::TradeOptions& trade = {});

} // namespace orvex::report
