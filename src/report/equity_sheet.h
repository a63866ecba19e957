#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

namespace orvex::report::detail {

// Adds the "Equity" sheet (and "Equity (2)", ... when the trades pass what a sheet holds): the
// decided trades in the order they closed with their running sum, peak and drawdown, and a chart
// of each. Their rows go to streamed; without a decided trade the sheet says so.
void build_equity(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                  StreamedSheets& streamed);

} // namespace orvex::report::detail
