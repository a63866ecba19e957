#pragma once

#include "report/report_input.h"
#include "report/styles.h"

#include <string>
#include <utility>
#include <vector>

namespace orvex::report {

// The data rows of the Trades sheet, written as sheet XML a chunk at a time into the sheet part
// once the workbook is closed.
class TradeRows {
public:
    TradeRows() = default;
    // styles: the style indexes of every data cell, by closing row, row kind and column;
    // columns: 9, or 10 with the money result.
    TradeRows(const std::vector<engine::TradeResult>* results, std::vector<int> styles, int columns)
        : results_(results), styles_(std::move(styles)), columns_(columns) {}

    // Appends the XML of the next few thousand rows to out; false when none were left.
    bool next(std::string& out);
    // The sheet's last cell: "I2" (or "J2") without rows, else the last column of the last row.
    std::string last_cell() const;

private:
    const std::vector<engine::TradeResult>* results_ = nullptr;
    std::vector<int> styles_;
    int columns_ = 0;
    std::size_t next_ = 0;
};

// Adds the "Trades" sheet (one coloured row per evaluated signal) to the workbook. Its banner
// and header go through the workbook writer; its data rows are returned.
TradeRows _build_trades(lxw_workbook* workbook, FormatCache& formats, const ReportInput& input);

} // namespace orvex::report
