#pragma once

#include <string>

namespace orvex::report {

// Hides the row and column headings of sheets 1 to sheet_count of a closed workbook file.
// Returns false when the file cannot be read or rewritten.
bool _hide_row_col_headers(const std::string& xlsx_path, int sheet_count);

} // namespace orvex::report
