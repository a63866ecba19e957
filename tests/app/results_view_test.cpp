/*
 * Feeds small hand-made runs to the result widgets through calls such as show_results, then reads
 * back the texts, table cells, curve points and current page that the widgets hold. The builders
 * at the top fix the trades and their times, and the expected values in the tests are worked out
 * by hand from them, so a changed trade moves numbers in several tests. Each test builds its own
 * widget, and a QApplication must exist before the first one. Some steps depend on what came
 * before: a later show_results must clear what the earlier one left, and row numbers follow the
 * sort or filter in force.
 */
#include "app/comparison_view.h"
#include "app/equity_charts.h"
#include "app/figure_tables.h"
#include "app/message_list.h"
#include "app/results_view.h"
#include "app/style.h"
#include "app/trade_chart.h"
#include "app/trade_list.h"
#include "app/widget_test_support.h"
#include "app/window_test_support.h"
#include "engine/compute_stats.h"
#include "engine/record_builders.h"

#include <QAreaSeries>
#include <QCandlestickSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineSeries>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QUrl>
#include <QValueAxis>
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace orvex::app {
namespace {

using namespace std::chrono;
using engine::test::StatsBuilder;
using engine::test::TradeBuilder;

// Noon of the day, in milliseconds since the epoch: the trades below close then.
double noon_ms(year_month_day day) {
    // sys_days counts from the epoch in UTC, so the result does not depend on the machine's time
    // zone. A double holds milliseconds of this size exactly, and chart coordinates are doubles
    // too.
    return static_cast<double>(
        duration_cast<milliseconds>((sys_days(day) + hours(12)).time_since_epoch()).count());
}

// A trade whose message came at 09:00 of the day it closed, at noon.
TradeBuilder trade(year_month_day closed, engine::Outcome outcome, double pnl) {
    // The closing hour has to stay the same as in noon_ms, which the tests use for the expected x
    // of each close. The three hours from message to close are what puts a curve's start before
    // its first trade.
    return TradeBuilder(outcome, pnl)
        .message_at(sys_days(closed) + hours(9))
        .closed_at(sys_days(closed) + hours(12));
}

// Trades over the turn of a year with an empty December, listed out of close order.
run::RunResults two_years() {
    using engine::Outcome;
    // In close order the points are +8, -5, 0 (ambiguous), -6 and +12. The list starts with the
    // last of them, so a view that kept the list order would draw a different curve.
    run::RunResults r;
    r.results = {
        trade(2024y / January / 10, Outcome::Win, 12.0)
            .entry(2000, 1994)
            .exit(2012, 2.0)
            .preview("BUY 2000"),
        trade(2023y / November / 3, Outcome::Win, 8.0).entry(2000, 1996).exit(2008, 2.0),
        trade(2023y / November / 20, Outcome::Loss, -5.0).side(signal::Direction::Sell),
        trade(2023y / November / 21, Outcome::Ambiguous, 0.0),
        trade(2024y / January / 4, Outcome::Loss, -6.0).entry(2000, 1994).exit(1994, -1.0),
    };
    // These totals are written by hand, not computed from the trades, and must be kept in step
    // with them: 8 - 5 - 6 + 12 = 9 net, and the fall from the peak of 8 to -3 is the drawdown of
    // -11.
    r.stats = StatsBuilder().decided(2, 2).ambiguous(1).points(9.0, -11.0);
    r.workbook = "/home/trader/orvex_backtests/orvex_G_TP2_all_today.xlsx";
    return r;
}

// Every cell of the column needs an item, since item() returns null for a cell that was never set.
// A QTableWidget is also a QTableView, but overload resolution prefers this version for it.
QStringList column(const QTableWidget* table, int col) {
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        out << table->item(row, col)->text();
    }
    return out;
}

// Reads the model the view itself is set to, so the rows come in the order and selection the view
// shows after sorting or filtering. A hidden column can be read as well.
QStringList column(const QTableView* table, int col) {
    QStringList out;
    for (int row = 0; row < table->model()->rowCount(); ++row) {
        out << table->model()->index(row, col).data().toString();
    }
    return out;
}

// Copied into a std::vector so that a test can compare the whole curve with a braced list in one
// EXPECT_EQ.
std::vector<QPointF> points(const QLineSeries* series) {
    const QList<QPointF> list = series->points();
    return {list.begin(), list.end()};
}

// Takes the first vertical axis, so the chart must already have one; the cast gives null if that
// axis is of another kind.
QValueAxis* value_axis(QChartView* view) {
    return qobject_cast<QValueAxis*>(view->chart()->axes(Qt::Vertical).front());
}

TEST(ResultsView, EmptyBeforeTheFirstRunWithAHint) {
    ResultsView view;
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    EXPECT_TRUE(view.hint->text().startsWith(QStringLiteral("No results yet.")));
    EXPECT_FALSE(view.btn_open_workbook->isEnabled());
    EXPECT_FALSE(view.btn_open_folder->isEnabled());
    EXPECT_TRUE(view.charts->equity_series.empty());
    EXPECT_EQ(view.monthly->rowCount(), 0);
    view.mark_earlier(QStringLiteral("was stopped"));
    // isHidden() and not isVisible(): the view is never shown here, so isVisible() would be false
    // for every child. isHidden() still tells which labels were hidden on purpose.
    EXPECT_TRUE(view.earlier->isHidden()) << "nothing earlier to speak of";
}

TEST(ResultsView, DrawsTheEquityPathOverCloseTimesAndTheMonthlyTable) {
    ResultsView view;
    view.show_results(two_years());
    EXPECT_EQ(view.pages->currentWidget(), view.views);

    // From 0 at the first message, then in close order: +8, -5, -6, +12, at their close times;
    // the ambiguous trade stays off.
    const double nov3 = noon_ms(2023y / November / 3), nov20 = noon_ms(2023y / November / 20),
                 jan4 = noon_ms(2024y / January / 4), jan10 = noon_ms(2024y / January / 10);
    // Three hours in milliseconds: the first message came at 09:00 and its trade closed at 12:00.
    const double start = nov3 - 3 * 3'600'000.0;
    ASSERT_EQ(view.charts->equity_series.size(), 1u);
    EXPECT_EQ(points(view.charts->equity_series[0]),
              (std::vector<QPointF>{{start, 0}, {nov3, 8}, {nov20, 3}, {jan4, -3}, {jan10, 9}}));
    // Each value is the equity less its highest value so far: 3 - 8 = -5, then -3 - 8 = -11. The
    // last trade lifts equity to 9, a new peak, so the drawdown returns to 0.
    EXPECT_EQ(points(view.charts->drawdown_series),
              (std::vector<QPointF>{{start, 0}, {nov3, 0}, {nov20, -5}, {jan4, -11}, {jan10, 0}}));
    // The other edge of the filled area is the zero line. Two points are enough for it, but they
    // must span the same times as the drawdown curve.
    EXPECT_EQ(points(view.charts->drawdown_area->lowerSeries()),
              (std::vector<QPointF>{{start, 0}, {jan10, 0}}));
    EXPECT_TRUE(view.curve_unit->isHidden()) << "no money without risk sizing";
    const QValueAxis* equity_y = value_axis(view.charts->equity_view);
    // Equity runs from -3 to 9, and the axis widens that to the round bounds -5 and 10. Whole
    // steps need no decimals in the labels.
    EXPECT_EQ(equity_y->min(), -5.0);
    EXPECT_EQ(equity_y->max(), 10.0);
    EXPECT_EQ(equity_y->labelFormat(), QStringLiteral("%.0f"));
    EXPECT_EQ(equity_y->titleText(), QStringLiteral("Equity (pts)"));
    auto* time = qobject_cast<QCategoryAxis*>(
        view.charts->drawdown_view->chart()->axes(Qt::Horizontal).front());
    EXPECT_EQ(time->titleText(), QStringLiteral("Close time (UTC)"));
    EXPECT_TRUE(time->categoriesLabels().front().startsWith(QStringLiteral("2023-11-")))
        << "UTC dates at round steps";

    // A month without trades keeps its row between the first and the last month. The year totals
    // follow all the months, and the overall total comes last.
    EXPECT_EQ(column(view.monthly, 0),
              (QStringList{"2023-11", "2023-12", "2024-01", "2023 total", "2024 total", "Total"}));
    // The ambiguous trade of 21 November is not counted here, so November has 2 and not 3. Its
    // place is the ambiguous column, checked below.
    EXPECT_EQ(column(view.monthly, 1), (QStringList{"2", "0", "2", "2", "2", "4"}));
    // November is 8 - 5 = +3 and January is -6 + 12 = +6. An empty month still gets a signed zero.
    EXPECT_EQ(column(view.monthly, 8),
              (QStringList{"+3.00", "+0.00", "+6.00", "+3.00", "+6.00", "+9.00"}));
    EXPECT_EQ(view.monthly->item(1, 9)->text(), QStringLiteral("--")) << "no profit factor";
    EXPECT_EQ(view.monthly->item(1, 0)->foreground().color(), QColor(MUTED_TEXT))
        << "an empty month is muted, still readable";
    EXPECT_EQ(view.monthly->item(2, 8)->foreground().color(), QColor("#27ae60"));
    EXPECT_EQ(view.monthly->item(0, 5)->text(), QStringLiteral("1")) << "ambiguous count";
    EXPECT_EQ(view.monthly->item(0, 13)->text(), QStringLiteral("-5.00")) << "SELL net";

    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("orvex_G_TP2_all_today.xlsx")));
    // The label holds rich text and text() returns its source, so the separators are compared as
    // entities and not as the dots on screen.
    EXPECT_TRUE(view.summary->text().startsWith(
        QStringLiteral("4 decided trades: 2 W &middot; 2 L &middot; 0 BE (+1 ambiguous)")))
        << view.summary->text().toStdString();
    EXPECT_TRUE(view.claims->isHidden()) << "no claims in replies";
}

