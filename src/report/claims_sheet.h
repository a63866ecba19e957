#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

namespace orvex::report::detail {

// Adds the "Claims" sheet, and "Claims (2)", ... past what a sheet holds: every claim in a reply
// to a signal of the run, what was claimed, the verdict of the candles and the reply's text,
// under an AutoFilter. Their rows go to streamed.
void build_claims(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                  StreamedSheets& streamed);

} // namespace orvex::report::detail
