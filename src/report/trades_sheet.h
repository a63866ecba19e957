#pragma once

#include "report/report_request.h"
#include "report/sheet_rows.h"
#include "report/styles.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace orvex::report::detail {

// The data rows of the Trades sheet.
class TradeRows : public SheetRows {
public:
    // styles: the style indexes of every data cell, by closing row, row kind and column;
    // money: with the money result's column after PnL (pts); edited: with the edit mark's column
    // last.
    TradeRows(const std::vector<engine::TradeResult>* results, std::vector<int> styles, bool money,
              bool edited)
        : results_(results), styles_(std::move(styles)), money_(money), edited_(edited) {}

    bool next(std::string& out) override;
    // The header row's last cell without rows, else the legend row's.
    std::string last_cell() const override;
    std::size_t first_row() const override { return 3; }

private:
    const std::vector<engine::TradeResult>* results_ = nullptr;
    std::vector<int> styles_;
    bool money_ = false;
    bool edited_ = false;
    std::size_t next_ = 0;
};

// Adds the "Trades" sheet, or one of another name, (one coloured row per evaluated signal) to
// the workbook. Its banner, header and legend go through the workbook writer; its data rows are
// returned.
std::unique_ptr<SheetRows> build_trades(lxw_workbook* workbook, FormatCache& formats,
                                        const ReportRequest& input, const char* name = "Trades");

} // namespace orvex::report::detail