TEST(ResultsView, TheClaimsInRepliesUnderTheSummary) {
    ResultsView view;
    run::RunResults results = two_years();
    // The values are positional. Those after the first appear in the sentence in this same order:
    // 3, 1, 2, 1, 1. The leading 5 is not part of the text.
    results.claims = {5, 3, 1, 2, 1, 1};
    view.show_results(results);
    EXPECT_FALSE(view.claims->isHidden());
    EXPECT_EQ(view.claims->text().toStdString(),
              "Claims in replies: 3 TP hits claimed, 1 confirmed by the candles, 2 contradicted; 1 "
              "stops claimed; 1 signals claimed as wins are losses on the candles.");
    view.show_results(two_years());
    EXPECT_TRUE(view.claims->isHidden()) << "the next run has none";
}

// A managed run with risk sizing: a BE trade counts as decided everywhere, the money result has
// its line and its curve, every TP level its row, the hours and weekdays their tables.
TEST(ResultsView, BreakEvenMoneyAndTheAnalysisAsTheWorkbookCountsThem) {
    using engine::Outcome;
    run::RunResults r;
    r.results = {
        trade(2024y / March / 4, Outcome::Win, 10.0).money(200.0),    // a Monday
        trade(2024y / March / 5, Outcome::BreakEven, 0.0).money(0.0), // a Tuesday
        trade(2024y / March / 6, Outcome::Loss, -5.0).money(-100.0),
    };
    // Here the statistics are computed from the trades, with the sizing options supplying the
    // balance. Money is 200 + 0 - 100 = 100, which is 1.0% of 10000. The win rate is 1 of 2
    // without the BE trade and 1 of 3 with it, and points fall from 10 to 5, the drawdown of -5.
    engine::TradeOptions sizing;
    sizing.risk_pct = 1.0;
    sizing.balance = 10000.0;
    r.stats = engine::compute_stats(r.results, sizing);
    // Each row starts with its TP number. The second value, 2, leaves out the BE trade, while the
    // table shows 3 decided. Net 5.0 and 9.0 over those three trades give the averages 5/3 and
    // 3.0. The second row has the higher net, so it gets the best mark, and tp_target puts "this
    // run" on the first.
    r.tp_sweep = {{1, 2, 1, 1, 1, 0, 0.5, 1.0 / 3, 5.0, 2.0, 5.0 / 3, -5.0},
                  {2, 2, 1, 1, 1, 0, 0.5, 1.0 / 3, 9.0, 2.8, 3.0, -5.0}};
    r.tp_target = 1;
    ResultsView view;
    view.show_results(r);

    const QString summary = view.summary->text();
    EXPECT_TRUE(summary.startsWith(
        QStringLiteral("3 decided trades: 1 W &middot; 1 L &middot; 1 BE &middot; win rate 50.0% "
                       "(incl. BE 33.3%)")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("account drawdown -5.00 pts")));
    EXPECT_TRUE(summary.contains(QStringLiteral("Money (risk sizing): net")));
    EXPECT_TRUE(summary.contains(QStringLiteral("return 1.0% of the balance")));
    EXPECT_EQ(column(view.monthly, 1).back(), QStringLiteral("3")) << "decided, BE included";
    EXPECT_EQ(view.monthly->item(0, 4)->text(), QStringLiteral("1")) << "the BE count";
    EXPECT_EQ(view.monthly->item(0, 7)->text(), QStringLiteral("33.3%")) << "win rate incl. BE";

    // The money curve first, the points one a choice away.
    EXPECT_FALSE(view.curve_unit->isHidden());
    // Looks the series up again on each call, so the same lambda reads the money curve first and
    // the points curve after the switch, even if the series object was replaced in between.
    const auto equity = [&] {
        std::vector<double> out;
        for (const QPointF& p : points(view.charts->equity_series[0])) {
            out.push_back(p.y());
        }
        return out;
    };
    EXPECT_EQ(equity(), (std::vector<double>{0, 200, 200, 100}));
    EXPECT_EQ(value_axis(view.charts->equity_view)->titleText(), QStringLiteral("Equity (money)"));
    // Index 0 is the points curve. The same trades now give 0, then +10, +0 and -5. The BE trade
    // keeps its own point on both curves although it moves neither.
    view.curve_unit->setCurrentIndex(0);
    EXPECT_EQ(equity(), (std::vector<double>{0, 10, 10, 5}));

    EXPECT_EQ(column(view.tp_levels, 0), (QStringList{"TP1", "TP2"}));
    EXPECT_EQ(column(view.tp_levels, 1), (QStringList{"3", "3"})) << "decided, BE included";
    EXPECT_EQ(column(view.tp_levels, 12),
              (QStringList{"this run", QStringLiteral("\u25c6 best net")}));
    EXPECT_EQ(view.tp_levels->item(1, 0)->foreground().color(), QColor(GOLD));

    // The table has a row for every hour of the day, with or without trades, so the row number is
    // the hour. All three messages came at 09:00, hence the 3 in row 9.
    EXPECT_EQ(view.hours->hours->rowCount(), 24);
    EXPECT_EQ(view.hours->hours->item(9, 1)->text(), QStringLiteral("3")) << "messages at 09:00";
    // Rows run from Monday to Sunday. The trades fall on Monday to Wednesday, and the other days
    // keep their rows with a 0.
    EXPECT_EQ(column(view.hours->weekdays, 1), (QStringList{"1", "1", "1", "0", "0", "0", "0"}));
    EXPECT_EQ(view.hours->weekdays->item(1, 4)->text(), QStringLiteral("1")) << "Tuesday's BE";

    view.views->setCurrentWidget(view.trades);
    EXPECT_FALSE(view.trades->table->isColumnHidden(TradeTableModel::Money));
    // The rows are in time order, and a zero amount is written with a plus sign.
    EXPECT_EQ(column(view.trades->table, TradeTableModel::Money),
              (QStringList{"+200.00", "+0.00", "-100.00"}));
}

