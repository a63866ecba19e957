/*
 * Builds the one-page summary sheet in two passes: the blocks first lay out text, styles and row
 * heights in an in-memory grid, and only then does the grid go to libxlsxwriter. The card in
 * columns A to E is written top to bottom by calls that move a shared row cursor. The panel in
 * columns G to K comes after it, because it reads the card's row heights to line its sections up,
 * and it leaves the cursor where it was. The page fill that ends each part has to follow that
 * part's blocks, since it touches just the cells still without a fill.
 */
#include "report/dashboard.h"

#include "report/print_setup.h"
#include "report/report_error.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <utility>
#include <vector>

namespace orvex::report::detail {

namespace {

constexpr Color RULE_GREY = 0x222222;
// Grid rows and columns count from 1, so A is 1; DashboardGrid::write subtracts 1 from both for
// libxlsxwriter, which counts from 0.
constexpr int COL_A = 1;
constexpr int COL_B = 2;
constexpr int COL_C = 3;
constexpr int COL_D = 4;
constexpr int COL_E = 5;
// Rows of page fill under the card. The panel adds the same number to find the last row it shares
// with the card's page, so both uses must stay on this one constant.
constexpr int PAGE_ROWS_BELOW = 5;
// The analysis panel beside the card: column F stays a blank gap, G and K are its margins, H
// its labels, I its values and J its notes.
constexpr int COL_G = 7;
constexpr int COL_H = 8;
constexpr int COL_I = 9;
constexpr int COL_J = 10;
constexpr int COL_K = 11;
// This height and HEADER_HEIGHT double as markers: the panel recognises the card's dividers and
// section headers by comparing heights exactly. They must equal the literals in divider() and
// section_header(), and no other card row may be 4.0 or 22.0 high, or the panel would take it for
// one of these.
constexpr double DIVIDER_HEIGHT = 4.0;
constexpr double HEADER_HEIGHT = 22.0;
// Given just to panel rows that run past the card's page; higher up, the card's own heights stand.
constexpr double ROW_HEIGHT = 18.0;
// The card's first section header: a spacer, three title rows and another spacer take rows 1 to 5.
// A row added to that opening in build_dashboard moves this number too.
constexpr int FIRST_SECTION_ROW = 6;
// The panel's labels and the colour of its bad values, readable on its fills (a contrast of at
// least 4.5:1), which the card's C_DIM and C_LOSS are not.
constexpr Color PANEL_LABEL = C_WHITE;
constexpr Color PANEL_BAD = C_FALLBK;

struct GridCell {
    std::string text;
    CellStyle style;
};

// The Dashboard is laid out in memory first, because its last step fills every cell that is
// still without fill, which needs to know what the blocks above have written.
class DashboardGrid {
public:
    // Sets just the fill, creating cells that do not exist yet. The row builders call it first and
    // then replace B to D, so the page colour remains in A and E; called afterwards it would paint
    // over the block's own fills.
    void _bg_row(int row, int first = COL_A, int last = COL_E, Color color = C_BG_PAGE) {
        for (int col = first; col <= last; ++col) {
            cells_[{row, col}].style.fill = _fill(color);
        }
    }

    void spacer(double height = 6.0) {
        heights_[row_] = height;
        _bg_row(row_);
        ++row_;
    }

    void title_row(double height, const std::string& text, const Font& font) {
        heights_[row_] = height;
        _bg_row(row_);
        const CellStyle style = cell(font, _fill(C_BG_CARD), _aln(HAlign::Center));
        for (int col = COL_B; col <= COL_D; ++col) {
            cells_[{row_, col}] = GridCell{col == COL_B ? text : "", style};
        }
        merged_rows_.push_back(row_);
        ++row_;
    }

