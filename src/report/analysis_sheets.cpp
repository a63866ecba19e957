/*
 * Writes two summary tables of one run: its figures at every TP number, and its trades grouped by
 * hour and by weekday. Each builder creates its sheet from a column table and a banner, then fills
 * one RowWriter per row from FIRST_ROW down. RowWriter calls carry no column, so their order has
 * to follow the column table. The hour and weekday tables share group_row and start on the same
 * row.
 */
#include "report/analysis_sheets.h"

#include "engine/compute_stats.h"
#include "report/table_look.h"
#include "report/value_forms.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <string>

namespace orvex::report::detail {

namespace {

constexpr lxw_row_t FIRST_ROW = 2; // 0-based, under the banner and the headers

// The order here is the order of the thirteen writes per row in build_tp_levels; a column added or
// moved needs the same change there.
const std::array<TableColumn, 13> TP_COLUMNS{{
    {"TP", 6.0},
    {"Decided", 9.0},
    {"Wins", 7.0},
    {"Losses", 8.0},
    {"BE", 6.0},
    {"Ambiguous", 10.0},
    {"Win rate", 9.0},
    {"Win rate incl. BE", 16.0},
    {"Net (pts)", 11.0},
    {"Profit factor", 12.0},
    {"Expectancy (pts)", 16.0},
    {"Max Drawdown (pts)", 19.0},
    {"Mark", 24.0},
}};

// The hours' table in A to H, a blank column, the weekdays' in J to Q.
constexpr std::size_t GROUP_COLUMNS = 8;
const std::array<TableColumn, 2 * GROUP_COLUMNS + 1> HOUR_COLUMNS{{
    {"Hour (UTC)", 11.0},
    {"Trades", 8.0},
    {"Wins", 7.0},
    {"Losses", 8.0},
    {"BE", 6.0},
    {"Win rate", 9.0},
    {"Win rate incl. BE", 16.0},
    {"Net (pts)", 11.0},
    {"", 3.0},
    {"Weekday (UTC)", 14.0},
    {"Trades", 8.0},
    {"Wins", 7.0},
    {"Losses", 8.0},
    {"BE", 6.0},
    {"Win rate", 9.0},
    {"Win rate incl. BE", 16.0},
    {"Net (pts)", 11.0},
}};

// Indexed by position in Stats::by_weekday, so Monday has to be entry 0 there too, and there can
// be no more than seven entries.
constexpr std::array<const char*, 7> WEEKDAYS = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                                 "Friday", "Saturday", "Sunday"};

std::string banner(const char* title, const ReportRequest& input, const char* what) {
    return join({"◈  ORVEX  ·  ", title, "  |  ", input.group_name, "  |  TP",
                 std::to_string(input.tp_target), "  |  ", what});
}

// Writes exactly GROUP_COLUMNS cells, the width both callers give their RowWriter.
void group_row(RowWriter& out, const std::string& label, const engine::PeriodFigures& f) {
    out.text(label);
    out.number(f.trades);
    out.number(f.wins);
    out.number(f.losses);
    out.number(f.breakevens);
    out.number(f.win_rate(), PERCENT);
    out.number(f.win_rate_with_be(), PERCENT);
    out.signed_number(f.net);
}

} // namespace

void build_tp_levels(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input) {
    lxw_worksheet* sheet = table_sheet(
        workbook, formats, "TP levels",
        banner("TP LEVELS", input, "the same run closed at every TP number"), TP_COLUMNS);
    const auto& sweep = input.tp_sweep;
    const auto best = engine::best_tp_level(sweep);
    // Without a best level there is nothing to compare, so the sheet gets a notice across the
    // table's width instead of rows.
    if (!best) {
        no_decided_trades(sheet, formats, static_cast<int>(TP_COLUMNS.size()));
        return;
    }
    // A target beyond every signal's levels closes at the last, as the last row does.
    const int own = std::min(input.tp_target, static_cast<int>(sweep.size()));
    for (std::size_t k = 0; k < sweep.size(); ++k) {
        const engine::TpLevelStats& level = sweep[k];
        RowLook look;
        // The best level is found by its TP number, not its row index, and takes the look of a
        // total row.
        look.total = level.tp == *best;
        RowWriter out(sheet, formats, static_cast<lxw_row_t>(FIRST_ROW + k), {0, TP_COLUMNS.size()},
                      look);
        out.text("TP" + std::to_string(level.tp));
        // Break-even trades are added to total to give the decided ones: a total of 40 with 5
        // break-evens shows 45.
        out.number(level.total + level.breakevens);
        out.number(level.wins);
        out.number(level.losses);
        out.number(level.breakevens);
        out.number(level.ambiguous);
        out.number(level.winrate, PERCENT);
        out.number(level.winrate_with_be, PERCENT);
        out.signed_number(level.total_pts);
        out.optional_number(level.profit_factor);
        out.signed_number(level.expectancy_pts);
        out.number(level.max_drawdown_pts, FIXED);
        // One row can be both best and the run's own. With a target of 10 and a sweep of 6 levels,
        // own is 6, so the TP6 row is marked as this run.
        const char* mark = level.tp == *best
                               ? (level.tp == own ? "◆ best net · this run" : "◆ best net")
                           : level.tp == own ? "this run"
                                             : "";
        out.text(mark);
    }
}

void build_hours(lxw_workbook* workbook, FormatCache& formats, const ReportRequest& input) {
    lxw_worksheet* sheet =
        table_sheet(workbook, formats, "Hours & weekdays",
                    banner("HOURS & WEEKDAYS", input, "by message time"), HOUR_COLUMNS);
    const engine::Stats& s = input.stats;
    for (std::size_t hour = 0; hour < s.by_hour.size(); ++hour) {
        RowWriter out(sheet, formats, static_cast<lxw_row_t>(FIRST_ROW + hour), {0, GROUP_COLUMNS});
        // Pads to two digits: hour 7 gives "07:00" and hour 13 gives "13:00".
        group_row(out, join({hour < 10 ? "0" : "", std::to_string(hour), ":00"}), s.by_hour[hour]);
    }
    for (std::size_t day = 0; day < s.by_weekday.size(); ++day) {
        // Reuses the rows the hours start on, but begins at 0-based column 9, which is J, leaving
        // the blank column 8 between the tables.
        RowWriter out(sheet, formats, static_cast<lxw_row_t>(FIRST_ROW + day),
                      {GROUP_COLUMNS + 1, GROUP_COLUMNS});
        group_row(out, WEEKDAYS[day], s.by_weekday[day]);
    }
}

} // namespace orvex::report::detail