// The value under the pointer: the nearest trade's close time and equity, or its drawdown.
TEST(ResultsView, HoverTellsTimeAndEquity) {
    ResultsView view;
    // The size, show() and settle() come before any position is computed: a chart that has not
    // been laid out has no real plot area, so a value could not be mapped to a pixel.
    view.resize(900, 500);
    view.show();
    view.show_results(two_years());
    testing::settle();
    QChart* chart = view.charts->equity_view->chart();
    // The point goes from axis values to chart coordinates, then to the scene and last to the
    // view, the coordinates a mouse position would have. Equity after the second trade is 8 - 5 =
    // 3.
    const QPointF at =
        chart->mapToPosition({noon_ms(2023y / November / 20), 3}, view.charts->equity_series[0]);
    view.charts->equity_view->hover_at(
        view.charts->equity_view->mapFromScene(chart->mapToScene(at)));
    EXPECT_EQ(view.charts->equity_view->hover_text(),
              QStringLiteral("2023-11-20 12:00 UTC\nTrade 2 \u00b7 equity +3.00 pts"));
    view.charts->equity_view->hover_at({-50, -50});
    EXPECT_EQ(view.charts->equity_view->hover_text(), QString()) << "outside the plot area";
}

TEST(ResultsView, ANewRunReplacesTheLastOne) {
    ResultsView view;
    view.show_results(two_years());
    view.mark_earlier(QStringLiteral("was stopped"));
    EXPECT_FALSE(view.earlier->isHidden());
    EXPECT_TRUE(view.earlier->text().contains(QStringLiteral("earlier run")));
    // Only the trades are set. Statistics and workbook keep their defaults, so the checks below
    // also show that nothing of the first run's path or labels remains.
    run::RunResults one;
    one.results = {trade(2024y / May / 2, engine::Outcome::Win, 0.4)};
    view.show_results(one);
    EXPECT_TRUE(view.earlier->isHidden()) << "new results are the last run's";
    EXPECT_EQ(view.charts->equity_series[0]->count(), 2) << "the start at 0 and the trade";
    const QValueAxis* equity_y = value_axis(view.charts->equity_view);
    EXPECT_EQ(equity_y->min(), 0.0) << "the range holds zero";
    EXPECT_DOUBLE_EQ(equity_y->max(), 0.4);
    EXPECT_EQ(equity_y->labelFormat(), QStringLiteral("%.1f")) << "ticks every 0.1";
    const QValueAxis* drawdown_y = value_axis(view.charts->drawdown_view);
    // With one winning trade the drawdown is 0 throughout. Bounds taken from the data alone would
    // both be 0 and leave the axis without a range.
    EXPECT_EQ(drawdown_y->min(), -1.0) << "no drawdown still gets a unit of height";
    EXPECT_EQ(drawdown_y->max(), 0.0);
    EXPECT_EQ(column(view.monthly, 0), (QStringList{"2024-05", "Total"}))
        << "one year: its total row would repeat the overall one";
    // A gain with no loss to divide by shows as infinity, unlike the "--" of a month without
    // trades.
    EXPECT_EQ(view.monthly->item(0, 9)->text(), QStringLiteral("\u221e"));
    EXPECT_FALSE(view.btn_open_workbook->isEnabled()) << "this run's workbook was not saved";
    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("workbook not saved")));

    // There is a trade, but none that counts as decided, so the view goes back to the hint page
    // with a different text from the one before the first run. The workbook button follows the
    // saved path and not the page.
    run::RunResults undecided;
    undecided.results = {trade(2024y / May / 2, engine::Outcome::Ambiguous, 0.0)};
    undecided.workbook = "/tmp/x.xlsx";
    view.show_results(undecided);
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    EXPECT_EQ(view.hint->text(), QStringLiteral("No decided trades in the last run."));
    EXPECT_TRUE(view.btn_open_workbook->isEnabled()) << "the workbook still has its sheets";
}

