/*
 * Builds the trade table of the workbook in two ways that meet in the same sheets. build_trades
 * settles once which optional columns exist, then writes banner, headings, filter and legend of
 * each part through libxlsxwriter. The data cells instead come from one TradeRows per part, which
 * turns trades into row XML chunk by chunk when next is called. Both ways share the Layout, which
 * maps sheet positions to COLUMN_TABLE. The rows refer to cell formats by index, so the indexes
 * are fetched before the row sources are handed over.
 */
#include "report/trades_sheet.h"

#include "report/print_setup.h"
#include "report/report_error.h"
#include "report/table_look.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace orvex::report::detail {

namespace {

// The table's own columns A to I, then with risk sizing the money result; the ones after them
// add the close and the message, then what the trade made of its risk and how it went on the
// way, then, when a trade has one, a note, and last, when a trade's message was edited after the
// trade was decided, that mark. Column numbers below are those of the sheet with every column;
// Layout maps a sheet's positions to them.
constexpr int TABLE_COLUMNS = 9;
// Also the stride of style_slot, so a sheet with fewer columns simply leaves some style slots
// unused.
constexpr int MAX_COLUMNS = 19;
// Compare these with layout.column(position), not with a bare position: without the money result,
// position 9 holds column 10.
constexpr int COL_RESULT = 2;
constexpr int COL_PNL = 8;
constexpr int COL_MONEY = 9;
constexpr int COL_MESSAGE = 11;
constexpr int COL_NOTE = 17;
// About as much as the Message column shows at its width.
constexpr std::size_t PREVIEW_CHARS = 90;

struct Column {
    const char* header;
    double width;
};

// data_row writes its cells in this same order, so a column added or moved here has to change
// there too, along with the COL_ numbers. An entry too few would still compile and leave a null
// header.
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
    {"Closed (UTC)", 20.0},
    {"Message", 60.0},
    {"R multiple", 11.0},
    {"MFE (pts)", 11.0},
    {"MAE (pts)", 11.0},
    {"Duration (min)", 14.0},
    {"Exit price", 11.0},
    {"Note", 34.0},
    {"Edited", 18.0},
}};

constexpr const char* EDITED_MARK = "✎ after the result";

// The sheet's columns: those of COLUMN_TABLE, without the money result when sizing is off, without
// the note when no trade has one and without the edit mark when no trade has one.
struct Layout {
    // build_trades fills the three flags by position, so their order matters.
    bool money = false;
    bool notes = false;
    bool edited = false;

    // From 16 columns with every flag off to 19 with all of them on.
    int count() const { return MAX_COLUMNS - (money ? 0 : 1) - (notes ? 0 : 1) - (edited ? 0 : 1); }
    int table_columns() const { return money ? TABLE_COLUMNS + 1 : TABLE_COLUMNS; }
    // Skips the absent columns. The money step comes first because the note test needs the column
    // number it gives. With only the edit mark present, position 9 gives 10 (Closed) and position
    // 16 gives first 17, then 18 (Edited). The edit mark is the last column, so its absence shifts
    // nothing.
    int column(int position) const {
        const int col = money || position < COL_MONEY ? position : position + 1;
        return notes || col < COL_NOTE ? col : col + 1;
    }
    // Gives single letters only, which is enough up to position 25; the widest layout ends at S.
    static char letter(int position) { return static_cast<char>('A' + position); }
};

// The values index KIND_LOOKS and take part in style_slot. BREAKEVEN has to stay the last one
// before KIND_COUNT, because data_styles stops in front of it when there are no such rows.
enum Kind { AMBIGUOUS, WIN, FALLBACK_WIN, LOSS, BREAKEVEN, KIND_COUNT };

struct KindLook {
    Color fill;
    Color accent;
    const char* label;
};

// In the order of Kind. The two wins differ in fill only; the legend is what tells them apart in
// words.
constexpr std::array<KindLook, KIND_COUNT> KIND_LOOKS{{
    {C_BG_AMBI, C_AMBI, "⟐ AMBIGUOUS"},
    {C_BG_WIN, C_WIN, "✔ WIN"},
    {C_BG_FALLBK, C_WIN, "✔ WIN"},
    {C_BG_LOSS, C_LOSS, "✘ LOSS"},
    {C_BG_BE, C_BE, "◆ BE"},
}};

