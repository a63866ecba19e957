#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

#include <memory>

namespace orvex::report::detail {

// Adds the "Claims" sheet: every claim in a reply to a signal of the run, what was claimed, the
// verdict of the candles and the reply's text, under an AutoFilter. Returns the table's rows; the
// workbook has the sheet only when the run found a claim.
std::unique_ptr<SheetRows> build_claims(lxw_workbook* workbook, FormatCache& formats,
                                        const ReportRequest& input);

} // namespace orvex::report::detail