TEST(ResultsView, ButtonsOpenTheWorkbookAndItsFolderOrSayWhereTheyAre) {
    ResultsView view;
    std::vector<QUrl> opened;
    bool opens = true;
    // Takes the place of the real opener, so no desktop program starts. It captures opens by
    // reference: setting that to false later makes the same function report failure.
    view.open_url = [&](const QUrl& url) {
        opened.push_back(url);
        return opens;
    };
    view.show_results(two_years());
    view.btn_open_workbook->click();
    view.btn_open_folder->click();
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl(QStringLiteral("file:///home/trader/orvex_backtests/"
                                                     "orvex_G_TP2_all_today.xlsx")),
                                 QUrl(QStringLiteral("file:///home/trader/orvex_backtests"))}));

    // Without a program for them, both say so the same way and offer the path.
    opens = false;
    // The message box is modal and holds up click() until it is closed, so the test cannot act on
    // it from the next line. This function runs from a timer inside the box's own event loop,
    // keeps the text and presses the button that copies the path. A tick without a message box
    // open does nothing.
    std::string said;
    const auto copy_path = [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            said = box->text().toStdString();
            box->findChild<QPushButton*>(QStringLiteral("copy_path"))->click();
        }
    };
    // The timer repeats, so it serves both boxes below. It must be running before the first click,
    // or nothing would close the box.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, copy_path);
    closer.start(10);
    view.btn_open_workbook->click();
    EXPECT_EQ(said, "No program to open workbooks is set up; the file is at "
                    "/home/trader/orvex_backtests/orvex_G_TP2_all_today.xlsx.");
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("/home/trader/orvex_backtests/orvex_G_TP2_all_today.xlsx"));
    view.btn_open_folder->click();
    EXPECT_EQ(said, "No program to open folders is set up; the folder is at "
                    "/home/trader/orvex_backtests.");
}