// LOSS is the fall-through: an outcome not tested here would be shown as a loss. The fallback flag
// counts for wins alone.
Kind kind_of(const engine::TradeResult& trade) {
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

// Colours and alignment go by column, while the right edges of the table and of the row go by
// position, since the columns found there depend on the layout: the table closes after position 8,
// or after 9 with the money result.
CellStyle data_style(Kind kind, int position, bool closing, const Layout& layout) {
    const KindLook& look = KIND_LOOKS[kind];
    const int col = layout.column(position);
    const bool accented = col == COL_RESULT || col == COL_PNL || col == COL_MONEY;
    CellStyle style = cell(_font(accented ? look.accent : C_WHITE, col == COL_RESULT, 9.0),
                           _fill(look.fill), _aln(HAlign::Center));
    if (col == COL_MESSAGE || col == COL_NOTE) {
        style.aln = _aln(HAlign::Left);
    }
    style.left = _side(col == 0 ? C_GOLD_DIM : CELL_SIDE);
    // Gold-dim lines close the table, the message and the row.
    style.right = _side(position == layout.table_columns() - 1 || col == COL_MESSAGE ||
                                position == layout.count() - 1
                            ? C_GOLD_DIM
                            : CELL_SIDE);
    style.top = _side(CELL_RULE);
    style.bottom = closing ? _side(C_GOLD, EdgeStyle::Medium) : _side(CELL_RULE);
    return style;
}

// The slots of one row lie side by side, so a pointer to position 0 serves the whole row. An
// ordinary LOSS row starts at (0 * 5 + 3) * 19 = 57, a closing WIN row at (1 * 5 + 1) * 19 = 114.
std::size_t style_slot(bool closing, Kind kind, int position) {
    return (static_cast<std::size_t>(closing) * KIND_COUNT + kind) * MAX_COLUMNS +
           static_cast<std::size_t>(position);
}

// Asking for a format's index also makes the workbook write that format, so the BE formats are
// only asked for when there are BE rows: a run without them writes the workbook as before.
std::vector<int> data_styles(FormatCache& formats, bool with_breakeven, const Layout& layout) {
    // All 190 slots start at 0, and those of absent columns or of unused BE rows stay so. No row
    // reads them, as long as with_breakeven comes from the same trades that are written.
    std::vector<int> styles(std::size_t{2} * KIND_COUNT * MAX_COLUMNS);
    for (const bool closing : {false, true}) {
        for (int kind = 0; kind < (with_breakeven ? KIND_COUNT : BREAKEVEN); ++kind) {
            for (int position = 0; position < layout.count(); ++position) {
                styles[style_slot(closing, static_cast<Kind>(kind), position)] =
                    lxw_format_get_xf_index(formats.get(
                        data_style(static_cast<Kind>(kind), position, closing, layout)));
            }
        }
    }
    return styles;
}

void banner(lxw_worksheet* sheet, FormatCache& formats, const ReportRequest& input,
            const Layout& layout) {
    const CellStyle style = banner_style();
    const std::string text = "◈  ORVEX  ·  TRADES  |  " + input.group_name + "  |  TP" +
                             std::to_string(input.tp_target) + "  |  CSV " +
                             tz_tag(input.tz_offset, input.tz_name);
    check(worksheet_set_row(sheet, 0, 28.0, nullptr));
    check(worksheet_merge_range(sheet, 0, 0, 0, static_cast<lxw_col_t>(layout.table_columns() - 1),
                                text.c_str(), formats.get(style)));
    // The merge covers the table's own columns; blank cells in the same style carry the band on to
    // the last column.
    for (int col = layout.table_columns(); col < layout.count(); ++col) {
        check(worksheet_write_blank(sheet, 0, static_cast<lxw_col_t>(col), formats.get(style)));
    }
}

void column_headers(lxw_worksheet* sheet, FormatCache& formats, const Layout& layout) {
    lxw_format* format = formats.get(header_style());
    for (int position = 0; position < layout.count(); ++position) {
        check(worksheet_write_string(sheet, 1, static_cast<lxw_col_t>(position),
                                     COLUMN_TABLE[layout.column(position)].header, format));
    }
}

// An ambiguous trade shows both possible ends, such as "W:+12.50 / L:-8.00".
std::string pnl_text(const engine::TradeResult& trade) {
    return join({"W:", signed_fixed(trade.pnl_win_pts), " / L:", signed_fixed(trade.pnl_loss_pts)});
}

// Writes the cells from left to right. The first nine have fixed letters because no layout shifts
// them; after them, position picks both the letter and the style. style must point at the slot of
// position 0 for this kind of row.
void data_row(RowXml& xml, std::size_t row, const engine::TradeResult& trade, Kind kind,
              const int* style, const Layout& layout) {
    xml.begin(row);
    xml.text('A', style[0], msg_time_text(trade.msg_time));
    xml.text('B', style[1], signal::to_text(trade.direction));
    xml.text('C', style[2], KIND_LOOKS[kind].label);
    xml.number('D', style[3], trade.entry);
    xml.number('E', style[4], trade.tp_used);
    xml.text('F', style[5], join({"TP", std::to_string(trade.tp_num)}));
    xml.number('G', style[6], trade.sl);
    // A ratio of exactly zero is shown like a missing one.
    xml.text('H', style[7], trade.rr && *trade.rr != 0.0 ? fixed(*trade.rr) : "--");
    // The pair of values goes in as text, so spreadsheet sums over the column pass over ambiguous
    // trades.
    if (kind == AMBIGUOUS) {
        xml.text('I', style[8], pnl_text(trade));
    } else {
        xml.number('I', style[8], trade.pnl_pts);
    }
    int position = TABLE_COLUMNS;
    if (layout.money) {
        // A sized run can still hold a trade without a money result; the dashes keep its cell
        // filled.
        if (trade.pnl_money) {
            xml.number('J', style[position], *trade.pnl_money);
        } else {
            xml.text('J', style[position], "--");
        }
        ++position;
    }
    xml.text(Layout::letter(position), style[position], msg_time_text(trade.hit_candle));
    ++position;
    xml.text(Layout::letter(position), style[position], one_line(trade.msg_preview, PREVIEW_CHARS));
    // Steps forward before it writes, so position must stand on the last cell written, here the
    // message. The calls below follow the order of COLUMN_TABLE.
    const auto number_or_dashes = [&](std::optional<double> value) {
        ++position;
        if (value) {
            xml.number(Layout::letter(position), style[position], *value);
        } else {
            xml.text(Layout::letter(position), style[position], "--");
        }
    };
    number_or_dashes(trade.r_multiple);
    number_or_dashes(trade.mfe_pts);
    number_or_dashes(trade.mae_pts);
    number_or_dashes(engine::duration_minutes(trade));
    number_or_dashes(trade.exit_price);
    if (layout.notes) {
        ++position;
        if (trade.held_across_gap) {
            xml.text(Layout::letter(position), style[position], engine::HELD_ACROSS_GAP);
        } else {
            // A blank cell still carries its style, which keeps fill and borders unbroken across
            // the row.
            xml.blank(Layout::letter(position), style[position]);
        }
    }
    if (layout.edited) {
        ++position;
        if (trade.edited_after_result) {
            xml.text(Layout::letter(position), style[position], EDITED_MARK);
        } else {
            xml.blank(Layout::letter(position), style[position]);
        }
    }
    xml.end();
}

// 0-based: one free row under the table's closing rule.
std::size_t legend_row(std::size_t count) { return count + 3; }

// The columns are 0-based sheet positions, both included. The last one used is 10, which exists in
// every layout.
struct LegendEntry {
    const char* label;
    Kind kind;
    int first_col;
    int last_col;
};

// The break-even entry is shown only with BE rows.
constexpr std::array<LegendEntry, KIND_COUNT> LEGEND{{
    {"✔ WIN", WIN, 1, 2},
    {"✔ WIN  ·  fallback TP", FALLBACK_WIN, 3, 4},
    {"✘ LOSS", LOSS, 5, 6},
    {"⟐ AMBIGUOUS", AMBIGUOUS, 7, 8},
    {"◆ BE", BREAKEVEN, 9, 10},
}};

void legend(lxw_worksheet* sheet, FormatCache& formats, std::size_t count, bool with_breakeven) {
    // With 100 trades this is row 103 counted from 0, sheet row 104: the data ends in sheet row
    // 102 and row 103 stays free.
    const auto row = static_cast<lxw_row_t>(legend_row(count));
    check(worksheet_write_string(sheet, row, 0, "Row colours:",
                                 formats.get(cell(_font(C_GOLD_DIM, true, 9.0), _fill(C_BG_COL_HDR),
                                                  _aln(HAlign::Center)))));
    for (const LegendEntry& entry : LEGEND) {
        if (entry.kind == BREAKEVEN && !with_breakeven) {
            continue;
        }
        const KindLook& look = KIND_LOOKS[entry.kind];
        CellStyle style =
            cell(_font(look.accent, true, 9.0), _fill(look.fill), _aln(HAlign::Center));
        style.left = style.right = style.top = style.bottom = _side(CELL_SIDE);
        check(worksheet_merge_range(sheet, row, static_cast<lxw_col_t>(entry.first_col), row,
                                    static_cast<lxw_col_t>(entry.last_col), entry.label,
                                    formats.get(style)));
    }
}

// The data rows of one part of the Trades table.
class TradeRows : public SheetRows {
public:
    // styles: the style indexes of every data cell, by closing row, row kind and column.
    TradeRows(const std::vector<engine::TradeResult>& results, const TablePart& part,
              std::vector<int> styles, const Layout& layout)
        : results_(results), first_(part.first), end_(part.first + part.count),
          styles_(std::move(styles)), layout_(layout), next_(part.first) {}

    // Writes at most CHUNK_ROWS rows per call and goes on from next_ the next time; false means
    // that the part was already finished.
    bool next(std::string& out) override {
        if (next_ >= end_) {
            return false;
        }
        const std::size_t stop = std::min(end_, next_ + CHUNK_ROWS);
        RowXml xml(out);
        for (; next_ < stop; ++next_) {
            const engine::TradeResult& trade = results_[next_];
            const Kind kind = kind_of(trade);
            // Row numbers start again at 3 in each part, though next_ counts through all results.
            // The last trade of the part, not of the run, gets the closing style.
            data_row(xml, first_row() + next_ - first_, trade, kind,
                     &styles_[style_slot(next_ + 1 == end_, kind, 0)], layout_);
        }
        return true;
    }
    // The legend row's last cell.
    std::string last_cell() const override {
        // legend_row counts from 0 and cell names from 1: 16 columns and 100 trades give "P104".
        return join({std::string(1, Layout::letter(layout_.count() - 1)),
                     std::to_string(legend_row(end_ - first_) + 1)});
    }
    // Counted from 1, after the banner and the headings.
    std::size_t first_row() const override { return 3; }

private:
    // A reference, not a copy: the results must stay alive and unchanged until the last row has
    // been drawn.
    const std::vector<engine::TradeResult>& results_;
    std::size_t first_;
    std::size_t end_;
    std::vector<int> styles_;
    Layout layout_;
    std::size_t next_;
};

} // namespace

