#include "report/trades_sheet.h"

#include "report/report_error.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace orvex::report {

namespace {

// The specified columns; with risk sizing the money result follows them.
constexpr int COLUMNS = 9;
constexpr int MAX_COLUMNS = COLUMNS + 1;
constexpr int COL_RESULT = 2;
constexpr int COL_PNL = 8;
constexpr int COL_MONEY = 9;
constexpr Color BANNER_FILL = 0x0A0800;
constexpr Color HEADER_SIDE = 0x333333;
constexpr Color CELL_SIDE = 0x2A2A2A;
constexpr Color CELL_RULE = 0x1E1E1E;

struct Column {
    const char* header;
    double width;
};

constexpr std::array<Column, MAX_COLUMNS> COLUMN_TABLE{{
    {"Date / Time (UTC)", 20.0},
    {"Dir", 7.0},
    {"Result", 13.0},
    {"Entry", 11.0},
    {"TP Used", 11.0},
    {"TP #", 7.0},
    {"SL", 11.0},
    {"R:R", 8.0},
    {"PnL (pts)", 16.0},
    {"PnL (money)", 14.0},
}};

enum Kind { AMBIGUOUS, WIN, FALLBACK_WIN, LOSS, BREAKEVEN, KIND_COUNT };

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
    {C_BG_BE, C_BE, "◆ BE"},
}};

Kind _kind(const engine::TradeResult& trade) {
    if (trade.result == engine::Outcome::Ambiguous) {
        return AMBIGUOUS;
    }
    if (trade.result == engine::Outcome::Win) {
        return trade.used_fallback ? FALLBACK_WIN : WIN;
    }
    if (trade.result == engine::Outcome::BreakEven) {
        return BREAKEVEN;
    }
    return LOSS;
}

CellStyle _data_style(Kind kind, int col, bool closing, int columns) {
    const KindLook& look = KIND_LOOKS[kind];
    const bool accented = col == COL_RESULT || col == COL_PNL || col == COL_MONEY;
    CellStyle style = _cell(_font(accented ? look.accent : C_WHITE, col == COL_RESULT, 9.0),
                            _fill(look.fill), _aln(HAlign::Center));
    style.left = _side(col == 0 ? C_GOLD_DIM : CELL_SIDE);
    style.right = _side(col == columns - 1 ? C_GOLD_DIM : CELL_SIDE);
    style.top = _side(CELL_RULE);
    style.bottom = closing ? _side(C_GOLD, EdgeStyle::Medium) : _side(CELL_RULE);
    return style;
}

constexpr std::size_t CHUNK_ROWS = 2048;

std::size_t _style_slot(bool closing, Kind kind, int col) {
    return (static_cast<std::size_t>(closing) * KIND_COUNT + kind) * MAX_COLUMNS +
           static_cast<std::size_t>(col);
}

// Asking for a format's index also makes the workbook write that format, so the BE formats
// are only asked for when there are BE rows: a run without them writes the workbook as before.
std::vector<int> _data_styles(FormatCache& formats, bool with_breakeven, int columns) {
    std::vector<int> styles(2 * KIND_COUNT * MAX_COLUMNS);
    for (const bool closing : {false, true}) {
        for (int kind = 0; kind < (with_breakeven ? KIND_COUNT : BREAKEVEN); ++kind) {
            for (int col = 0; col < columns; ++col) {
                styles[_style_slot(closing, static_cast<Kind>(kind), col)] =
                    lxw_format_get_xf_index(
                        formats.get(_data_style(static_cast<Kind>(kind), col, closing, columns)));
            }
        }
    }
    return styles;
}

void _banner(lxw_worksheet* sheet, FormatCache& formats, const ReportInput& input, int columns) {
    CellStyle style = _cell(_font(C_GOLD, true, 11.0), _fill(BANNER_FILL), _aln(HAlign::Center));
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    const std::string text = "◈  ORVEX  ·  TRADES  |  " + input.group_name + "  |  TP" +
                             input.tp_target + "  |  CSV " + _tz_tag(input.tz_offset);
    _check(worksheet_set_row(sheet, 0, 28.0, nullptr));
    _check(worksheet_merge_range(sheet, 0, 0, 0, static_cast<lxw_col_t>(columns - 1), text.c_str(),
                                 formats.get(style)));
}

void _column_headers(lxw_worksheet* sheet, FormatCache& formats, int columns) {
    CellStyle style = _cell(_font(C_GOLD, true, 9.0), _fill(C_BG_COL_HDR), _aln(HAlign::Center));
    style.top = _side(C_GOLD, EdgeStyle::Medium);
    style.bottom = _side(C_GOLD, EdgeStyle::Medium);
    style.left = _side(HEADER_SIDE);
    style.right = _side(HEADER_SIDE);
    lxw_format* format = formats.get(style);
    for (int col = 0; col < columns; ++col) {
        _check(worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(col),
                                      COLUMN_TABLE[col].header, format));
    }
}

std::string _pnl_text(const engine::TradeResult& trade) {
    return _join({"W:", _signed(trade.pnl_win_pts), " / L:", _signed(trade.pnl_loss_pts)});
}