TEST(ResultsView, TradesSortByValueAndShowTheirMessage) {
    ResultsView view;
    view.show_results(two_years());
    QTableView* table = view.trades->table;
    EXPECT_EQ(column(table, TradeTableModel::Time).front(), QStringLiteral("2023-11-03 09:00"))
        << "in time order at first";
    // Sorted as text, "+8.00" would come before "+12.00" in descending order. The ambiguous trade
    // shows two figures in its cell and takes its place as 0, between +8 and -5.
    table->sortByColumn(TradeTableModel::Points, Qt::DescendingOrder);
    EXPECT_EQ(column(table, TradeTableModel::Points),
              (QStringList{"+12.00", "+8.00", "+0.00 / +0.00", "-5.00", "-6.00"}));
    // The +12 trade risked 2000 - 1994 = 6 points, which makes 2.00; +8 over 4 is also 2.00, and
    // -6 over 6 is -1.00.
    EXPECT_EQ(column(table, TradeTableModel::R),
              (QStringList{"+2.00", "+2.00", "--", "--", "-1.00"}))
        << "points over the stop distance; none without a stop or decision";
    // After the sort, row 0 is the trade of 10 January, the one that was given a preview text.
    table->selectRow(0);
    EXPECT_EQ(view.trades->message->toPlainText(), QStringLiteral("BUY 2000"));
    EXPECT_TRUE(view.trades->verdict->text().startsWith(QStringLiteral("WIN BUY")))
        << view.trades->verdict->text().toStdString();
}

