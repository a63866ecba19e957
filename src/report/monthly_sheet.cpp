#include "report/monthly_sheet.h"

#include "report/monthly.h"
#include "report/table_look.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <array>
#include <cmath>

namespace orvex::report::detail {

namespace {

constexpr const char* SHEET = "Monthly";
constexpr const char* PERCENT = "0.0%";
constexpr const char* SIGNED = "+0.00;-0.00;0.00";
constexpr const char* FIXED = "0.00";
constexpr Color EMPTY_MONTH = 0x5A5A5A;

// A break-even count joins the all-trades block after the losses.
const std::array<TableColumn, 20> COLUMN_TABLE{{
    {"Month", 10.0},      {"Trades", 8.0},        {"Wins", 7.0},           {"Losses", 7.0},
    {"Ambiguous", 10.0},  {"Win rate", 9.0},      {"Net (pts)", 11.0},     {"Profit factor", 12.0},
    {"Best (pts)", 10.0}, {"Worst (pts)", 11.0},  {"BUY trades", 10.0},    {"BUY wins", 9.0},
    {"BUY losses", 10.0}, {"BUY win rate", 11.0}, {"BUY net", 10.0},       {"SELL trades", 10.0},
    {"SELL wins", 9.0},   {"SELL losses", 10.0},  {"SELL win rate", 12.0}, {"SELL net", 10.0},
}};
constexpr lxw_col_t COL_NET = 6;

enum class RowKind { Month, EmptyMonth, Year, Overall };

// Writes one table row; the cells' look follows the row's kind.
class RowWriter {
public:
    RowWriter(lxw_worksheet* sheet, FormatCache& formats, lxw_row_t row, RowKind kind)
        : sheet_(sheet), formats_(formats), row_(row), kind_(kind) {}

    void text(const std::string& value, Color color = C_WHITE) {
        check(worksheet_write_string(sheet_, row_, col_, value.c_str(), cell_format(color, {})));
        ++col_;
    }

    void number(double value, const char* num_format = nullptr, Color color = C_WHITE) {
        lxw_format* format =
            cell_format(color, num_format ? std::optional<std::string>(num_format) : std::nullopt);
        // A value that is not a finite number has no form in a sheet; the cell keeps its look.
        check(std::isfinite(value) ? worksheet_write_number(sheet_, row_, col_, value, format)
                                   : worksheet_write_blank(sheet_, row_, col_, format));
        ++col_;
    }

    void signed_number(double value) {
        number(value, SIGNED, value > 0.0 ? C_WIN : value < 0.0 ? C_LOSS : C_WHITE);
    }

    void optional_number(std::optional<double> value) {
        if (!value) {
            text("--");
        } else if (std::isinf(*value)) {
            text("∞", C_WIN);
        } else {
            number(*value, FIXED);
        }
    }

private:
    lxw_format* cell_format(Color color, std::optional<std::string> num_format) {
        const bool total = kind_ == RowKind::Year || kind_ == RowKind::Overall;
        if (kind_ == RowKind::EmptyMonth) {
            color = EMPTY_MONTH;
        } else if (total && color == C_WHITE) {
            color = C_GOLD;
        }
        CellStyle style = cell(_font(color, total, 9.0), _fill(total ? C_BG_HEADER : C_BG_ROW_A),
                               _aln(HAlign::Center));
        const bool last = std::size_t{col_} + 1 == COLUMN_TABLE.size();
        style.left = _side(col_ == 0 ? C_GOLD_DIM : CELL_SIDE);
        style.right = _side(last ? C_GOLD_DIM : CELL_SIDE);
        const Side rule = _side(C_GOLD, EdgeStyle::Medium);
        style.top = kind_ == RowKind::Overall ? rule : _side(CELL_RULE);
        style.bottom = kind_ == RowKind::Overall ? rule : _side(CELL_RULE);
        style.num_format = std::move(num_format);
        return formats_.get(style);
    }

    lxw_worksheet* sheet_;
    FormatCache& formats_;
    lxw_row_t row_;
    RowKind kind_;
    lxw_col_t col_ = 0;
};

void side_block(RowWriter& out, const PeriodFigures& side) {
    out.number(side.trades);
    out.number(side.wins);
    out.number(side.losses);
    out.number(side.win_rate(), PERCENT);
    out.signed_number(side.net);
}

void write_row(lxw_worksheet* sheet, FormatCache& formats, lxw_row_t row, RowKind kind,
               const std::string& label, const PeriodRow& figures) {
    RowWriter out(sheet, formats, row, kind);
    const PeriodFigures& all = figures.all;
    out.text(label);
    out.number(all.trades);
    out.number(all.wins);
    out.number(all.losses);
    out.number(all.ambiguous);
    out.number(all.win_rate(), PERCENT);
    out.signed_number(all.net);
    out.optional_number(all.profit_factor());
    out.optional_number(all.best);
    out.optional_number(all.worst);
    side_block(out, figures.buy);
    side_block(out, figures.sell);
}

void add_chart(lxw_workbook* workbook, lxw_worksheet* sheet, std::size_t months, lxw_row_t at) {
    insert_gold_columns(workbook, sheet, "Net profit per month", "Month",
                        join({"Net (", PROFIT_UNIT, ")"}), cell_range(SHEET, 'A', 3, 2 + months),
                        cell_range(SHEET, static_cast<char>('A' + COL_NET), 3, 2 + months),
                        {at, 0, 2.2, 1.3});
}

} // namespace

void build_monthly(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input) {
    lxw_worksheet* sheet =
        table_sheet(workbook, formats, SHEET,
                    join({"◈  ORVEX  ·  MONTHLY  |  ", input.group_name, "  |  TP",
                          std::to_string(input.tp_target), "  |  by close month (UTC)"}),
                    COLUMN_TABLE);
    const MonthlyTable table = monthly_table(input.results);
    if (table.overall.all.trades == 0) {
        no_decided_trades(sheet, formats, static_cast<int>(COLUMN_TABLE.size()));
        return;
    }
    lxw_row_t row = 2;
    for (const MonthRow& month : table.months) {
        const bool empty = month.all.trades == 0 && month.all.ambiguous == 0;
        write_row(sheet, formats, row++, empty ? RowKind::EmptyMonth : RowKind::Month,
                  month_text(month.month), month);
    }
    for (const YearRow& year : table.years) {
        write_row(sheet, formats, row++, RowKind::Year,
                  join({std::to_string(static_cast<int>(year.year)), " total"}), year);
    }
    write_row(sheet, formats, row++, RowKind::Overall, "Total", table.overall);
    add_chart(workbook, sheet, table.months.size(), row + 1);
}

} // namespace orvex::report::detail
