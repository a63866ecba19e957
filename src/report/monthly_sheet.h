#pragma once

#include "report/report_request.h"
#include "report/styles.h"

namespace orvex::report::detail {

// Adds the "Monthly" sheet: one row per calendar month of closes, all trades and the same split
// by side, a total row per year and one overall, and a chart of the net profit per month.
void build_monthly(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input);

} // namespace orvex::report::detail
