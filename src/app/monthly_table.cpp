/*
 * Builds the monthly results table and fills it from figures computed elsewhere.
 * monthly_table_widget() makes the empty table with its headers, and fill_monthly() replaces all
 * rows through add_row(): months first, then years, then the total. The MonthlyColumn order ties
 * headers, cell texts and colours together. full_width() adds up the current column widths, so it
 * is of use only after a fill has sized the columns.
 */
#include "app/monthly_table.h"

#include "app/chart_parts.h"
#include "app/figure_tables.h"
#include "app/style.h"
#include "report/value_forms.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTableWidget>

#include <array>

namespace orvex::app {

namespace {

// The values are positions: the header labels and the cell array in add_row() list their entries
// in this same order, so a new column has to be put into all three at the same place.
enum MonthlyColumn {
    COL_PERIOD,
    COL_TRADES,
    COL_WINS,
    COL_LOSSES,
    COL_BE,
    COL_AMBIGUOUS,
    COL_WIN_RATE,
    COL_WIN_RATE_WITH_BE,
    COL_NET,
    COL_PF,
    COL_BEST,
    COL_WORST,
    COL_BUY_NET,
    COL_SELL_NET,
    COLUMN_COUNT
};

enum class RowKind { Month, Year, Overall };

QString qt_text(const std::string& text) { return QString::fromStdString(text); }

void add_row(QTableWidget* table, const QString& label, const report::PeriodRow& row,
             RowKind kind) {
    const report::PeriodFigures& all = row.all;
    // Year and overall rows share one look: gold text, a field-coloured background and the total
    // flag handed to figure_cell().
    const bool total = kind != RowKind::Month;
    // A month without decided trades stays visible but muted, so gaps show.
    const char* text = total ? GOLD : all.trades == 0 ? MUTED_TEXT : TEXT;
    // Best and worst are optional; a missing one shows as "--" rather than as a zero profit.
    const auto profit = [&](std::optional<double> value) {
        return value ? qt_text(report::signed_fixed(*value)) : QStringLiteral("--");
    };
    const std::array<QString, COLUMN_COUNT> cells{
        label,
        QString::number(all.trades),
        QString::number(all.wins),
        QString::number(all.losses),
        QString::number(all.breakevens),
        QString::number(all.ambiguous),
        qt_text(report::percent(all.win_rate())),
        qt_text(report::percent(all.win_rate_with_be())),
        qt_text(report::signed_fixed(all.net)),
        profit_factor_text(all.profit_factor()),
        profit(all.best),
        profit(all.worst),
        qt_text(report::signed_fixed(row.buy.net)),
        qt_text(report::signed_fixed(row.sell.net)),
    };
    const int r = table->rowCount();
    table->insertRow(r);
    for (int c = 0; c < COLUMN_COUNT; ++c) {
        const char* colour = text;
        // The three net columns are coloured by their own value, in total rows too. With a net of
        // +120, made of +150 for buys and -30 for sells, the sell cell is coloured for -30
        // although the row gained. Rows without trades keep their row colour, which leaves an
        // empty month muted throughout.
        if (all.trades > 0 && (c == COL_NET || c == COL_BUY_NET || c == COL_SELL_NET)) {
            colour = profit_colour(c == COL_NET       ? all.net
                                   : c == COL_BUY_NET ? row.buy.net
                                                      : row.sell.net);
        }
        auto* item = figure_cell(cells[static_cast<std::size_t>(c)], colour, total,
                                 c == COL_PERIOD ? Qt::AlignLeft : Qt::AlignRight);
        if (total) {
            item->setBackground(QColor(FIELD));
        }
        // The table takes ownership of the item.
        table->setItem(r, c, item);
    }
}

} // namespace

QTableWidget* monthly_table_widget() {
    auto* table = new QTableWidget(0, COLUMN_COUNT);
    // This creates the header items; before it, horizontalHeaderItem() below would return null.
    table->setHorizontalHeaderLabels({
        QStringLiteral("Month"),
        QStringLiteral("Trades"),
        QStringLiteral("Wins"),
        QStringLiteral("Losses"),
        QStringLiteral("BE"),
        QStringLiteral("Ambig"),
        QStringLiteral("Win rate"),
        QStringLiteral("incl. BE"),
        QStringLiteral("Net (%1)").arg(QString::fromUtf8(report::PROFIT_UNIT)),
        QStringLiteral("PF"),
        QStringLiteral("Best"),
        QStringLiteral("Worst"),
        QStringLiteral("BUY net"),
        QStringLiteral("SELL net"),
    });
    // Trades are the decided ones, BE included; the win rate is over wins and losses, as the
    // results block's, with the one over all decided trades beside it.
    table->horizontalHeaderItem(COL_WIN_RATE_WITH_BE)
        ->setToolTip(QStringLiteral("Wins out of all decided trades, BE included."));
    style_results_table(table, QStringLiteral("monthly"));
    table->setSelectionMode(QAbstractItemView::NoSelection);
    table->setFocusPolicy(Qt::NoFocus);
    return table;
}

void fill_monthly(QTableWidget* table, const report::MonthlyTable& figures) {
    table->setUpdatesEnabled(false);
    // Drops the rows of the previous fill but keeps the headers, so the table can be filled again
    // and again.
    table->setRowCount(0);
    for (const report::MonthRow& row : figures.months) {
        add_row(table, qt_text(report::month_text(row.month)), row, RowKind::Month);
    }
    // With one year its total row would repeat the overall one.
    for (const report::YearRow& row :
         figures.years.size() > 1 ? figures.years : std::vector<report::YearRow>{}) {
        add_row(table, QStringLiteral("%1 total").arg(static_cast<int>(row.year)), row,
                RowKind::Year);
    }
    // Added even when there are no months, so a filled table has at least one row. ResultsView
    // takes a row count of 0 to mean that nothing was filled yet.
    add_row(table, QStringLiteral("Total"), figures.overall, RowKind::Overall);
    // The columns must be sized before full_width() is asked, since it reads their current widths.
    table->resizeColumnsToContents();
    table->setUpdatesEnabled(true);
}

int full_width(const QTableView* table) {
    // Room for the vertical scroll bar is counted whether or not it shows, so its appearance does
    // not hide part of the last column. A frame of 1, a bar of 14 and 14 columns of 60 give 2 + 14
    // + 840 = 856.
    int width = 2 * table->frameWidth() + table->verticalScrollBar()->sizeHint().width();
    for (int c = 0; c < table->model()->columnCount(); ++c) {
        width += table->columnWidth(c);
    }
    return width;
}

} // namespace orvex::app
