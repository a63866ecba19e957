#pragma once

#include "report/report_request.h"
#include "report/styles.h"

namespace orvex::report::detail {

// Adds the "TP levels" sheet: what the run gives with its TP target at every number, one row a
// number, the level with the best net points and the run's own marked.
void build_tp_levels(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input);

// Adds the "Hours & weekdays" sheet: the trades by the UTC hour and by the weekday of their
// message, the two tables side by side.
void build_hours(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input);

} // namespace orvex::report::detail
