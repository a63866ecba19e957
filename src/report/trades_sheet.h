#pragma once

#include "report/report_input.h"
#include "report/styles.h"

namespace orvex::report {

// Adds the "Trades" sheet (one coloured row per evaluated signal) to the workbook.
void _build_trades(lxw_workbook* workbook, FormatCache& formats, const ReportInput& input);

} // namespace orvex::report
