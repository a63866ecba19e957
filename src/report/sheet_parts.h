#pragma once

#include "report/sheet_rows.h"

#include <string>

namespace orvex::report::detail {

// Finishes the sheet parts of a closed workbook file: hides the row and column headings of every
// sheet and puts the streamed rows into their sheets. Returns false when the file cannot be read
// or rewritten.
bool finish_sheet_parts(const std::string& xlsx_path, const StreamedSheets& streamed);

} // namespace orvex::report::detail
