#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

#include <memory>

namespace orvex::report::detail {

// Adds the "Messages" sheet: every message of the period with the verdict on it, the signal
// read from it and its text, under an AutoFilter. Returns the table's rows, or nothing when the
// period held no message.
std::unique_ptr<SheetRows> build_messages(lxw_workbook* workbook, FormatCache& formats,
                                          const ReportRequest& input);

} // namespace orvex::report::detail
