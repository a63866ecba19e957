#pragma once

#include "report/monthly.h"
#include "run/run_report.h"

#include <nlohmann/json.hpp>

#include <string>

namespace orvex::cli {

// The monthly table as aligned text lines, or one line saying there is no decided trade.
std::string monthly_text(const report::MonthlyTable& table);

// The run's trades, statistics, monthly rows, the verdict on every message and the claims in
// replies as one document.
// Values that JSON cannot hold (an infinite profit factor) and absent ones are null.
nlohmann::ordered_json results_json(const run::RunReport& run, const report::MonthlyTable& table);

} // namespace orvex::cli
