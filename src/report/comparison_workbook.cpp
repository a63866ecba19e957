/*
 * Builds the workbook that compares several channels: a ranking table with charts, a trades sheet
 * per channel and a sheet of equity curves. save_comparison drives it: the ranking sheet comes
 * first, then the trades sheets, whose rows are queued in a StreamedSheets, then the curves. The
 * equity chart goes back onto the ranking sheet once the curves' length is known. Channels are
 * taken in the order given, so they must already be ranked.
 */
#include "report/comparison_workbook.h"

#include "report/equity.h"
#include "report/table_look.h"
#include "report/trade_decision.h"
#include "report/trades_sheet.h"
#include "report/value_forms.h"
#include "report/workbook_file.h"

#include <xlsxwriter.h>

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

namespace orvex::report {

using namespace detail;

namespace {

constexpr const char* SHEET = "Comparison";
constexpr const char* CURVES_SHEET = "Equity curves";
constexpr int COLUMNS = 15;
constexpr lxw_row_t FIRST_ROW = 2; // 0-based, under the banner and the headers
// The table fills columns 0 to 14; column 15 stays free and the charts start at 16.
constexpr lxw_col_t CHART_COL = 16;
constexpr int COL_CHANNEL = 1;

// add_expectancy_chart reads the names from column B and the expectancies from column H, so moving
// either column means changing the ranges there. write_row uses the positions as plain numbers
// too.
const std::array<TableColumn, COLUMNS> COLUMN_TABLE{{
    {"Rank", 7.0},
    {"Channel", 26.0},
    {"Messages", 11.0},
    {"Signals", 10.0},
    {"Decided", 10.0},
    {"Win rate", 10.0},
    {"Profit factor", 13.0},
    {"Expectancy (pts)", 16.0},
    {"Net (pts)", 12.0},
    {"Account drawdown (pts)", 22.0},
    {"Longest losing streak", 20.0},
    {"BE", 6.0},
    {"Win rate incl. BE", 16.0},
    {"Win rate, 95% interval", 21.0},
    {"Claims confirmed", 17.0},
}};

// The curves' colours, taken in turn.
constexpr std::array<Color, 6> CURVE_COLORS = {C_GOLD, C_WIN, C_AMBI, C_FALLBK, C_LOSS, C_WHITE};

// An unranked channel is dimmed in every column, its name included. A null num_format leaves the
// style's own format, as the text cells need.
CellStyle data_style(int col, bool ranked, const char* num_format) {
    const Color color = !ranked ? C_DIM : col == COL_CHANNEL ? C_GOLD : C_WHITE;
    CellStyle style = cell(_font(color, col == COL_CHANNEL, 9.0), _fill(C_BG_ROW_A),
                           _aln(col == COL_CHANNEL ? HAlign::Left : HAlign::Center));
    style.left = _side(col == 0 ? C_GOLD_DIM : CELL_SIDE);
    style.right = _side(col == COLUMNS - 1 ? C_GOLD_DIM : CELL_SIDE);
    style.top = _side(CELL_RULE);
    style.bottom = _side(CELL_RULE);
    if (num_format != nullptr) {
        style.num_format = num_format;
    }
    return style;
}

// A sheet name from the rank and the channel name, which keeps names unique: without the
// characters a sheet name may not hold, and cut to the length it may have.
std::string trades_sheet_name(std::size_t rank, const std::string& channel) {
    // The rank goes in front so that cutting a long name cannot remove it, and two channels with
    // the same name still get different sheets.
    std::string name = std::to_string(rank) + ". ";
    for (const char c : channel) {
        // Each forbidden character becomes an underscore, so rank 3 with "A/B" gives "3. A_B".
        // They are all ASCII, so the bytes of multi-byte UTF-8 characters pass unchanged.
        name += std::string_view("[]:*?/\\'").find(c) == std::string_view::npos ? c : '_';
    }
    return fit_sheet_name(std::move(name));
}

void write_row(lxw_worksheet* sheet, FormatCache& formats, lxw_row_t row, std::size_t rank,
               const ChannelFigures& c) {
    const bool ranked = c.ranked();
    auto text = [&](int col, const std::string& value) {
        check(worksheet_write_string(sheet, row, static_cast<lxw_col_t>(col), value.c_str(),
                                     formats.get(data_style(col, ranked, nullptr))));
    };
    auto number = [&](int col, double value, const char* format) {
        check(worksheet_write_number(sheet, row, static_cast<lxw_col_t>(col), value,
                                     formats.get(data_style(col, ranked, format))));
    };
    // An unranked channel shows a dash instead of a rank but keeps its other figures.
    if (ranked) {
        number(0, static_cast<double>(rank), "0");
    } else {
        text(0, "–");
    }
    text(1, c.channel);
    number(2, static_cast<double>(c.messages), "0");
    number(3, static_cast<double>(c.signals_found), "0");
    number(4, c.decided(), "0");
    // With no decided trades the ten result columns, 5 to 14, get dashes. Returning here also
    // ensures that stats is present when it is dereferenced below.
    if (!c.stats || c.decided() == 0) {
        for (int col = 5; col < COLUMNS; ++col) {
            text(col, "--");
        }
        return;
    }
    const engine::Stats& s = *c.stats;
    number(5, s.winrate, "0.0%");
    // A worksheet number cannot be infinite, so an infinite profit factor is written as text.
    if (std::isinf(s.profit_factor)) {
        text(6, "∞");
    } else {
        number(6, s.profit_factor, "0.00");
    }
    number(7, s.expectancy_pts, "+0.00;-0.00;0.00");
    number(8, s.total_pts, "+0.00;-0.00;0.00");
    number(9, s.account_drawdown_pts, "0.00");
    number(10, s.streak_losses, "0");
    number(11, s.breakevens, "0");
    number(12, s.winrate_with_be, "0.0%");
    // The interval is optional even when there are decided trades, so it needs its own fallback.
    text(13, s.wilson ? join({percent(s.wilson->low), " – ", percent(s.wilson->high)}) : "--");
    // The share of the take-profit hits claimed in replies that the candles confirm.
    if (const auto confirmed = c.claims.tp_confirmed_share()) {
        number(14, *confirmed, "0.0%");
    } else {
        text(14, "--");
    }
}

// The account's equity of every channel by trade number in close order, from 0 at trade 0, on
// a sheet of its own for the line chart. Returns the number of trades of the longest.
std::size_t write_curves(lxw_workbook* workbook, FormatCache& formats, int tp_target,
                         const std::vector<ChannelFigures>& channels) {
    std::vector<TableColumn> columns{{"Trade #", 10.0}};
    std::size_t longest = 0;
    std::vector<std::vector<EquityRow>> curves;
    // Columns and curves are filled in the same channel order, which the chart relies on when it
    // pairs series k with a column.
    for (const ChannelFigures& c : channels) {
        columns.push_back({c.channel.c_str(), 24.0});
        curves.push_back(equity_rows(c.results));
        longest = std::max(longest, curves.back().size());
    }
    lxw_worksheet* sheet = table_sheet(
        workbook, formats, CURVES_SHEET,
        join({"◈  ORVEX  ·  EQUITY CURVES  |  TP", std::to_string(tp_target), "  |  from 0"}),
        columns);
    // Runs to longest inclusive, because row 0 is the starting point before any trade. Trade i is
    // therefore at curve[i - 1].
    for (std::size_t i = 0; i <= longest; ++i) {
        RowWriter out(sheet, formats, static_cast<lxw_row_t>(FIRST_ROW + i), {0, columns.size()});
        out.number(static_cast<double>(i), "0");
        for (const std::vector<EquityRow>& curve : curves) {
            if (i <= curve.size()) {
                out.number(i == 0 ? 0.0 : curve[i - 1].cumulative, FIXED);
            } else {
                // An empty text still takes up the cell, so the next channel's value lands in its
                // own column. With 3 trades against a longest of 5, this happens at trades 4 and
                // 5.
                out.text("");
            }
        }
    }
    // Zero means that no channel has a trade, and the caller then adds no chart.
    return longest;
}

void add_expectancy_chart(lxw_workbook* workbook, lxw_worksheet* sheet,
                          const std::vector<ChannelFigures>& channels) {
    // The ranges use 1-based rows while FIRST_ROW is 0-based. Four channels occupy rows 3 to 6.
    const std::size_t first = FIRST_ROW + 1;
    const std::size_t last = FIRST_ROW + channels.size();
    std::vector<double> expectancies;
    expectancies.reserve(channels.size());
    for (const ChannelFigures& c : channels) {
        // More than zero decided trades implies that stats is present, so the dereference holds.
        // The others count as 0.0, which keeps one value per table row.
        expectancies.push_back(c.decided() > 0 ? c.stats->expectancy_pts : 0.0);
    }
    insert_profit_columns(workbook, sheet, "Expectancy per channel", "Channel",
                          join({"Expectancy (", PROFIT_UNIT, " per trade)"}),
                          cell_range(SHEET, 'B', first, last), cell_range(SHEET, 'H', first, last),
                          expectancies, {FIRST_ROW, CHART_COL, 1.4, 1.2});
}

void add_equity_chart(lxw_workbook* workbook, lxw_worksheet* sheet,
                      const std::vector<ChannelFigures>& channels, std::size_t longest) {
    lxw_chart* chart = dark_chart(workbook, LXW_CHART_LINE, "Equity curves", "Trade #",
                                  join({"Cumulative profit (", PROFIT_UNIT, ")"}));
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);
    // Empty braces zero the fields not set here, which leaves them at the library's defaults.
    lxw_chart_font legend{};
    legend.color = C_WHITE;
    legend.size = 8.0;
    chart_legend_set_font(chart, &legend);
    const std::size_t first = FIRST_ROW + 1;
    // The curve has one more point than trades: with a longest of 5 the rows run from 3 to 8,
    // trade 0 to trade 5.
    const std::size_t last = first + longest;
    const std::string categories = cell_range(CURVES_SHEET, 'A', first, last);
    for (std::size_t k = 0; k < channels.size(); ++k) {
        // One letter reaches from B for the first channel to Z for the twenty-fifth.
        // save_comparison keeps longer lists away from here.
        const char col = static_cast<char>('B' + k);
        const std::string values = cell_range(CURVES_SHEET, col, first, last);
        lxw_chart_series* series = chart_add_series(chart, categories.c_str(), values.c_str());
        chart_series_set_name(series, channels[k].channel.c_str());
        lxw_chart_line line{};
        // With six colours, the seventh channel has the first one's again.
        line.color = CURVE_COLORS[k % CURVE_COLORS.size()];
        line.width = 1.5f;
        chart_series_set_line(series, &line);
    }
    lxw_chart_options options{};
    options.x_scale = 1.4;
    options.y_scale = 1.4;
    // Anchored 20 rows below the expectancy chart, in the same column.
    check(worksheet_insert_chart_opt(sheet, FIRST_ROW + 20, CHART_COL, chart, &options));
}

// The ranking table with its charts. Returns the sheet, which the charts' data on the curves
// sheet still has to be written for.
lxw_worksheet* build_comparison(lxw_workbook* workbook, FormatCache& formats,
                                const ComparisonRequest& request) {
    lxw_worksheet* sheet =
        table_sheet(workbook, formats, SHEET,
                    join({"◈  ORVEX  ·  CHANNEL COMPARISON  |  TP",
                          std::to_string(request.tp_target), "  |  ranked by expectancy"}),
                    COLUMN_TABLE);
    const auto& channels = request.channels;
    std::size_t rank = 0;
    bool small_samples = false;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        // Only ranked channels advance the count. An unranked one passes the last rank on to
        // write_row, which does not show it.
        rank += channels[k].ranked() ? 1 : 0;
        small_samples = small_samples || !channels[k].ranked();
        write_row(sheet, formats, static_cast<lxw_row_t>(FIRST_ROW + k), rank, channels[k]);
    }
    // Leaves one empty row under the table: four channels fill 0-based rows 2 to 5 and the note
    // goes in row 7.
    const auto below = static_cast<lxw_row_t>(FIRST_ROW + channels.size() + 1);
    if (small_samples) {
        const std::string note = join({"–  fewer than ", std::to_string(MIN_RANKED_TRADES),
                                       " decided trades: the sample is too small to rank"});
        check(worksheet_write_string(
            sheet, below, 0, note.c_str(),
            formats.get(cell(_font(C_GOLD_DIM, false, 9.0), _fill(C_BG_PAGE), _aln()))));
    }
    // Without channels the chart's last row would lie before its first.
    if (!channels.empty()) {
        add_expectancy_chart(workbook, sheet, channels);
    }
    return sheet;
}

} // namespace