    void section_header(const std::string& title) {
        heights_[row_] = 22.0;
        _bg_row(row_);
        // The frame is split over three cells: B has the left edge, C just top and bottom, D the
        // right edge.
        const Side rule = _side(C_GOLD, EdgeStyle::Medium);
        CellStyle b = cell(_font(C_GOLD, true, 9.0), _fill(C_BG_HEADER), _aln(HAlign::Left));
        b.left = rule;
        b.top = rule;
        b.bottom = rule;
        CellStyle c;
        c.fill = _fill(C_BG_HEADER);
        c.top = rule;
        c.bottom = rule;
        CellStyle d = c;
        d.right = rule;
        cells_[{row_, COL_B}] = GridCell{"  " + title, b};
        cells_[{row_, COL_C}] = GridCell{"", c};
        cells_[{row_, COL_D}] = GridCell{"", d};
        merged_rows_.push_back(row_);
        ++row_;
    }

    void kv_row(const std::string& label, const std::string& value, const std::string& bar = "",
                Color value_color = C_WHITE, bool shaded = false, bool bottom_rule = false) {
        heights_[row_] = 18.0;
        _bg_row(row_);
        const Fill fill = _fill(shaded ? C_BG_ROW_B : C_BG_ROW_A);
        const Side top = _side(RULE_GREY);
        // With bottom_rule the row closes its section in the colour of the side lines; otherwise a
        // thin grey rule parts it from the next row.
        const Side bottom = _side(bottom_rule ? C_GOLD_DIM : RULE_GREY);
        CellStyle b = cell(_font(C_DIM, false, 9.0), fill, _aln(HAlign::Left));
        b.left = _side(C_GOLD_DIM);
        b.top = top;
        b.bottom = bottom;
        CellStyle c = cell(_font(value_color, true, 10.0), fill, _aln(HAlign::Right));
        c.top = top;
        c.bottom = bottom;
        CellStyle d = cell(_font(value_color, true, 10.0), fill, _aln(HAlign::Left));
        d.right = _side(C_GOLD_DIM);
        d.top = top;
        d.bottom = bottom;
        cells_[{row_, COL_B}] = GridCell{"  " + label, b};
        cells_[{row_, COL_C}] = GridCell{value, c};
        cells_[{row_, COL_D}] = GridCell{bar, d};
        ++row_;
    }

    void divider() {
        heights_[row_] = 4.0;
        _bg_row(row_);
        // These edit the cells _bg_row has just made, so the page fill stays and the card's side
        // lines run on through the gap.
        cells_[{row_, COL_B}].style.left = _side(C_GOLD_DIM);
        cells_[{row_, COL_D}].style.right = _side(C_GOLD_DIM);
        ++row_;
    }

    // Gives the page fill to every cell of first to last still without one, down to extra rows
    // below the last block.
    void fill_page(int extra_rows, int first = COL_A, int last = COL_E) {
        // row_ is the next free row, so row_ - 1 is the last one written: with row_ at 41 and 5
        // extra rows the fill ends at row 45.
        const int last_row = row_ - 1 + extra_rows;
        for (int row = 1; row <= last_row; ++row) {
            for (int col = first; col <= last; ++col) {
                CellStyle& style = cells_[{row, col}].style;
                // The fill, not the text, tells whether a block owns the cell: testing for empty
                // text would repaint the card's blank cells.
                if (!style.fill) {
                    style.fill = _fill(C_BG_PAGE);
                }
            }
        }
    }

    // The next row the blocks write, and the height of a row they wrote (0 for the default).
    int row() const { return row_; }
    // A row without a height yields 0.0, which matches neither marker height, so the panel does
    // not take it for a divider or a header.
    double height(int row) const {
        const auto found = heights_.find(row);
        return found == heights_.end() ? 0.0 : found->second;
    }
    void set_height(int row, double height) { heights_[row] = height; }
    // Replaces the whole cell, style included, and does not move the row cursor, so the panel can
    // write beside the finished card.
    void put(int row, int col, GridCell cell) { cells_[{row, col}] = std::move(cell); }

