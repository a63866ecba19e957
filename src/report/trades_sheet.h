#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

#include <string>

namespace orvex::report::detail {

// Adds the "Trades" sheet, or one of another name, (one coloured row per evaluated signal) to
// the workbook, and "Trades (2)", ... when the trades pass what a sheet holds. Banner, header
// and legend go through the workbook writer; the data rows go to streamed.
void build_trades(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                  StreamedSheets& streamed, const std::string& name = "Trades");

} // namespace orvex::report::detail