void build_trades(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input,
                  StreamedSheets& streamed, const std::string& name) {
    // Decided over all results, so every part has the same columns even if only one of them holds
    // a note or an edit mark.
    const Layout layout{
        input.trade.sized(),
        std::any_of(input.results.begin(), input.results.end(),
                    [](const engine::TradeResult& t) { return t.held_across_gap; }),
        std::any_of(input.results.begin(), input.results.end(),
                    [](const engine::TradeResult& t) { return t.edited_after_result; })};
    const bool with_breakeven =
        std::any_of(input.results.begin(), input.results.end(), [](const engine::TradeResult& t) {
            return t.result == engine::Outcome::BreakEven;
        });
    // One free row and the legend under the table.
    constexpr std::size_t ROWS_BELOW = 2;
    const std::vector<TablePart> parts = table_parts(
        workbook, streamed, name, input.results.size(), ROWS_BELOW, [&](const TablePart& part) {
            for (int position = 0; position < layout.count(); ++position) {
                // The column number passed here counts from 1, whereas libxlsxwriter's own calls
                // count from 0.
                _set_col(part.sheet, position + 1, COLUMN_TABLE[layout.column(position)].width);
            }
            banner(part.sheet, formats, input, layout);
            column_headers(part.sheet, formats, layout);
            // The range ends with the last data row, which keeps the legend out of filtering and
            // sorting.
            check(worksheet_autofilter(part.sheet, 1, 0, static_cast<lxw_row_t>(1 + part.count),
                                       static_cast<lxw_col_t>(layout.count() - 1)));
            if (part.count > 0) {
                legend(part.sheet, formats, part.count, with_breakeven);
            }
        });
    // Leaves before data_styles, so a workbook without trades gets no unused data formats.
    if (input.results.empty()) {
        return;
    }
    const std::vector<int> styles = data_styles(formats, with_breakeven, layout);
    for (const TablePart& part : parts) {
        // Each source takes its own copy of the style indexes but shares input.results.
        streamed.add(sheet_number(part.sheet),
                     std::make_unique<TradeRows>(input.results, part, styles, layout));
    }
}

} // namespace orvex::report::detail