    void write(lxw_worksheet* sheet, FormatCache& formats) const {
        for (const auto& [row, height] : heights_) {
            check(worksheet_set_row(sheet, static_cast<lxw_row_t>(row - 1), height, nullptr));
        }
        // Merging comes before the cell loop because the merge gives the whole range B's format;
        // the loop then writes C and D again with their own styles, which gives a section header
        // its right edge. at() throws when a recorded row has no B cell, so each such row needs
        // one.
        for (const int row : merged_rows_) {
            const GridCell& first = cells_.at({row, COL_B});
            check(worksheet_merge_range(sheet, static_cast<lxw_row_t>(row - 1), COL_B - 1,
                                        static_cast<lxw_row_t>(row - 1), COL_D - 1,
                                        first.text.c_str(), formats.get(first.style)));
        }
        for (const auto& [where, cell] : cells_) {
            const auto row = static_cast<lxw_row_t>(where.first - 1);
            const auto col = static_cast<lxw_col_t>(where.second - 1);
            lxw_format* format = formats.get(cell.style);
            // An empty cell still carries a fill and perhaps borders, so it is written as a
            // formatted blank instead of being skipped.
            if (cell.text.empty()) {
                check(worksheet_write_blank(sheet, row, col, format));
            } else {
                check(worksheet_write_string(sheet, row, col, cell.text.c_str(), format));
            }
        }
    }

private:
    // The next free row. Each block writes here and then moves it on by one, so the order of the
    // calls is the order on the sheet.
    int row_ = 1;
    // Keyed by row, then column. Access through operator[] creates a cell on first use, which is
    // how fill_page reaches cells no block wrote.
    std::map<std::pair<int, int>, GridCell> cells_;
    std::map<int, double> heights_;
    std::vector<int> merged_rows_;
};

Color win_or_loss(bool good) { return good ? C_WIN : C_LOSS; }

void tp_section(DashboardGrid& grid, const engine::TpRates& rates) {
    grid.section_header("TP HIT RATES  (independent — how often each TP was reached before SL)");
    for (std::size_t index = 0; index < rates.per_tp.size(); ++index) {
        const engine::TpRate& rate = rates.per_tp[index];
        // A TP without signals gets no row, but the numbers follow the index: if TP2 has none, the
        // rows read TP1, TP3.
        if (rate.total_with == 0) {
            continue;
        }
        // Index 0 with 3 hits of 4 reads "TP1  (3/4 signals with ≥TP1)". The rate is a fraction,
        // so 0.5 is where the colour changes, and even TP numbers get the shaded fill.
        const std::size_t tp = index + 1;
        const double pct = rate.pct.value_or(0.0);
        const std::string label = "TP" + std::to_string(tp) + "  (" + std::to_string(rate.hits) +
                                  "/" + std::to_string(rate.total_with) + " signals with ≥TP" +
                                  std::to_string(tp) + ")";
        grid.kv_row(label, percent(pct), _bar(pct), win_or_loss(pct >= 0.5), tp % 2 == 0);
    }
    if (rates.last_tp_total > 0) {
        const double pct = rates.last_tp_pct.value_or(0.0);
        grid.divider();
        grid.kv_row("Last TP  (" + std::to_string(rates.last_tp_hits) + "/" +
                        std::to_string(rates.last_tp_total) + " signals)",
                    percent(pct), _bar(pct), win_or_loss(pct >= 0.5), false, true);
    }
}

// One row of the analysis panel.
struct PanelRow {
    // Header opens a section, Value fills the three columns, and Note runs its label across them.
    enum Kind { Header, Value, Note } kind = Value;
    std::string label;
    std::string value;
    std::string note;
    Color color = C_WHITE;
    bool wide = false; // a long value, left-aligned to run on over the note column
    bool bar = false;  // the note is a text bar, in the value's colour
};

// The figures beyond the card's, beside it so that the card stays as it is. The
// panel's rows are the card's rows: a section opens in the card's next section-header row when
// there is one, and the card's dividers and the rows between sections are the panel's gaps.
class AnalysisPanel {
public:
    explicit AnalysisPanel(DashboardGrid& grid)
        : grid_(grid), last_card_row_(grid.row() - 1 + PAGE_ROWS_BELOW) {}