SaveResult save_comparison(const ComparisonRequest& request) {
    // The workbook is built at the path this object supplies, not at request.path itself.
    base::ReplacementFile file(request.path);
    lxw_workbook_options workbook_options{};
    const std::string temp = file.path().string();
    lxw_workbook* workbook = workbook_new_opt(temp.c_str(), &workbook_options);
    if (workbook == nullptr) {
        throw ReportError("Could not build the comparison workbook");
    }
    StreamedSheets rows;
    // The per-channel requests live until the streamed rows are written.
    std::vector<ReportRequest> trades(request.channels.size());
    try {
        FormatCache formats(workbook);
        lxw_worksheet* comparison = build_comparison(workbook, formats, request);
        for (std::size_t k = 0; k < request.channels.size(); ++k) {
            const ChannelFigures& c = request.channels[k];
            // The vector got its full size before the loop and is not resized, so references to
            // its elements stay valid while rows are queued.
            trades[k].results = c.results;
            trades[k].group_name = c.channel;
            trades[k].tp_target = request.tp_target;
            trades[k].tz_offset = request.tz_offset;
            // The sheet number is the position in the list, so unranked channels are numbered on
            // after the ranked ones although the table gives them no rank.
            build_trades(workbook, formats, trades[k], rows, trades_sheet_name(k + 1, c.channel));
        }
        // One column per channel beside the trade numbers; a chart names its columns by one
        // letter.
        const auto& channels = request.channels;
        // Beyond 25 channels both the curves sheet and its chart are left out; the rest of the
        // workbook is built as usual.
        if (!channels.empty() && channels.size() <= 25) {
            if (const std::size_t longest =
                    write_curves(workbook, formats, request.tp_target, channels)) {
                add_equity_chart(workbook, comparison, channels, longest);
            }
        }
    } catch (...) {
        // Covers failures while the sheets are being built. The write_workbook call is outside
        // this try, so an error from it does not reach this free.
        lxw_workbook_free(workbook);
        throw;
    }
    // The queued rows are written during this call, while the request copies in trades are still
    // alive.
    return {write_workbook(workbook, rows, file, request.path), request.path};
}

} // namespace orvex::report
