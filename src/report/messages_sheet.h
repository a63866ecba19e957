#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

namespace orvex::report::detail {

// Adds the "Messages" sheet, and "Messages (2)", ... when the messages pass what a sheet holds:
// every message of the period with the verdict on it, the signal read from it and its text,
// under an AutoFilter. Their rows go to streamed.
void build_messages(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                    StreamedSheets& streamed);

} // namespace orvex::report::detail
