#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

#include <memory>

namespace orvex::report::detail {

// Adds the "Equity" sheet: the decided trades in the order they closed with their running sum,
// peak and drawdown, and a chart of each. Returns the table's rows, or nothing when there is no
// decided trade (the sheet then says so).
std::unique_ptr<SheetRows> build_equity(lxw_workbook* workbook, FormatCache& formats,
                                        const ReportRequest& input);

} // namespace orvex::report::detail
