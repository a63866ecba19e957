/*
 * Fills the equity table and its two charts: the decided trades in close order with running
 * profit, peak and drawdown, after a first record for the account at 0. build_equity computes the
 * equity rows once, has table_sheets make the sheets, puts both charts on the first one and hands
 * a row writer for each sheet to the streamed output. The writers share the computed rows but only
 * refer to the request's results, so those results must live as long as the writers do.
 */
#include "report/equity_sheet.h"

#include "report/equity.h"
#include "report/table_look.h"
#include "report/trade_decision.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <memory>

namespace orvex::report::detail {

namespace {

constexpr const char* SHEET = "Equity";
constexpr int COLUMNS = 8;
// Column numbers count from 0 here, in step with COLUMN_TABLE: Result is 3, which is letter D in
// the row writer.
constexpr int COL_RESULT = 3;
constexpr int COL_PROFIT = 4;
constexpr int COL_CUMULATIVE = 5;
constexpr int COL_DRAWDOWN = 7;
constexpr lxw_col_t CHART_COL = 9;
// Charts start under the header rows, which print on every page and would carry a chart's top.
constexpr lxw_row_t EQUITY_CHART_ROW = 2;
constexpr lxw_row_t DRAWDOWN_CHART_ROW = 23;

const std::array<TableColumn, COLUMNS> COLUMN_TABLE{{
    {"#", 7.0},
    {"Closed (UTC)", 20.0},
    {"Dir", 7.0},
    {"Result", 11.0},
    {"Profit (pts)", 13.0},
    {"Cumulative (pts)", 16.0},
    {"Peak (pts)", 13.0},
    {"Account drawdown (pts)", 22.0},
}};

// Row kinds: the start at 0, and the decided trades by outcome.
enum Kind { START, LOSS, WIN, BREAKEVEN, KIND_COUNT };

// The kind of a row changes the colour of Result and Profit alone; the other columns look the same
// for each kind.
CellStyle data_style(int kind, int col, bool closing) {
    constexpr std::array<Color, KIND_COUNT> accents = {C_WHITE, C_LOSS, C_WIN, C_BE};
    Color color = C_WHITE;
    if (col == COL_RESULT || col == COL_PROFIT) {
        color = accents[static_cast<std::size_t>(kind)];
    } else if (col == COL_CUMULATIVE) {
        color = C_GOLD;
    } else if (col == COL_DRAWDOWN) {
        color = C_LOSS;
    }
    CellStyle style =
        cell(_font(color, col == COL_RESULT, 9.0), _fill(C_BG_ROW_A), _aln(HAlign::Center));
    // The three parts of the format serve positive, negative and zero values: 1.5 shows as +1.50,
    // and 0 as 0.00 without a sign.
    if (col == COL_PROFIT) {
        style.num_format = "+0.00;-0.00;0.00";
    } else if (col > COL_PROFIT) {
        style.num_format = "0.00";
    }
    table_cell_edges(style, col == 0, col == COLUMNS - 1, closing);
    return style;
}

// The first row is the account's start at 0, trade 0.
class EquityRows : public TableRows {
public:
    EquityRows(const std::vector<engine::TradeResult>& results,
               std::shared_ptr<const std::vector<EquityRow>> rows, const TablePart& part,
               FormatCache& formats)
        : TableRows(formats, part, KIND_COUNT, COLUMNS, data_style), results_(results),
          rows_(std::move(rows)) {}

protected:
    int kind(std::size_t index) const override {
        if (index == 0) {
            return START;
        }
        // Record 0 has no trade, so record n reads equity row n - 1. That row's trade is an index
        // into results_, which need not be in close order.
        switch (results_[(*rows_)[index - 1].trade].result) {
        case engine::Outcome::Win:
            return WIN;
        case engine::Outcome::BreakEven:
            return BREAKEVEN;
        // An ambiguous outcome takes the same accent as a loss.
        case engine::Outcome::Loss:
        case engine::Outcome::Ambiguous:
            break;
        }
        return LOSS;
    }

