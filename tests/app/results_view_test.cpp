#include "app/results_view.h"
#include "engine/record_builders.h"

#include <QAreaSeries>
#include <QChartView>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedWidget>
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

// A trade whose message came at 09:00 of the day it closed, at noon.
TradeBuilder trade(year_month_day closed, engine::Outcome outcome, double pnl) {
    return TradeBuilder(outcome, pnl)
        .message_at(sys_days(closed) + hours(9))
        .closed_at(sys_days(closed) + hours(12));
}

// Trades over the turn of a year with an empty December, listed out of close order.
run::RunResults two_years() {
    using engine::Outcome;
    run::RunResults r;
    r.results = {
        trade(2024y / January / 10, Outcome::Win, 12.0),
        trade(2023y / November / 3, Outcome::Win, 8.0),
        trade(2023y / November / 20, Outcome::Loss, -5.0).side(signal::Direction::Sell),
        trade(2023y / November / 21, Outcome::Ambiguous, 0.0),
        trade(2024y / January / 4, Outcome::Loss, -6.0),
    };
    r.stats = StatsBuilder().decided(2, 2).ambiguous(1).points(9.0, -11.0);
    r.workbook = "/home/trader/orvex_backtests/orvex_G_TP2_all_today.xlsx";
    return r;
}

QStringList column(const QTableWidget* table, int col) {
    QStringList out;
    for (int row = 0; row < table->rowCount(); ++row) {
        out << table->item(row, col)->text();
    }
    return out;
}

std::vector<QPointF> points(const QLineSeries* series) {
    const QList<QPointF> list = series->points();
    return {list.begin(), list.end()};
}

TEST(ResultsView, EmptyBeforeTheFirstRunWithAHint) {
    ResultsView view;
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    EXPECT_TRUE(view.hint->text().startsWith(QStringLiteral("No results yet.")));
    EXPECT_FALSE(view.btn_open_workbook->isEnabled());
    EXPECT_FALSE(view.btn_open_folder->isEnabled());
    EXPECT_EQ(view.equity_series->count(), 0);
    EXPECT_EQ(view.monthly->rowCount(), 0);
}

TEST(ResultsView, DrawsTheEquityPathAndTheMonthlyTable) {
    ResultsView view;
    const run::RunResults results = two_years();
    view.show_results(results);
    EXPECT_EQ(view.pages->currentIndex(), 1);

    // In close order: +8, -5, -6, +12; the ambiguous trade stays off the path.
    EXPECT_EQ(points(view.equity_series), (std::vector<QPointF>{{1, 8}, {2, 3}, {3, -3}, {4, 9}}));
    EXPECT_EQ(points(view.drawdown_series),
              (std::vector<QPointF>{{1, 0}, {2, -5}, {3, -11}, {4, 0}}));
    EXPECT_EQ(points(view.drawdown_area->lowerSeries()), (std::vector<QPointF>{{1, 0}, {4, 0}}));
    const auto* equity_y =
        qobject_cast<QValueAxis*>(view.equity_chart->chart()->axes(Qt::Vertical).front());
    EXPECT_EQ(equity_y->min(), -5.0);
    EXPECT_EQ(equity_y->max(), 10.0);
    EXPECT_EQ(equity_y->labelFormat(), QStringLiteral("%.0f"));

    EXPECT_EQ(column(view.monthly, 0),
              (QStringList{"2023-11", "2023-12", "2024-01", "2023 total", "2024 total", "Total"}));
    EXPECT_EQ(column(view.monthly, 1), (QStringList{"2", "0", "2", "2", "2", "4"}));
    EXPECT_EQ(column(view.monthly, 3),
              (QStringList{"+3.00", "+0.00", "+6.00", "+3.00", "+6.00", "+9.00"}));
    EXPECT_EQ(view.monthly->item(1, 4)->text(), QStringLiteral("--")) << "no profit factor";
    EXPECT_EQ(view.monthly->item(1, 0)->foreground().color(), QColor("#555555"))
        << "an empty month is muted";
    EXPECT_EQ(view.monthly->item(2, 3)->foreground().color(), QColor("#27ae60"));
    EXPECT_EQ(view.monthly->item(0, 7)->text(), QStringLiteral("1")) << "ambiguous count";
    EXPECT_EQ(view.monthly->item(0, 11)->text(), QStringLiteral("-5.00")) << "SELL net";

    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("orvex_G_TP2_all_today.xlsx")));
    EXPECT_TRUE(view.summary->text().startsWith(QStringLiteral("4 trades (+1 ambi)")))
        << view.summary->text().toStdString();
    EXPECT_TRUE(view.claims->isHidden()) << "no claims in replies";
}

