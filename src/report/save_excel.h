#pragma once

#include "report/report_error.h"
#include "report/report_request.h"

namespace orvex::report {

struct WriterOptions {
    // Behave as if the workbook writer could not be set up, which takes the CSV fallback.
    bool writer_unavailable = false;
};

// Writes the report workbook (Dashboard, Trades, Equity, Monthly and Messages sheets, and Claims
// when replies to the signals claim results) to request.path, or the records as CSV text when the
// workbook writer cannot be set up. A save the system refuses for lack of permission is Locked. A
// failure while building the sheets, or while writing the CSV text, throws ReportError.
SaveResult _save_excel(const ReportRequest& request, const WriterOptions& options = {});

} // namespace orvex::report