    void row(RowXml& xml, std::size_t index, const int* style) const override {
        if (index == 0) {
            xml.number('A', style[0], 0.0);
            xml.text('B', style[1], "start");
            // The letter minus 'A' gives the style index, so 'C' takes style[2]. The start has no
            // direction, result or profit, but its cells still need their look.
            for (const char col : {'C', 'D', 'E'}) {
                xml.blank(col, style[col - 'A']);
            }
            for (const char col : {'F', 'G', 'H'}) {
                xml.number(col, style[col - 'A'], 0.0);
            }
            return;
        }
        const EquityRow& row = (*rows_)[index - 1];
        const engine::TradeResult& trade = results_[row.trade];
        xml.number('A', style[0], static_cast<double>(index));
        xml.text('B', style[1], msg_time_text(trade.hit_candle));
        xml.text('C', style[2], signal::to_text(trade.direction));
        xml.text('D', style[3], engine::to_text(trade.result));
        xml.number('E', style[4], row.profit);
        xml.number('F', style[5], row.cumulative);
        xml.number('G', style[6], row.peak);
        xml.number('H', style[7], row.drawdown);
    }

private:
    const std::vector<engine::TradeResult>& results_;
    std::shared_ptr<const std::vector<EquityRow>> rows_; // shared by the table's parts
};

void add_chart(lxw_workbook* workbook, lxw_worksheet* sheet, lxw_row_t at, std::size_t last_row,
               bool drawdown) {
    const std::string unit = join({" (", PROFIT_UNIT, ")"});
    lxw_chart* chart = dark_chart(workbook, drawdown ? LXW_CHART_AREA : LXW_CHART_LINE,
                                  drawdown ? "Account drawdown" : "Equity curve", "Trade #",
                                  drawdown ? "Drawdown" + unit : "Cumulative profit" + unit);
    // Both ranges begin at row 3, the start record under the two header rows, and must end on the
    // same row so that each point pairs with its trade number.
    const std::string categories = cell_range(SHEET, 'A', 3, last_row);
    const std::string values = cell_range(SHEET, drawdown ? 'H' : 'F', 3, last_row);
    lxw_chart_series* series = chart_add_series(chart, categories.c_str(), values.c_str());
    lxw_chart_line line{};
    line.color = drawdown ? C_LOSS : C_GOLD;
    line.width = 1.5f;
    chart_series_set_line(series, &line);
    if (drawdown) {
        lxw_chart_fill fill{};
        fill.color = C_LOSS;
        fill.transparency = 40;
        chart_series_set_fill(series, &fill);
    }
    // Zeroed first, so that the options not set here keep the library's defaults.
    lxw_chart_options options{};
    options.x_scale = 1.6;
    options.y_scale = 1.35;
    // Off the top edge of the row, which a spreadsheet would print with the header rows above.
    options.y_offset = 8;
    check(worksheet_insert_chart_opt(sheet, at, CHART_COL, chart, &options));
}

} // namespace

// The charts stand on the first sheet and show its trades; the first record is the start at 0.
void build_equity(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                  StreamedSheets& streamed) {
    auto rows = std::make_shared<const std::vector<EquityRow>>(equity_rows(input.results));
    // One record more than there are trades, for the start at 0; with no decided trades the start
    // is left out too.
    const std::size_t records = rows->empty() ? 0 : rows->size() + 1;
    const std::vector<TablePart> parts = table_sheets(
        workbook, formats, streamed, SHEET,
        join({"◈  ORVEX  ·  EQUITY  |  ", input.group_name, "  |  TP",
              std::to_string(input.tp_target), "  |  decided trades by close time, from 0"}),
        COLUMN_TABLE, records);
    // Without records the charts would have no rows to read, so the notice replaces them. front()
    // needs table_sheets to return a part even for 0 records.
    if (rows->empty()) {
        no_decided_trades(parts.front().sheet, formats, COLUMNS);
        return;
    }
    // Two header rows come before the records: 10 trades on one sheet make 11 records, so the
    // charts read rows 3 to 13.
    const std::size_t last_row = 2 + parts.front().count;
    add_chart(workbook, parts.front().sheet, EQUITY_CHART_ROW, last_row, false);
    add_chart(workbook, parts.front().sheet, DRAWDOWN_CHART_ROW, last_row, true);
    for (const TablePart& part : parts) {
        streamed.add(sheet_number(part.sheet),
                     std::make_unique<EquityRows>(input.results, rows, part, formats));
    }
}

} // namespace orvex::report::detail