    // Walks the rows once with a row number of its own. With no ambiguous or fallback rows on the
    // card, the first header lands on row 6 and two values on 7 and 8; row 9 is the card's divider
    // and becomes a gap, so the third value takes row 10. The next header then moves down to row
    // 15, the card's PERFORMANCE header, and rows 11 to 14 become page.
    void write(const std::vector<PanelRow>& rows) {
        titles();
        int row = FIRST_SECTION_ROW;
        bool shaded = false;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            const PanelRow& item = rows[k];
            // The last row of all, or a row with a header after it, ends its section and gets the
            // stronger bottom rule.
            const bool closes = k + 1 == rows.size() || rows[k + 1].kind == PanelRow::Header;
            if (item.kind == PanelRow::Header) {
                const int at = header_row(row);
                for (; row < at; ++row) {
                    gap(row, false);
                }
                header(row, item.label);
                shaded = false;
            } else {
                // A divider row is too low to hold text, so the item moves down past it while the
                // panel's side lines continue through the gap.
                for (; grid_.height(row) == DIVIDER_HEIGHT; ++row) {
                    gap(row, true);
                }
                if (item.kind == PanelRow::Note) {
                    note(row, item.label, closes);
                } else {
                    value(row, item, shaded, closes);
                }
                // A note switches the shading too, although it is drawn in one fixed fill, so a
                // value after it carries on the alternation. Each header starts it afresh.
                shaded = !shaded;
            }
            // A height belongs to the whole sheet row, so setting one higher up would resize the
            // card. Below the card's page the rows are the panel's own.
            if (row > last_card_row_) {
                grid_.set_height(row, item.kind == PanelRow::Header ? HEADER_HEIGHT : ROW_HEIGHT);
            }
            ++row;
        }
        // fill_page counts its extra rows from the cursor, so the wanted last row is turned into a
        // distance. If the card's last block ends at row 40, its page at 45 and the panel at 50,
        // this gives 50 - 40 = 10 extra rows; a panel ending at 43 gives 45 - 40 = 5.
        grid_.fill_page(std::max(row - 1, last_card_row_) - (grid_.row() - 1), COL_G, COL_K);
    }

private:
    // The card's next section-header row from row on, else row itself.
    int header_row(int row) const {
        // The search ends with the card's page, so the header heights the panel sets further down
        // are not mistaken for the card's. With no header row left, the section opens at row
        // itself, without a gap.
        for (int r = row; r <= last_card_row_; ++r) {
            if (grid_.height(r) == HEADER_HEIGHT) {
                return r;
            }
        }
        return row;
    }

    void titles() {
        const auto title = [&](int row, const std::string& text, const Font& font) {
            const CellStyle style = cell(font, _fill(C_BG_CARD), _aln(HAlign::Left));
            for (int col = COL_H; col <= COL_J; ++col) {
                grid_.put(row, col, GridCell{col == COL_H ? text : "", style});
            }
        };
        title(2, "  ◈  ANALYSIS", _font(C_GOLD, true, 16.0));
        title(3, "  Beyond the figures on the left", _font(C_WHITE, false, 11.0));
        title(4, "  BE trades count as decided   |   R = points / stop distance",
              _font(C_GOLD, false, 9.0));
    }

    // A row between the panel's sections, or a card's divider within one: the page, within a
    // section between the panel's side lines.
    void gap(int row, bool in_section) {
        for (int col = COL_H; col <= COL_J; ++col) {
            GridCell cell{"", {}};
            cell.style.fill = _fill(C_BG_PAGE);
            if (in_section && col == COL_H) {
                cell.style.left = _side(C_GOLD_DIM);
            } else if (in_section && col == COL_J) {
                cell.style.right = _side(C_GOLD_DIM);
            }
            grid_.put(row, col, cell);
        }
    }

    void header(int row, const std::string& title) {
        const Side rule = _side(C_GOLD, EdgeStyle::Medium);
        CellStyle h = cell(_font(C_GOLD, true, 9.0), _fill(C_BG_HEADER), _aln(HAlign::Left));
        h.top = h.bottom = h.left = rule;
        CellStyle i;
        i.fill = _fill(C_BG_HEADER);
        i.top = i.bottom = rule;
        CellStyle j = i;
        j.right = rule;
        grid_.put(row, COL_H, GridCell{"  " + title, h});
        grid_.put(row, COL_I, GridCell{"", i});
        grid_.put(row, COL_J, GridCell{"", j});
    }

