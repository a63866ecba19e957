/*
 * Bundles trade results, their statistics and the report's settings into one argument for the
 * writer, partly by reference.
 */
#pragma once

#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace orvex::report {

// Everything one report is made of, as handed to the writer.
struct ReportInput {
    // This and stats refer to the caller's objects, which must outlive the struct; the references
    // also rule out assigning one ReportInput to another.
    const std::vector<engine::TradeResult>& results;
    const engine::Stats& stats;
    std::string path;
    std::string group_name;
    std::string tp_target;
    std::optional<std::chrono::year_month_day> date_from;
    std::optional<std::chrono::year_month_day> date_to;
    double tz_offset = 0.0;
    long total_fetched = 0;
    long deleted_count = 0;
    double deleted_pct = 0.0;
    engine::TradeOptions trade{};
};

} // namespace orvex::report
