/*
 * Builds the tables of figures for the take-profit levels, the hours and the weekdays, and fills
 * them from computed statistics. Creating and filling are separate: a table is set up once with
 * its headings, and each fill empties it and writes the rows anew, so it can be repeated for
 * another run. Both fills go through add_row, which chooses the colours, and give it the position
 * of the net points column. That number must follow the headings when columns are added or moved.
 */
#include "app/figure_tables.h"

#include "app/chart_parts.h"
#include "app/style.h"
#include "engine/compute_stats.h"
#include "report/value_forms.h"

#include <QHBoxLayout>
#include <QSplitter>
#include <QTableWidget>

#include <cmath>

namespace orvex::app {

namespace {

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

QTableWidget* figures_table(const QStringList& headings, const QString& name) {
    auto* table = new QTableWidget(0, static_cast<int>(headings.size()));
    table->setHorizontalHeaderLabels(headings);
    style_results_table(table, name);
    // The tables are for reading: cells can't be selected and the table takes no keyboard focus.
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    return table;
}

// Appends a row; the column of net points is coloured by its sign when the row has trades.
void add_row(QTableWidget* table, const QStringList& cells, int net_column, double net,
             bool decided, bool marked) {
    const int r = table->rowCount();
    table->insertRow(r);
    // A marked row is gold even without trades, then comes the normal colour, and rows without
    // trades are muted.
    const char* text = marked ? GOLD : decided ? TEXT : MUTED_TEXT;
    for (int c = 0; c < cells.size(); ++c) {
        // The net cell keeps its profit or loss colour in a marked row too, so a best level that
        // still loses shows a loss colour among gold cells.
        const char* colour = decided && c == net_column ? profit_colour(net) : text;
        auto* item = figure_cell(cells[c], colour, marked, c == 0 ? Qt::AlignLeft : Qt::AlignRight);
        if (marked) {
            item->setBackground(QColor(FIELD));
        }
        table->setItem(r, c, item);
    }
}

// A group table's headings, the first column's given.
QStringList group_headings(const QString& first) {
    return {first, "Trades", "Wins", "Losses", "BE", "Win rate", "Win rate incl. BE", "Net (pts)"};
}

// The number of labels decides how many entries of `figures` are read, so the array must hold at
// least that many, in the same order as the labels.
void fill_groups(QTableWidget* table, const QStringList& labels,
                 const engine::PeriodFigures* figures) {
    // Painting is held back until the rows are complete, so that the table does not redraw for
    // each one.
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    for (int k = 0; k < labels.size(); ++k) {
        const engine::PeriodFigures& f = figures[k];
        add_row(table,
                {labels[k], QString::number(f.trades), QString::number(f.wins),
                 QString::number(f.losses), QString::number(f.breakevens),
                 qt_text(report::percent(f.win_rate())),
                 qt_text(report::percent(f.win_rate_with_be())),
                 qt_text(report::signed_fixed(f.net))},
                7, f.net, f.trades > 0, false);
    }
    table->resizeColumnsToContents();
    table->setUpdatesEnabled(true);
}

} // namespace

const char* profit_colour(double value) {
    // Zero is neither win nor loss and is muted.
    return value > 0.0 ? WIN_COLOUR : value < 0.0 ? LOSS_TEXT : MUTED_TEXT;
}

// No value gives "--", which keeps a level without trades apart from one whose factor is really 0;
// an infinite factor gets its sign instead of a number.
QString profit_factor_text(std::optional<double> pf) {
    if (!pf) {
        return QStringLiteral("--");
    }
    return std::isinf(*pf) ? QStringLiteral("\u221e") : qt_text(report::fixed(*pf));
}

QTableWidgetItem* figure_cell(const QString& text, const char* colour, bool bold,
                              Qt::Alignment align) {
    auto* item = new QTableWidgetItem(text);
    item->setForeground(QColor(colour));
    item->setFont(app_font(8, bold ? FontStyle::Bold : FontStyle::Regular));
    // `align` should hold just the horizontal part, since the vertical centring is added here.
    item->setTextAlignment(align | Qt::AlignVCenter);
    return item;
}

QTableWidget* tp_levels_widget() {
    QTableWidget* table =
        figures_table({"TP", "Decided", "Wins", "Losses", "BE", "Ambig", "Win rate",
                       "Win rate incl. BE", "Net (pts)", "PF", "Expectancy", "Max DD", "Mark"},
                      QStringLiteral("tp_levels"));
    table->setToolTip(QStringLiteral("What this run gives with its target at each TP number, from "
                                     "the same fills; the best net points in gold."));
    return table;
}

void fill_tp_levels(QTableWidget* table, const std::vector<engine::TpLevelStats>& sweep,
                    int tp_target) {
    table->setUpdatesEnabled(false);
    table->setRowCount(0);
    const auto best = engine::best_tp_level(sweep);
    // A target beyond every signal's levels closes at the last, as the last row does.
    const int own = std::min(tp_target, static_cast<int>(sweep.size()));
    for (const engine::TpLevelStats& level : sweep) {
        // `total` leaves break-evens out, so they are added back: a total of 8 and 2 break-evens
        // make 10 decided trades. A level with nothing but break-evens therefore still counts as
        // decided and is not muted.
        const int decided = level.total + level.breakevens;
        const bool is_best = best && level.tp == *best;
        // The best level and the run's own level are marked independently, and a row that is both
        // gets the combined text. Without a best level no row is gold.
        const QString mark = is_best ? (level.tp == own ? QStringLiteral("\u25c6 best net \u00b7 "
                                                                         "this run")
                                                        : QStringLiteral("\u25c6 best net"))
                             : level.tp == own ? QStringLiteral("this run")
                                               : QString();
        add_row(
            table,
            {QStringLiteral("TP%1").arg(level.tp), QString::number(decided),
             QString::number(level.wins), QString::number(level.losses),
             QString::number(level.breakevens), QString::number(level.ambiguous),
             qt_text(report::percent(level.winrate)),
             qt_text(report::percent(level.winrate_with_be)),
             qt_text(report::signed_fixed(level.total_pts)),
             profit_factor_text(decided > 0 ? std::optional(level.profit_factor) : std::nullopt),
             qt_text(report::signed_fixed(level.expectancy_pts)),
             qt_text(report::fixed(level.max_drawdown_pts)), mark},
            8, level.total_pts, decided > 0, is_best);
    }
    table->resizeColumnsToContents();
    table->setUpdatesEnabled(true);
}

HoursPage::HoursPage(QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    hours = figures_table(group_headings(QStringLiteral("Hour (UTC)")), QStringLiteral("hours"));
    weekdays =
        figures_table(group_headings(QStringLiteral("Weekday (UTC)")), QStringLiteral("weekdays"));
    hours->setToolTip(QStringLiteral("Decided trades by the hour of their message, UTC."));
    weekdays->setToolTip(QStringLiteral("Decided trades by the weekday of their message, UTC."));
    auto* split = new QSplitter(Qt::Horizontal);
    // Dragging the handle can narrow a table but not hide it.
    split->setChildrenCollapsible(false);
    split->setHandleWidth(5);
    split->addWidget(hours);
    split->addWidget(weekdays);
    row->addWidget(split);
}

void HoursPage::fill(const engine::Stats& stats) const {
    QStringList hour_labels;
    for (int h = 0; h < 24; ++h) {
        // Padded to two digits, so hour 7 reads "07:00". The label's position is the index into
        // by_hour.
        hour_labels << QStringLiteral("%1:00").arg(h, 2, 10, QLatin1Char('0'));
    }
    fill_groups(hours, hour_labels, stats.by_hour.data());
    // The weekday labels fix the meaning of the index: entry 0 of by_weekday is shown as Monday
    // and entry 6 as Sunday.
    fill_groups(weekdays,
                {"Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"},
                stats.by_weekday.data());
}

} // namespace orvex::app
