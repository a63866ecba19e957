#pragma once

#include "report/report_input.h"
#include "report/styles.h"

namespace orvex::report {

// Adds the "Dashboard" sheet (the one-page summary) to the workbook.
void _build_dashboard(lxw_workbook* workbook, FormatCache& formats, const ReportInput& input);

} // namespace orvex::report
