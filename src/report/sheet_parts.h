#pragma once

#include "report/trades_sheet.h"

#include <string>

namespace orvex::report::detail {

// Finishes the sheet parts of a closed two-sheet workbook file: hides the row and column
// headings of both sheets and puts the data rows into the Trades sheet. Returns false when the
// file cannot be read or rewritten.
bool finish_sheet_parts(const std::string& xlsx_path, TradeRows& trade_rows);

} // namespace orvex::report::detail
