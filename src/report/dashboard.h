#pragma once

#include "report/report_request.h"
#include "report/styles.h"

namespace orvex::report::detail {

// Adds the "Dashboard" sheet (the one-page summary) to the workbook.
void build_dashboard(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input);

} // namespace orvex::report::detail
