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
constexpr int COL_A = 1;
constexpr int COL_B = 2;
constexpr int COL_C = 3;
constexpr int COL_D = 4;
constexpr int COL_E = 5;
constexpr int PAGE_ROWS_BELOW = 5;

struct GridCell {
    std::string text;
    CellStyle style;
};

// The Dashboard is laid out in memory first, because its last step fills every cell that is
// still without fill, which needs to know what the blocks above have written.
class DashboardGrid {
public:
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
        cells_[{row_, COL_B}].style.left = _side(C_GOLD_DIM);
        cells_[{row_, COL_D}].style.right = _side(C_GOLD_DIM);
        ++row_;
    }

    // Gives the page fill to every cell of A to E still without one, down to extra rows below
    // the last block.
    void fill_page(int extra_rows) {
        const int last_row = row_ - 1 + extra_rows;
        for (int row = 1; row <= last_row; ++row) {
            for (int col = COL_A; col <= COL_E; ++col) {
                CellStyle& style = cells_[{row, col}].style;
                if (!style.fill) {
                    style.fill = _fill(C_BG_PAGE);
                }
            }
        }
    }

    void write(lxw_worksheet* sheet, FormatCache& formats) const {
        for (const auto& [row, height] : heights_) {
            check(worksheet_set_row(sheet, static_cast<lxw_row_t>(row - 1), height, nullptr));
        }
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
            if (cell.text.empty()) {
                check(worksheet_write_blank(sheet, row, col, format));
            } else {
                check(worksheet_write_string(sheet, row, col, cell.text.c_str(), format));
            }
        }
    }

private:
    int row_ = 1;
    std::map<std::pair<int, int>, GridCell> cells_;
    std::map<int, double> heights_;
    std::vector<int> merged_rows_;
};

Color win_or_loss(bool good) { return good ? C_WIN : C_LOSS; }

void tp_section(DashboardGrid& grid, const engine::TpRates& rates) {
    grid.section_header("TP HIT RATES  (independent — how often each TP was reached before SL)");
    for (std::size_t index = 0; index < rates.per_tp.size(); ++index) {
        const engine::TpRate& rate = rates.per_tp[index];
        if (rate.total_with == 0) {
            continue;
        }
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

// After the other blocks, so that their rows stay where they are without trade options.
void trade_management_section(DashboardGrid& grid, const engine::Stats& s,
                              const engine::TradeOptions& options) {
    grid.section_header("TRADE MANAGEMENT");
    bool shaded = false;
    for (const std::string& text : trade_option_texts(options)) {
        grid.kv_row("Option in force", text, "", C_WHITE, shaded);
        shaded = !shaded;
    }
    grid.kv_row("Break-even trades  (BE)",
                join({std::to_string(s.breakevens), "  (", signed_fixed(s.be_pts), " pts)"}), "",
                C_BE, shaded);
    grid.kv_row("Win Rate incl. BE", percent(s.winrate_with_be), _bar(s.winrate_with_be),
                win_or_loss(s.winrate_with_be >= 0.5), !shaded);
    if (s.money) {
        grid.kv_row("Net result", signed_fixed(s.money->net), "", win_or_loss(s.money->net >= 0.0),
                    shaded);
        grid.kv_row("Return on balance", percent(s.money->return_on_balance), "",
                    win_or_loss(s.money->net >= 0.0), !shaded);
        grid.kv_row("Max Drawdown (money)", fixed(s.money->max_drawdown), "", C_LOSS, shaded);
    }
    grid.divider();
}

} // namespace

void build_dashboard(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input) {
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Dashboard");
    if (sheet == nullptr) {
        throw ReportError("Could not build the report workbook: no Dashboard sheet");
    }
    worksheet_gridlines(sheet, LXW_HIDE_ALL_GRIDLINES);
    print_one_page(sheet);
    worksheet_activate(sheet);
    const double widths[] = {5.0, 34.0, 20.0, 30.0, 5.0};
    for (int col = COL_A; col <= COL_E; ++col) {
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
                       "   |   CSV: " + tz_tag(input.tz_offset),
                   _font(C_GOLD_DIM, false, 9.0));
    grid.spacer(10.0);

    grid.section_header("MESSAGE AUDIT");
    grid.kv_row("Messages analyzed", thousands(input.total_fetched));
    const Color deleted_color = !input.deleted_known       ? C_DIM
                                : input.deleted_pct > 10.0 ? C_LOSS
                                : input.deleted_pct > 5.0  ? C_FALLBK
                                                           : C_WIN;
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
    grid.kv_row("Avg Risk / Reward", s.avg_rr && *s.avg_rr != 0.0 ? fixed(*s.avg_rr) : "--", "",
                C_WHITE, true);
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
    if (input.trade.any()) {
        trade_management_section(grid, s, input.trade);
    }
    grid.spacer(24.0);
    grid.fill_page(PAGE_ROWS_BELOW);
    grid.write(sheet, formats);
}

} // namespace orvex::report::detail
