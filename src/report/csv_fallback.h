#pragma once

#include "engine/trade_result.h"

#include <string>
#include <vector>

namespace orvex::report::detail {

// Writes the results as comma-separated text to path with every ".xlsx" replaced by ".csv":
// a header of the record keys, then one line per record. Throws ReportError when it cannot.
void write_csv(const std::vector<engine::TradeResult>& results, const std::string& path);

// path with every occurrence of ".xlsx" replaced by ".csv".
std::string csv_path(std::string path);

} // namespace orvex::report::detail
