/*
 * Turns channel results into a ranking table and equity curves. show_channels walks the list once,
 * writing a table row and building a curve for each channel, then hands all the curves to the
 * charts together. Row number, curve position and list index stay equal throughout, so a clicked
 * row can be reported directly as the channel's index. equity_curve also works alone, in points or
 * in money.
 */
#include "app/comparison_view.h"

#include "app/style.h"
#include "report/equity.h"
#include "report/trade_decision.h"
#include "report/value_forms.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orvex::app {

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

// Makes one table cell. Figures stand at the right so that their digits line up, and left is for
// names. The table owns the item once it is set.
QTableWidgetItem* cell(const QString& value, const QColor& colour, bool left = false) {
    auto* item = new QTableWidgetItem(value);
    item->setForeground(colour);
    item->setFont(app_font(8));
    item->setTextAlignment((left ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignVCenter);
    return item;
}

} // namespace

EquityCurve equity_curve(const std::vector<engine::TradeResult>& results, const QString& name,
                         const QColor& colour, CurveUnit unit) {
    EquityCurve curve;
    curve.name = name;
    curve.colour = colour;
    curve.unit = unit == CurveUnit::Points ? QString::fromUtf8(report::PROFIT_UNIT)
                                           : QStringLiteral("money");
    const auto ms = [](engine::Timestamp t) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count();
    };
    // Fills the curve's four lists together, so that one index means the same point in all of
    // them.
    const auto add = [&](qint64 time, double equity, double drawdown, const QString& label) {
        curve.times.push_back(time);
        curve.equity.push_back(equity);
        curve.drawdown.push_back(drawdown);
        curve.labels.push_back(label);
    };
    // Each row refers to its trade by index into results, so results must be the very list the
    // rows were made from.
    const std::vector<report::EquityRow> rows = report::equity_rows(results);
    if (rows.empty()) {
        return curve;
    }
    // The account starts at 0 when the first trade's message comes.
    add(ms(results[rows.front().trade].msg_time), 0.0, 0.0, QStringLiteral("Start"));
    // Points come ready summed in the rows, while money is added up here. The peak starts at 0, so
    // a loss on the first trade already counts as drawdown. Results of 100, -30 and 10 give equity
    // 100, 70, 80 and drawdown 0, -30, -20.
    double money = 0.0;
    double money_peak = 0.0;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        const engine::TradeResult& trade = results[rows[k].trade];
        const QString label = QStringLiteral("Trade %1").arg(k + 1);
        if (unit == CurveUnit::Points) {
            add(ms(trade.hit_candle), rows[k].cumulative, rows[k].drawdown, label);
            continue;
        }
        // A trade without a money result adds nothing but still gets its point, so trade numbers
        // match between the two units.
        money += trade.pnl_money.value_or(0.0);
        money_peak = std::max(money_peak, money);
        add(ms(trade.hit_candle), money, money - money_peak, label);
    }
    return curve;
}

ComparisonView::ComparisonView(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The twelve headings below and the column numbers in show_channels must be changed together.
    ranking = new QTableWidget(0, 12);
    ranking->setHorizontalHeaderLabels(
        {QStringLiteral("#"), QStringLiteral("Channel"), QStringLiteral("Messages"),
         QStringLiteral("Signals"), QStringLiteral("Decided"), QStringLiteral("BE"),
         QStringLiteral("Win rate"), QStringLiteral("PF"), QStringLiteral("Expectancy"),
         QStringLiteral("Net pts"), QStringLiteral("Account drawdown"),
         QStringLiteral("Loss streak")});
    style_results_table(ranking, QStringLiteral("ranking"));
    ranking->setToolTip(QStringLiteral("Click a channel to see its own curve and monthly table."));
    charts = new EquityCharts;

    auto* split = new QSplitter(Qt::Vertical);
    split->setChildrenCollapsible(false);
    split->setHandleWidth(5);
    split->addWidget(ranking);
    split->addWidget(charts);
    split->setStretchFactor(0, 2);
    split->setStretchFactor(1, 3);
    column->addWidget(split);
    // The row serves as the channel index because show_channels inserts rows in list order and the
    // table does not sort. Turning sorting on would break this.
    connect(ranking, &QTableWidget::cellClicked, this,
            [this](int row, int) { emit channel_chosen(row); });
}

void ComparisonView::show_channels(const std::vector<report::ChannelFigures>& channels) const {
    // Drops the rows and items of the previous comparison, so the method can be called again with
    // a new list.
    ranking->setRowCount(0);
    std::vector<EquityCurve> curves;
    int rank = 0;
    for (std::size_t k = 0; k < channels.size(); ++k) {
        const report::ChannelFigures& c = channels[k];
        const int r = ranking->rowCount();
        ranking->insertRow(r);
        const QColor colour = channel_colour(k);
        const QColor figures(c.ranked() ? TEXT : MUTED_TEXT);
        // Only ranked channels use up a number: ranked, unranked, ranked shows 1, -, 2. The order
        // itself comes from the list.
        ranking->setItem(r, 0,
                         cell(c.ranked() ? QString::number(++rank) : QStringLiteral("-"), figures));
        ranking->setItem(r, 1, cell(QString::fromStdString(c.channel), colour, true));
        ranking->setItem(r, 2, cell(QString::number(c.messages), figures));
        ranking->setItem(r, 3, cell(QString::number(c.signals_found), figures));
        ranking->setItem(r, 4, cell(QString::number(c.decided()), figures));
        // Without a decided trade the statistics columns show two dashes. The texts are still
        // formatted before value discards them, which is why s falls back to default statistics.
        const bool any = c.stats && c.decided() > 0;
        const engine::Stats s = c.stats.value_or(engine::Stats{});
        const auto value = [&](const std::string& v) {
            return any ? text(v) : QStringLiteral("--");
        };
        ranking->setItem(r, 5, cell(any ? QString::number(s.breakevens) : "--", figures));
        ranking->setItem(r, 6, cell(value(report::percent(s.winrate)), figures));
        ranking->setItem(r, 7,
                         cell(value(std::isinf(s.profit_factor) ? std::string("inf")
                                                                : report::fixed(s.profit_factor)),
                              figures));
        ranking->setItem(r, 8, cell(value(report::signed_fixed(s.expectancy_pts)), figures));
        ranking->setItem(r, 9,
                         cell(value(report::signed_fixed(s.total_pts)),
                              any && s.total_pts < 0 ? QColor(LOSS_TEXT) : figures));
        ranking->setItem(r, 10, cell(value(report::fixed(s.account_drawdown_pts)), figures));
        ranking->setItem(r, 11, cell(any ? QString::number(s.streak_losses) : "--", figures));
        // Channels without trades add an empty curve too, which keeps the curves in step with the
        // rows. The same colour marks the channel's name and its curve.
        curves.push_back(equity_curve(c.results, QString::fromStdString(c.channel), colour));
    }
    ranking->resizeColumnsToContents();
    charts->show_curves(std::move(curves));
}

} // namespace orvex::app