    // The edges of a panel row: its own thin rules, the card's side lines, a gold-dim rule
    // under the last row of a section.
    static void edges(CellStyle& style, int col, bool closes) {
        style.top = _side(RULE_GREY);
        style.bottom = _side(closes ? C_GOLD_DIM : RULE_GREY);
        if (col == COL_H) {
            style.left = _side(C_GOLD_DIM);
        } else if (col == COL_J) {
            style.right = _side(C_GOLD_DIM);
        }
    }

    void value(int row, const PanelRow& item, bool shaded, bool closes) {
        const Fill fill = _fill(shaded ? C_BG_ROW_B : C_BG_ROW_A);
        CellStyle h = cell(_font(PANEL_LABEL, false, 9.0), fill, _aln(HAlign::Left));
        CellStyle i = cell(_font(item.color, true, 10.0), fill,
                           _aln(item.wide ? HAlign::Left : HAlign::Right));
        CellStyle j =
            cell(item.bar ? _font(item.color, true, 10.0) : _font(PANEL_LABEL, false, 9.0), fill,
                 _aln(HAlign::Left));
        edges(h, COL_H, closes);
        edges(i, COL_I, closes);
        edges(j, COL_J, closes);
        grid_.put(row, COL_H, GridCell{"  " + item.label, h});
        grid_.put(row, COL_I, GridCell{item.value, i});
        // Spreadsheet text runs on only into an empty neighbour, so a wide value drops its note
        // here; text in J would cut the value off at the edge of I.
        grid_.put(row, COL_J, GridCell{item.wide ? "" : "  " + item.note, j});
    }

    void note(int row, const std::string& text, bool closes) {
        CellStyle h = cell(_font(C_GOLD, false, 9.0), _fill(C_BG_ROW_A), _aln(HAlign::Left));
        CellStyle blank;
        blank.fill = _fill(C_BG_ROW_A);
        CellStyle j = blank;
        edges(h, COL_H, closes);
        edges(blank, COL_I, closes);
        edges(j, COL_J, closes);
        grid_.put(row, COL_H, GridCell{"  " + text, h});
        grid_.put(row, COL_I, GridCell{"", blank});
        grid_.put(row, COL_J, GridCell{"", j});
    }

