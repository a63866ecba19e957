#pragma once

#include "report/report_input.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

#include <memory>

namespace orvex::report {

// Adds the "Equity" sheet: the decided trades in the order they closed with their running sum,
// peak and drawdown, and a chart of each. Returns the table's rows, or nothing when there is no
// decided trade (the sheet then says so).
std::unique_ptr<SheetRows> _build_equity(lxw_workbook* workbook, FormatCache& formats,
                                         const ReportInput& input);

} // namespace orvex::report
