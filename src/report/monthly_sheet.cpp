/*
 * Writes the figures of monthly_table as rows of months, then year totals, then the overall total,
 * with a chart of the months below. Every row goes through write_row, which emits its cells from
 * left to right, so its calls have to keep the order of COLUMN_TABLE. The kind of a row changes
 * only its look. When no trade was decided, a note takes the place of the rows and the chart.
 */
#include "report/monthly_sheet.h"

#include "report/monthly.h"
#include "report/table_look.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <vector>

namespace orvex::report::detail {

namespace {

constexpr const char* SHEET = "Monthly";
constexpr Color EMPTY_MONTH = 0x5A5A5A;

// Trades are the decided ones, BE included; the win rate is over wins and losses, as the
// Dashboard's, with the one over all decided trades beside it.
const std::array<TableColumn, 22> COLUMN_TABLE{{
    {"Month", 10.0},
    {"Trades", 8.0},
    {"Wins", 7.0},
    {"Losses", 7.0},
    {"BE", 6.0},
    {"Ambiguous", 10.0},
    {"Win rate", 9.0},
    {"Win rate incl. BE", 16.0},
    {"Net (pts)", 11.0},
    {"Profit factor", 12.0},
    {"Best (pts)", 10.0},
    {"Worst (pts)", 11.0},
    {"BUY trades", 10.0},
    {"BUY wins", 9.0},
    {"BUY losses", 10.0},
    {"BUY win rate", 11.0},
    {"BUY net", 10.0},
    {"SELL trades", 10.0},
    {"SELL wins", 9.0},
    {"SELL losses", 10.0},
    {"SELL win rate", 12.0},
    {"SELL net", 10.0},
}};
// The zero-based place of "Net (pts)" in COLUMN_TABLE. The chart turns it into a column letter,
// 'A' + 8 = 'I', which works only up to 'Z'.
constexpr lxw_col_t COL_NET = 8;

enum class RowKind { Month, EmptyMonth, Year, Overall };

// A plain month keeps the default look; year and overall rows are both totals, and only the
// overall one is ruled.
RowLook look_of(RowKind kind) {
    RowLook look;
    if (kind == RowKind::EmptyMonth) {
        look.only = EMPTY_MONTH;
    } else if (kind != RowKind::Month) {
        look.total = true;
        look.ruled = kind == RowKind::Overall;
    }
    return look;
}

// Five cells for one side. Called for BUY and then SELL, they follow the 12 cells of the label and
// the overall figures and complete the 22 columns.
void side_block(RowWriter& out, const PeriodFigures& side) {
    out.number(side.trades);
    out.number(side.wins);
    out.number(side.losses);
    out.number(side.win_rate(), PERCENT);
    out.signed_number(side.net);
}

void write_row(lxw_worksheet* sheet, FormatCache& formats, lxw_row_t row, RowKind kind,
               const std::string& label, const PeriodRow& figures) {
    RowWriter out(sheet, formats, row, {0, COLUMN_TABLE.size()}, look_of(kind));
    const PeriodFigures& all = figures.all;
    out.text(label);
    out.number(all.trades);
    out.number(all.wins);
    out.number(all.losses);
    out.number(all.breakevens);
    out.number(all.ambiguous);
    out.number(all.win_rate(), PERCENT);
    out.number(all.win_rate_with_be(), PERCENT);
    out.signed_number(all.net);
    out.optional_number(all.profit_factor());
    out.optional_number(all.best);
    out.optional_number(all.worst);
    side_block(out, figures.buy);
    side_block(out, figures.sell);
}

void add_chart(lxw_workbook* workbook, lxw_worksheet* sheet, const std::vector<MonthRow>& months,
               lxw_row_t at) {
    std::vector<double> nets;
    nets.reserve(months.size());
    for (const MonthRow& month : months) {
        nets.push_back(month.all.net);
    }
    insert_profit_columns(workbook, sheet, "Net profit per month", "Month",
                          join({"Net (", PROFIT_UNIT, ")"}),
                          cell_range(SHEET, 'A', 3, 2 + months.size()),
                          cell_range(SHEET, static_cast<char>('A' + COL_NET), 3, 2 + months.size()),
                          nets, {at, 0, 2.2, 1.3});
}

} // namespace

void build_monthly(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input) {
    lxw_worksheet* sheet =
        table_sheet(workbook, formats, SHEET,
                    join({"◈  ORVEX  ·  MONTHLY  |  ", input.group_name, "  |  TP",
                          std::to_string(input.tp_target), "  |  by close month (UTC)"}),
                    COLUMN_TABLE);
    const MonthlyTable table = monthly_table(input.results);
    // Ambiguous records alone don't fill the sheet. The sheet itself is already added by now, so
    // the workbook has it either way.
    if (table.overall.all.trades == 0) {
        no_decided_trades(sheet, formats, static_cast<int>(COLUMN_TABLE.size()));
        return;
    }
    lxw_row_t row = 2;
    for (const MonthRow& month : table.months) {
        // A month with only ambiguous records is not empty and keeps the normal look.
        const bool empty = month.all.trades == 0 && month.all.ambiguous == 0;
        write_row(sheet, formats, row++, empty ? RowKind::EmptyMonth : RowKind::Month,
                  month_text(month.month), month);
    }
    for (const YearRow& year : table.years) {
        write_row(sheet, formats, row++, RowKind::Year,
                  join({std::to_string(static_cast<int>(year.year)), " total"}), year);
    }
    write_row(sheet, formats, row++, RowKind::Overall, "Total", table.overall);
    // After the total, row is the first free one. Three months of one year fill rows 2 to 4 and
    // the totals 5 and 6, so the chart starts at row 8, with row 7 left blank.
    add_chart(workbook, sheet, table.months, row + 1);
}

} // namespace orvex::report::detail