    // The caller's grid, which also holds the card; it must outlive the panel.
    DashboardGrid& grid_;
    // Last row of the card's page, with the rows below the card included. It is taken at
    // construction, so the panel must be created after the card's last block has moved the cursor.
    int last_card_row_;
};

Color good_or_bad(bool good) { return good ? C_WIN : PANEL_BAD; }

// Turns the statistics into panel rows in display order. The trade option and money sections add
// nothing, not even a header, when there is nothing to show, so the number of rows varies and
// AnalysisPanel must work out their places.
std::vector<PanelRow> analysis_rows(const engine::Stats& s, const engine::TradeOptions& options) {
    const auto header = [](std::string title) {
        return PanelRow{PanelRow::Header, std::move(title), "", "", C_WHITE, false, false};
    };
    const auto row = [](std::string label, std::string value, Color color = C_WHITE,
                        std::string note = "") {
        return PanelRow{
            PanelRow::Value, std::move(label), std::move(value), std::move(note), color, false};
    };
    // Decided trades are the decisive ones plus the break-evens: 40 and 5 give 45. An absent
    // interval or expectancy shows as "--"; the absent expectancy is coloured as if it were 0,
    // which counts as good.
    std::vector<PanelRow> rows{
        header("DECIDED TRADES  (BE INCLUDED)"),
        row("Decided trades", std::to_string(s.total + s.breakevens)),
        row("Break-even trades  (BE)",
            join({std::to_string(s.breakevens), "  (", signed_fixed(s.be_pts), " pts)"}), C_BE),
        [&] {
            // Made by a lambda called on the spot, because row() leaves the bar flag off and it
            // has to be set before the row enters the list.
            PanelRow rate = row("Win Rate incl. BE", percent(s.winrate_with_be),
                                good_or_bad(s.winrate_with_be >= 0.5), _bar(s.winrate_with_be));
            rate.bar = true;
            return rate;
        }(),
        header("CONFIDENCE AND R"),
        row("Win Rate, 95% interval",
            s.wilson ? join({percent(s.wilson->low), " – ", percent(s.wilson->high)}) : "--",
            C_WHITE, join({"Wilson, of ", std::to_string(s.total), " decisive"})),
        row("Expectancy in R",
            s.expectancy_r
                ? join({*s.expectancy_r >= 0.0 ? "+" : "", fixed(*s.expectancy_r, 3), " R"})
                : "--",
            good_or_bad(s.expectancy_r.value_or(0.0) >= 0.0), "per decided trade"),
        header("ACCOUNT DRAWDOWN"),
        row("Account drawdown", fixed(s.account_drawdown_pts) + " pts", PANEL_BAD),
        row("Max Drawdown  (message order)", fixed(s.max_drawdown_pts) + " pts", PANEL_BAD),
        {PanelRow::Note,
         "Account: trades by close time, from 0.  Max Drawdown: by message, from trade 1.", "", "",
         C_WHITE, false},
    };
    if (options.any()) {
        rows.push_back(header("TRADE MANAGEMENT"));
        for (const std::string& text : trade_option_texts(options)) {
            PanelRow option = row("Option in force", text);
            option.wide = true;
            rows.push_back(option);
        }
    }
    if (s.money) {
        rows.push_back(header("MONEY"));
        rows.push_back(
            row("Net result", signed_fixed(s.money->net), good_or_bad(s.money->net >= 0.0)));
        // Coloured by the net result, like the row above, so the two agree.
        rows.push_back(row("Return on balance", percent(s.money->return_on_balance),
                           good_or_bad(s.money->net >= 0.0)));
        rows.push_back(
            row("Account drawdown (money)", fixed(s.money->account_drawdown), PANEL_BAD));
    }
    return rows;
}

} // namespace