TEST(ResultsView, TheClaimsInRepliesUnderTheSummary) {
    ResultsView view;
    run::RunResults results = two_years();
    results.claims = {5, 3, 1, 2, 1, 1};
    view.show_results(results);
    EXPECT_FALSE(view.claims->isHidden());
    EXPECT_EQ(view.claims->text().toStdString(),
              "Claims in replies: 3 TP hits claimed, 1 confirmed by the candles, 2 contradicted; 1 "
              "stops claimed; 1 signals claimed as wins are losses on the candles.");
    view.show_results(two_years());
    EXPECT_TRUE(view.claims->isHidden()) << "the next run has none";
}

TEST(ResultsView, ANewRunReplacesTheLastOne) {
    ResultsView view;
    view.show_results(two_years());
    run::RunResults one;
    one.results = {trade(2024y / May / 2, engine::Outcome::Win, 0.4)};
    view.show_results(one);
    EXPECT_EQ(view.equity_series->count(), 1);
    const auto* equity_y =
        qobject_cast<QValueAxis*>(view.equity_chart->chart()->axes(Qt::Vertical).front());
    EXPECT_EQ(equity_y->min(), 0.0) << "the range holds zero";
    EXPECT_DOUBLE_EQ(equity_y->max(), 0.4);
    EXPECT_EQ(equity_y->labelFormat(), QStringLiteral("%.1f")) << "ticks every 0.1";
    const auto* drawdown_y =
        qobject_cast<QValueAxis*>(view.drawdown_chart->chart()->axes(Qt::Vertical).front());
    EXPECT_EQ(drawdown_y->min(), -1.0) << "no drawdown still gets a unit of height";
    EXPECT_EQ(drawdown_y->max(), 0.0);
    EXPECT_EQ(column(view.monthly, 0), (QStringList{"2024-05", "Total"}))
        << "one year: its total row would repeat the overall one";
    EXPECT_EQ(view.monthly->item(0, 4)->text(), QStringLiteral("\u221e"));
    EXPECT_FALSE(view.btn_open_workbook->isEnabled()) << "this run's workbook was not saved";
    EXPECT_TRUE(view.caption->text().endsWith(QStringLiteral("workbook not saved")));

    run::RunResults undecided;
    undecided.results = {trade(2024y / May / 2, engine::Outcome::Ambiguous, 0.0)};
    undecided.workbook = "/tmp/x.xlsx";
    view.show_results(undecided);
    EXPECT_EQ(view.pages->currentWidget(), view.hint);
    EXPECT_EQ(view.hint->text(), QStringLiteral("No decided trades in the last run."));
    EXPECT_TRUE(view.btn_open_workbook->isEnabled()) << "the workbook still has its sheets";
}

TEST(ResultsView, ButtonsOpenTheWorkbookAndItsFolder) {
    ResultsView view;
    std::vector<QUrl> opened;
    view.open_url = [&](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    view.show_results(two_years());
    view.btn_open_workbook->click();
    view.btn_open_folder->click();
    EXPECT_EQ(opened,
              (std::vector<QUrl>{QUrl(QStringLiteral("file:///home/trader/orvex_backtests/"
                                                     "orvex_G_TP2_all_today.xlsx")),
                                 QUrl(QStringLiteral("file:///home/trader/orvex_backtests"))}));
}

} // namespace
} // namespace orvex::app