// A BUY at 2000 with its stop and two targets on minute candles; the chart shows the candles
// around the trade and its levels.
TEST(TradeChart, CandlesAroundTheTradeWithItsLevels) {
    // Ten hours of minute candles from 08:00, with every price rising by 0.01 a minute. The steady
    // rise makes it possible to work out any merged candle by hand. The columns are parallel, so
    // each minute adds one value to all of them.
    engine::CandleSeries::Columns cols;
    const auto start = sys_days(2024y / March / 4) + hours(8);
    for (int m = 0; m < 600; ++m) {
        cols.time.push_back(engine::Timestamp(start + minutes(m)));
        cols.open.push_back(2000 + m * 0.01);
        cols.high.push_back(2001 + m * 0.01);
        cols.low.push_back(1999 + m * 0.01);
        cols.close.push_back(2000.5 + m * 0.01);
        cols.volume.push_back(1);
    }
    const engine::CandleSeries series(cols);
    const engine::TradeResult t = TradeBuilder(engine::Outcome::Win, 5.0)
                                      .entry(2000, 1995)
                                      .target(2005, 1, {2005, 2010})
                                      .message_at(engine::Timestamp(start + hours(1)))
                                      .closed_at(engine::Timestamp(start + hours(8)))
                                      .exit(2005, 1.0);
    // Seven hours of trade and a quarter of that before and after, in at most 90 candles: of
    // 15 minutes, from the series' first minute to its last quarter hour.
    const auto candles = trade_candles(series, t);
    // The trade runs from 09:00 to 16:00, and a quarter of seven hours is 105 minutes, so the
    // window is 07:15 to 17:45. The series starts only at 08:00. Candles from 08:00 to the one
    // that opens at 17:45 make 600 / 15 = 40.
    ASSERT_EQ(candles.size(), 40u);
    // 900,000 ms are 15 minutes: candles start on the quarter hour. The first one merges minutes 0
    // to 14, with the open and low of minute 0, the high of minute 14 (2001 + 0.14) and its close
    // (2000.5 + 0.14).
    EXPECT_EQ(candles.front().ms % 900'000, 0);
    EXPECT_DOUBLE_EQ(candles.front().open, 2000.0);
    EXPECT_DOUBLE_EQ(candles.front().high, 2001.14);
    EXPECT_DOUBLE_EQ(candles.front().low, 1999.0);
    EXPECT_DOUBLE_EQ(candles.front().close, 2000.64);

    HoverChartView* view = chart_view();
    show_trade_chart(view, &series, t);
    const QList<QAbstractSeries*> all = view->chart()->series();
    ASSERT_FALSE(all.isEmpty());
    // The candles are expected as the first series of the chart, ahead of the level and time
    // lines.
    const auto* sticks = qobject_cast<QCandlestickSeries*>(all.front());
    ASSERT_NE(sticks, nullptr);
    EXPECT_EQ(sticks->count(), 40);
    // Two targets, the stop, the entry, the message time, the fill and the exit.
    EXPECT_EQ(all.size(), 1 + 7);
    // The view owns its chart and the chart its series, so the pointers in all and sticks end here
    // too. The deletion has to stay after the last check that uses them.
    delete view;
}

TEST(MessagesPage, TheVerdictFilterKeepsOneKind) {
    MessagesPage page;
    std::vector<engine::MessageVerdict> messages(5);
    // One message of each kind. The counts put them in three groups that add up to 5: a missing
    // price counts as not evaluable, and a message without text counts as one without a signal.
    const engine::Verdict kinds[] = {engine::Verdict::Trade, engine::Verdict::NoSignal,
                                     engine::Verdict::NotEvaluable, engine::Verdict::NoPriceData,
                                     engine::Verdict::NoText};
    for (std::size_t i = 0; i < messages.size(); ++i) {
        messages[i].verdict = kinds[i];
        messages[i].text = "message " + std::to_string(i);
    }
    page.set_messages(messages);
    EXPECT_EQ(page.counts->text(), QStringLiteral("5 messages \u00b7 1 trades \u00b7 2 not "
                                                  "evaluable \u00b7 2 without a signal"));
    // The number is the index in the filter box, and 0 keeps everything. The other three use the
    // same groups as the counts, and the rows stay in message order.
    const std::pair<int, QStringList> cases[] = {
        {0, {"trade", "no signal", "not evaluable", "no price data", "no text"}},
        {1, {"trade"}},
        {2, {"not evaluable", "no price data"}},
        {3, {"no signal", "no text"}},
    };
    for (const auto& [filter, verdicts] : cases) {
        page.filter->setCurrentIndex(filter);
        EXPECT_EQ(column(page.table, MessageTableModel::Verdict), verdicts) << filter;
    }
    // The loop leaves the filter at 3, where messages 1 and 4 remain. Row 1 is therefore message
    // 4; a row number applied to the unfiltered list would give message 1.
    page.table->selectRow(1);
    EXPECT_EQ(page.text->toPlainText(), QStringLiteral("message 4"));
}

// Two channels: the ranking, both curves in one chart, a channel's own view and back.
TEST(ResultsView, AComparisonRanksAndOpensEachChannel) {
    ResultsView view;
    run::RunResults compared;
    compared.workbook = "/r/orvex_compare_TP2_all_today.xlsx";
    // Both channels get the same trades and figures, so only the name in the caption can tell
    // which one was opened. The run's own result list stays empty: the channels make it a
    // comparison.
    for (const char* name : {"Gold Room", "Desk"}) {
        report::ChannelFigures c;
        c.channel = name;
        c.messages = 10;
        c.signals_found = 3;
        c.results = two_years().results;
        c.stats = StatsBuilder().decided(2, 2).ambiguous(1).points(9.0, -11.0);
        compared.channels.push_back(c);
    }
    view.show_results(compared);
    EXPECT_EQ(view.pages->currentWidget(), view.comparison);
    EXPECT_EQ(column(view.comparison->ranking, 1), (QStringList{"Gold Room", "Desk"}));
    EXPECT_EQ(column(view.comparison->ranking, 0), (QStringList{"-", "-"}))
        << "too few decided trades to rank";
    EXPECT_EQ(view.comparison->charts->equity_series.size(), 2u);
    EXPECT_TRUE(view.comparison->charts->equity_view->chart()->legend()->isVisible());

    // Emitted by hand in place of a choice in the ranking. The 1 is the position in the list of
    // channels, counted from 0, so it opens "Desk".
    emit view.comparison->channel_chosen(1);
    EXPECT_EQ(view.pages->currentWidget(), view.views);
    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("Desk")));
    // Three months, two year totals and the overall total, as for a single run with these trades.
    EXPECT_EQ(view.monthly->rowCount(), 6);
    EXPECT_FALSE(view.btn_back->isHidden());
    EXPECT_EQ(testing::opened_by(view, view.btn_open_workbook),
              std::vector<QUrl>{
                  QUrl::fromLocalFile(QStringLiteral("/r/orvex_compare_TP2_all_today.xlsx"))})
        << "the comparison's workbook";
    view.btn_back->click();
    EXPECT_EQ(view.pages->currentWidget(), view.comparison);
}

} // namespace
} // namespace orvex::app