// The order of the calls below is the layout of the card, and the panel depends on it: the three
// titles must take rows 2 to 4 and the first section header row 6.
void build_dashboard(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Dashboard");
    if (sheet == nullptr) {
        throw ReportError("Could not build the report workbook: no Dashboard sheet");
    }
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    print_one_page(sheet);
    worksheet_activate(sheet);
    // One width for each of the columns A to K. The array counts from 0 and the columns from 1, so
    // a further column needs both a new constant and a width here.
    const double widths[] = {5.0, 34.0, 20.0, 30.0, 5.0, 2.0, 3.0, 32.0, 22.0, 30.0, 3.0};
    for (int col = COL_A; col <= COL_K; ++col) {
        _set_col(sheet, col, widths[col - 1]);
    }

    const engine::Stats& s = input.stats;
    const std::string tp = std::to_string(input.tp_target);
    DashboardGrid grid;
    grid.spacer(16.0);
    grid.title_row(34.0, "◈  ORVEX  ·  GOLD SIGNAL BACKTESTER", _font(C_GOLD, true, 16.0));
    grid.title_row(20.0, "Group: " + input.group_name, _font(C_WHITE, false, 11.0));
    grid.title_row(16.0,
                   "Period: " + date_or(input.date_from, "all") + " → " +
                       date_or(input.date_to, "today") + "   |   Close at: TP" + tp +
                       "   |   CSV: " + tz_tag(input.tz_offset, input.tz_name),
                   _font(C_GOLD_DIM, false, 9.0));
    grid.spacer(10.0);

    grid.section_header("MESSAGE AUDIT");
    grid.kv_row("Messages analyzed", thousands(input.total_fetched));
    // The limits themselves belong to the milder side: 10.0 gives C_FALLBK and 5.0 gives C_WIN,
    // while 10.1 gives C_LOSS. An unknown count is dimmed whatever the percentage holds.
    const Color deleted_color = !input.deleted_known       ? C_DIM
                                : input.deleted_pct > 10.0 ? C_LOSS
                                : input.deleted_pct > 5.0  ? C_FALLBK
                                                           : C_WIN;
    // deleted_pct is in percent but _bar takes a fraction, so 7.5 goes in as 0.075.
    grid.kv_row("Deleted messages",
                input.deleted_known ? join({thousands(input.deleted_count), "  (",
                                            fixed(input.deleted_pct, 1), "%)"})
                                    : "n/a",
                input.deleted_known ? _bar(input.deleted_pct / 100.0) : "", deleted_color, true);
    grid.divider();

    grid.section_header("TRADE OVERVIEW");
    grid.kv_row("Total decisive trades", std::to_string(s.total));
    grid.kv_row("Wins", std::to_string(s.wins), "", C_WIN, true);
    grid.kv_row("Losses", std::to_string(s.losses), "", C_LOSS);
    // This row and the fallback row appear only when there is something to count, which moves the
    // later sections down. The panel still lines up because it finds the headers by height, not by
    // row number.
    if (s.ambiguous > 0) {
        grid.kv_row("Ambiguous  (TP & SL same candle)", std::to_string(s.ambiguous),
                    "→ use tick / 1s data to resolve", C_AMBI, true);
    }
    if (s.fallbacks > 0) {
        grid.kv_row("Fallback TP used", std::to_string(s.fallbacks), "", C_FALLBK);
    }
    grid.divider();

    grid.section_header("PERFORMANCE");
    grid.kv_row("Win Rate", percent(s.winrate), _bar(s.winrate), win_or_loss(s.winrate >= 0.5));
    // An absent ratio and a ratio of exactly 0 both show as "--".
    grid.kv_row("Avg Risk / Reward", s.avg_rr && *s.avg_rr != 0.0 ? fixed(*s.avg_rr) : "--", "",
                C_WHITE, true);
    // An infinite factor also passes the test against 1.0, so the sign appears in the win colour.
    grid.kv_row("Profit Factor", std::isinf(s.profit_factor) ? "∞" : fixed(s.profit_factor), "",
                win_or_loss(s.profit_factor >= 1.0));
    grid.kv_row("Expectancy", signed_fixed(s.expectancy_pts) + " pts", "",
                win_or_loss(s.expectancy_pts >= 0.0), true);
    grid.divider();

    grid.section_header("POINTS  (XAUUSD)");
    grid.kv_row("Avg win / trade", signed_fixed(s.avg_win_pts) + " pts", "", C_WIN);
    grid.kv_row("Avg loss / trade", signed_fixed(s.avg_loss_pts) + " pts", "", C_LOSS, true);
    grid.kv_row("Total gains", join({"+", fixed(s.sum_pos_pts), " pts"}), "", C_WIN);
    grid.kv_row("Total losses", fixed(s.sum_neg_pts) + " pts", "", C_LOSS, true);
    grid.kv_row("Net total", signed_fixed(s.total_pts) + " pts", "",
                win_or_loss(s.total_pts >= 0.0));
    grid.kv_row("Max Drawdown", fixed(s.max_drawdown_pts) + " pts", "", C_LOSS, true);
    grid.divider();

    grid.section_header("STREAKS");
    grid.kv_row("Longest win streak", std::to_string(s.streak_wins) + "x", "", C_WIN);
    grid.kv_row("Longest loss streak", std::to_string(s.streak_losses) + "x", "", C_LOSS, true);
    grid.divider();

    if (s.tp_rates.max_tp_seen > 0) {
        tp_section(grid, s.tp_rates);
    }
    grid.spacer(24.0);
    // From here the order matters: the page fill needs the finished card, the panel needs its
    // heights and final cursor, and grid.write must come last because cells put in the grid after
    // it would not reach the sheet.
    grid.fill_page(PAGE_ROWS_BELOW);
    AnalysisPanel(grid).write(analysis_rows(s, input.trade));
    grid.write(sheet, formats);
}

} // namespace orvex::report::detail
