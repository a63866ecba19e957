#pragma once

#include "report/report_error.h"
#include "report/report_request.h"
#include "report/sheet_rows.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace orvex::report {

struct WriterOptions {
    // Behave as if the workbook writer could not be set up, which takes the CSV fallback.
    bool writer_unavailable = false;
    // The rows a sheet holds; a table with more goes on over further sheets. Fewer than the
    // format's own 1,048,576 only for tests.
    std::size_t sheet_rows = detail::SHEET_ROWS;
    // Told, in a user-facing line, when the save waits for another run's write of the report.
    std::function<void(const std::string&)> on_wait;
};

// The line a save gives while another run writes the same report.
inline constexpr std::string_view WAITING_FOR_REPORT =
    "Waiting for another ORVEX run to finish writing the report \u2026";

// Writes the report workbook (Dashboard, Trades, Equity, Monthly, Messages, TP levels and Hours &
// weekdays sheets, and Claims when replies to the signals claim results, the growing ones
// continued over further sheets at the row limit) to request.path, holding the report's lock
// while it replaces the file, or the records as CSV text when the workbook writer cannot be set
// up. A save the system refuses for lack of permission is Locked. A failure while building the
// sheets, or while writing the CSV text, throws ReportError.
SaveResult _save_excel(const ReportRequest& request, const WriterOptions& options = {});

} // namespace orvex::report
