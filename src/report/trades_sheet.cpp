#include "report/trades_sheet.h"

#include "report/report_error.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <array>

namespace orvex::report {

namespace {

constexpr int COLUMNS = 9;
constexpr int COL_RESULT = 2;
constexpr int COL_PNL = 8;
constexpr Color BANNER_FILL = 0x0A0800;
constexpr Color HEADER_SIDE = 0x333333;
constexpr Color CELL_SIDE = 0x2A2A2A;
constexpr Color CELL_RULE = 0x1E1E1E;

struct Column {
    const char* header;
    double width;
};

constexpr std::array<Column, COLUMNS> COLUMN_TABLE{{
    {"Date / Time (UTC)", 20.0},
    {"Dir", 7.0},
    {"Result", 13.0},
    {"Entry", 11.0},
    {"TP Used", 11.0},
    {"TP #", 7.0},
    {"SL", 11.0},
    {"R:R", 8.0},
    {"PnL (pts)", 16.0},
}};

enum Kind { AMBIGUOUS, WIN, FALLBACK_WIN, LOSS, KIND_COUNT };

struct KindLook {
    Color fill;
    Color accent;
    const char* label;
};

constexpr std::array<KindLook, KIND_COUNT> KIND_LOOKS{{
    {C_BG_AMBI, C_AMBI, "⟐ AMBIGUOUS"},
    {C_BG_WIN, C_WIN, "✔ WIN"},
    {C_BG_FALLBK, C_WIN, "✔ WIN"},
    {C_BG_LOSS, C_LOSS, "✘ LOSS"},
}};

Kind _kind(const engine::TradeResult& trade) {
    if (trade.result == "AMBIGUOUS") {
        return AMBIGUOUS;
    }
    if (trade.result == "WIN") {
        return trade.used_fallback ? FALLBACK_WIN : WIN;
    }
    return LOSS;
}

CellStyle _data_style(Kind kind, int col, bool closing) {
    const KindLook& look = KIND_LOOKS[kind];
    const bool accented = col == COL_RESULT || col == COL_PNL;
    CellStyle style = _cell(_font(accented ? look.accent : C_WHITE, col == COL_RESULT, 9.0),
                            _fill(look.fill), _aln(HAlign::Center));
    style.left = _side(col == 0 ? C_GOLD_DIM : CELL_SIDE);
    style.right = _side(col == COLUMNS - 1 ? C_GOLD_DIM : CELL_SIDE);
    style.top = _side(CELL_RULE);
    style.bottom = closing ? _side(C_GOLD, EdgeStyle::Medium) : _side(CELL_RULE);
    return style;
}

// The formats of every data cell, looked up once instead of per cell.
using RowFormats = std::array<std::array<lxw_format*, COLUMNS>, KIND_COUNT>;

RowFormats _row_formats(FormatCache& formats, bool closing) {
    RowFormats table{};
    for (int kind = 0; kind < KIND_COUNT; ++kind) {
        for (int col = 0; col < COLUMNS; ++col) {
            table[kind][col] = formats.get(_data_style(static_cast<Kind>(kind), col, closing));
        }
    }
    return table;
}

void _banner(lxw_worksheet* sheet, FormatCache& formats, const ReportInput& input) {
    CellStyle style = _cell(_font(C_GOLD, true, 11.0), _fill(BANNER_FILL), _aln(HAlign::Center));
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    const std::string text = "◈  ORVEX  ·  TRADES  |  " + input.group_name + "  |  TP" +
                             input.tp_target + "  |  CSV " + _tz_tag(input.tz_offset);
    _check(worksheet_set_row(sheet, 0, 28.0, nullptr));
    _check(worksheet_merge_range(sheet, 0, 0, 0, COLUMNS - 1, text.c_str(), formats.get(style)));
}

void _column_headers(lxw_worksheet* sheet, FormatCache& formats) {
    CellStyle style = _cell(_font(C_GOLD, true, 9.0), _fill(C_BG_COL_HDR), _aln(HAlign::Center));
    style.top = _side(C_GOLD, EdgeStyle::Medium);
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    style.left = _side(HEADER_SIDE);
    style.right = _side(HEADER_SIDE);
    lxw_format* format = formats.get(style);
    for (int col = 0; col < COLUMNS; ++col) {
        _check(worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(col),
                                      COLUMN_TABLE[col].header, format));
    }
}

std::string _pnl_text(const engine::TradeResult& trade) {
    return "W:" + _signed(trade.pnl_win_pts) + " / L:" + _signed(trade.pnl_loss_pts);
}

void _data_row(lxw_worksheet* sheet, lxw_row_t row, const engine::TradeResult& trade,
               const std::array<lxw_format*, COLUMNS>& format) {
    const Kind kind = _kind(trade);
    const std::string tp = "TP" + std::to_string(trade.tp_num);
    const std::string rr = trade.rr && *trade.rr != 0.0 ? _fixed(*trade.rr) : "--";
    _check(worksheet_write_string(sheet, row, 0, trade.msg_time.c_str(), format[0]));
    _check(worksheet_write_string(sheet, row, 1, trade.direction.c_str(), format[1]));
    _check(worksheet_write_string(sheet, row, 2, KIND_LOOKS[kind].label, format[2]));
    _check(worksheet_write_number(sheet, row, 3, trade.entry, format[3]));
    _check(worksheet_write_number(sheet, row, 4, trade.tp_used, format[4]));
    _check(worksheet_write_string(sheet, row, 5, tp.c_str(), format[5]));
    _check(worksheet_write_number(sheet, row, 6, trade.sl, format[6]));
    _check(worksheet_write_string(sheet, row, 7, rr.c_str(), format[7]));
    if (kind == AMBIGUOUS) {
        _check(worksheet_write_string(sheet, row, 8, _pnl_text(trade).c_str(), format[8]));
    } else {
        _check(worksheet_write_number(sheet, row, 8, trade.pnl_pts, format[8]));
    }
}

} // namespace

void _build_trades(lxw_workbook* workbook, FormatCache& formats, const ReportInput& input) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Trades");
    if (sheet == nullptr) {
        throw ReportError("Could not build the report workbook: no Trades sheet");
    }
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    worksheet_freeze_panes(sheet, 2, 0);
    for (int col = 0; col < COLUMNS; ++col) {
        _set_col(sheet, col + 1, COLUMN_TABLE[col].width);
    }
    _banner(sheet, formats, input);
    _column_headers(sheet, formats);

    const RowFormats body = _row_formats(formats, false);
    const RowFormats closing = _row_formats(formats, true);
    const std::size_t count = input.results.size();
    for (std::size_t i = 0; i < count; ++i) {
        const engine::TradeResult& trade = input.results[i];
        const RowFormats& table = i + 1 == count ? closing : body;
        _data_row(sheet, static_cast<lxw_row_t>(2 + i), trade, table[_kind(trade)]);
    }
}

} // namespace orvex::report