// libxlsxwriter keeps every cell in a tree and spends microseconds on each; a large run's
// rows are therefore written straight as sheet XML, with the writer's own style indexes.
class RowXml {
public:
    explicit RowXml(std::string& out) : out_(out) {}

    void begin(std::size_t row) {
        row_ = std::to_string(row);
        out_ += "<row r=\"";
        out_ += row_;
        out_ += "\">";
    }

    void end() { out_ += "</row>"; }

    void text(char col, int style, std::string_view value) {
        _open(col, style);
        const bool keep_blanks = !value.empty() && (value.front() == ' ' || value.back() == ' ');
        out_ += keep_blanks ? "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">"
                            : "\" t=\"inlineStr\"><is><t>";
        _escaped(value);
        out_ += "</t></is></c>";
    }

    void number(char col, int style, double value) {
        _open(col, style);
        char digits[32];
        const auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
        // A value that is not a finite number has no form in a sheet; the cell keeps its look.
        if (error != std::errc{} || !std::isfinite(value)) {
            out_ += "\"/>";
            return;
        }
        out_ += "\"><v>";
        out_.append(digits, end);
        out_ += "</v></c>";
    }

private:
    void _open(char col, int style) {
        out_ += "<c r=\"";
        out_ += col;
        out_ += row_;
        out_ += "\" s=\"";
        out_ += std::to_string(style);
    }

    // Control characters are written in the form the spreadsheet reads back as the character.
    void _escaped(std::string_view value) {
        for (const char c : value) {
            switch (c) {
            case '&':
                out_ += "&amp;";
                break;
            case '<':
                out_ += "&lt;";
                break;
            case '>':
                out_ += "&gt;";
                break;
            default:
                if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') {
                    char code[8];
                    std::snprintf(code, sizeof code, "_x%04X_", static_cast<unsigned>(c));
                    out_ += code;
                } else {
                    out_ += c;
                }
            }
        }
    }

    std::string& out_;
    std::string row_;
};

void _data_row(RowXml& xml, std::size_t row, const engine::TradeResult& trade, Kind kind,
               const int* style, int columns) {
    xml.begin(row);
    xml.text('A', style[0], msg_time_text(trade.msg_time));
    xml.text('B', style[1], signal::to_text(trade.direction));
    xml.text('C', style[2], KIND_LOOKS[kind].label);
    xml.number('D', style[3], trade.entry);
    xml.number('E', style[4], trade.tp_used);
    xml.text('F', style[5], _join({"TP", std::to_string(trade.tp_num)}));
    xml.number('G', style[6], trade.sl);
    xml.text('H', style[7], trade.rr && *trade.rr != 0.0 ? _fixed(*trade.rr) : "--");
    if (kind == AMBIGUOUS) {
        xml.text('I', style[8], _pnl_text(trade));
    } else {
        xml.number('I', style[8], trade.pnl_pts);
    }
    if (columns > COL_MONEY) {
        if (trade.pnl_money) {
            xml.number('J', style[COL_MONEY], *trade.pnl_money);
        } else {
            xml.text('J', style[COL_MONEY], "--");
        }
    }
    xml.end();
}

} // namespace

bool TradeRows::next(std::string& out) {
    const std::size_t count = results_ == nullptr ? 0 : results_->size();
    if (next_ >= count) {
        return false;
    }
    const std::size_t stop = std::min(count, next_ + CHUNK_ROWS);
    RowXml xml(out);
    for (; next_ < stop; ++next_) {
        const engine::TradeResult& trade = (*results_)[next_];
        const Kind kind = _kind(trade);
        _data_row(xml, 3 + next_, trade, kind, &styles_[_style_slot(next_ + 1 == count, kind, 0)],
                  columns_);
    }
    return true;
}

std::string TradeRows::last_cell() const {
    const char last_column[] = {static_cast<char>('A' + columns_ - 1), '\0'};
    return _join({last_column, std::to_string(2 + (results_ == nullptr ? 0 : results_->size()))});
}

TradeRows _build_trades(lxw_workbook* workbook, FormatCache& formats, const ReportInput& input) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Trades");
    if (sheet == nullptr) {
        throw ReportError("Could not build the report workbook: no Trades sheet");
    }
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    worksheet_freeze_panes(sheet, 2, 0);
    const int columns = input.trade.sized() ? MAX_COLUMNS : COLUMNS;
    for (int col = 0; col < columns; ++col) {
        _set_col(sheet, col + 1, COLUMN_TABLE[col].width);
    }
    _banner(sheet, formats, input, columns);
    _column_headers(sheet, formats, columns);

    const bool with_breakeven =
        std::any_of(input.results.begin(), input.results.end(), [](const engine::TradeResult& t) {
            return t.result == engine::Outcome::BreakEven;
        });
    return TradeRows(&input.results,
                     input.results.empty() ? std::vector<int>{}
                                           : _data_styles(formats, with_breakeven, columns),
                     columns);
}

} // namespace orvex::report
