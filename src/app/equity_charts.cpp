/*
 * Turns equity curves into two stacked charts and answers hover requests with the trade nearest to
 * the pointer. show_curves keeps the curves in curves_, rebuilds the equity chart from them and,
 * for a single curve with points, goes on to show_drawdown with the same time range. The two
 * describe functions run later, as callbacks of the chart views, and read curves_ again, so what
 * they describe is what was last shown. In a curve the vectors run parallel, one entry per trade,
 * and the times must ascend, because the lookup is a binary search and the range is taken from the
 * first and last entry.
 */
#include "app/equity_charts.h"

#include "app/style.h"
#include "report/value_forms.h"

#include <QAreaSeries>
#include <QCategoryAxis>
#include <QChart>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <array>
#include <cmath>
#include <tuple>

namespace orvex::app {

namespace {

const QMargins CHART_MARGINS(2, 2, 6, 0);

// removeAllSeries deletes the series, so pointers kept to them are dead after this call. An axis
// is different: removeAxis hands it back to the caller, which is why it is deleted here. The loop
// runs over the list that axes() returns by value, so removing from the chart doesn't disturb it.
void clear_chart(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        chart->removeAxis(axis);
        delete axis;
    }
}

// The index of the time nearest to x.
std::size_t nearest(const std::vector<qint64>& times, double x) {
    // The first time at or after x; the nearest is this one or the one before it. With times 100,
    // 200, 400 and x = 290 this finds 400, and 90 < 110 picks 200, index 1. At x = 300 the
    // distances are equal and the later time wins. An empty list gives 0, which is no valid index,
    // so callers must rule that out first.
    const auto at = std::lower_bound(times.begin(), times.end(), static_cast<qint64>(x));
    if (at == times.begin()) {
        return 0;
    }
    if (at == times.end()) {
        return times.size() - 1;
    }
    const auto before = at - 1;
    return static_cast<std::size_t>(
        (x - static_cast<double>(*before) < static_cast<double>(*at) - x ? before : at) -
        times.begin());
}

QString amount(double value, const QString& unit) {
    return QString::fromStdString(report::signed_fixed(value)) + QLatin1Char(' ') + unit;
}

// Gives the chart with the narrower labels extra margin, so that both plot areas span the same
// columns and a trade sits at one x in both. Margins beyond CHART_MARGINS are the added part.
void align_plot_areas(QChart* a, QChart* b) {
    // The space left and right of the plot as it would be without the margin added by an earlier
    // call. Measuring from there keeps the result stable: otherwise each call would count its own
    // addition again and the margins would grow.
    const auto natural = [](QChart* chart) {
        const QRectF plot = chart->plotArea();
        const QMargins extra = chart->margins() - CHART_MARGINS;
        return std::pair(plot.left() - extra.left(),
                         chart->size().width() - plot.right() - extra.right());
    };
    const auto [a_left, a_right] = natural(a);
    const auto [b_left, b_right] = natural(b);
    const double left = std::max(a_left, b_left);
    const double right = std::max(a_right, b_right);
    for (const auto& [chart, own_left, own_right] :
         {std::tuple(a, a_left, a_right), std::tuple(b, b_left, b_right)}) {
        // If the plots naturally start at 50 and 38, the second chart gets 12 more on the left, a
        // margin of 14 instead of 2, and the first keeps its 2.
        const QMargins wanted =
            CHART_MARGINS + QMargins(static_cast<int>(std::lround(left - own_left)), 0,
                                     static_cast<int>(std::lround(right - own_right)), 0);
        // Setting margins moves the plot area, which brings control back here through
        // plotAreaChanged. Skipping equal margins is what ends that cycle.
        if (chart->margins() != wanted) {
            chart->setMargins(wanted);
        }
    }
}

} // namespace

QColor channel_colour(std::size_t k) {
    static constexpr std::array<const char*, 8> COLOURS = {
        "#c8a84b", "#8ecae6", "#27ae60", "#e07a5f", "#b48ead", "#e9c46a", "#5b8cdb", "#e8e8e8"};
    // The palette repeats after eight channels: k = 8 has the colour of k = 0.
    return QColor(COLOURS[k % COLOURS.size()]);
}

EquityCharts::EquityCharts(QWidget* parent) : QWidget(parent) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    equity_view = chart_view();
    equity_view->setObjectName(QStringLiteral("equity_chart"));
    drawdown_view = chart_view();
    drawdown_view->setObjectName(QStringLiteral("drawdown_chart"));
    column->addWidget(equity_view, 5);
    column->addWidget(drawdown_view, 4);
    equity_view->set_describe([this](QPointF v) { return describe_equity(v); });
    drawdown_view->set_describe([this](QPointF v) { return describe_drawdown(v); });
    for (HoverChartView* view : {equity_view, drawdown_view}) {
        // Either chart can change its label widths, so both are watched and both are realigned.
        // isVisible is also false while this widget itself is not shown, so a hidden drawdown
        // chart never influences the equity chart's margins.
        connect(view->chart(), &QChart::plotAreaChanged, this, [this] {
            if (drawdown_view->isVisible()) {
                align_plot_areas(equity_view->chart(), drawdown_view->chart());
            }
        });
    }
}

void EquityCharts::show_curves(std::vector<EquityCurve> curves) {
    curves_ = std::move(curves);
    equity_view->hide_hover();
    drawdown_view->hide_hover();
    QChart* chart = equity_view->chart();
    clear_chart(chart);
    // The chart has just deleted these series, so the pointers must go before anything can use
    // them.
    equity_series.clear();
    qint64 from = 0, to = 0;
    // The equity range always holds zero, so the path reads against break-even.
    double low = 0.0, high = 0.0;
    bool first = true;
    for (const EquityCurve& curve : curves_) {
        auto* series = new QLineSeries;
        series->setName(curve.name);
        series->setPen(QPen(curve.colour, curves_.size() > 1 ? 1.5 : 2.0));
        series->setMarkerSize(6);
        // Markers help a short path and would clutter a long one.
        series->setPointsVisible(curves_.size() == 1 && curve.times.size() <= 30);
        QList<QPointF> points;
        points.reserve(static_cast<qsizetype>(curve.times.size()));
        for (std::size_t i = 0; i < curve.times.size(); ++i) {
            points.append({static_cast<double>(curve.times[i]), curve.equity[i]});
            low = std::min(low, curve.equity[i]);
            high = std::max(high, curve.equity[i]);
        }
        if (!curve.times.empty()) {
            // The first curve with points sets the range outright. Taking the minimum with the
            // initial 0 would stretch the axis back to 1970.
            from = first ? curve.times.front() : std::min(from, curve.times.front());
            to = first ? curve.times.back() : std::max(to, curve.times.back());
            first = false;
        }
        series->replace(points);
        // The chart owns the series from here on; equity_series only refers to them.
        chart->addSeries(series);
        equity_series.push_back(series);
    }
    // Without curves the equity chart stays cleared, and the calls to front() below are not
    // reached.
    if (equity_series.empty()) {
        return;
    }
    // The curves share one value axis, labelled with the first curve's unit, so a comparison makes
    // sense only between curves of the same unit.
    const QString unit = curves_.front().unit;
    QCategoryAxis* time = add_time_axis(chart, equity_series.front());
    QValueAxis* values = add_value_axis(chart, Qt::AlignLeft, equity_series.front(),
                                        QStringLiteral("Equity (%1)").arg(unit));
    for (QLineSeries* series : equity_series) {
        series->attachAxis(time);
        series->attachAxis(values);
    }
    set_time_range(time, from, to);
    set_value_range(values, low, high, 4);
    const bool several = curves_.size() > 1;
    chart->legend()->setVisible(several);
    chart->legend()->setAlignment(Qt::AlignTop);
    chart->legend()->setLabelColor(QColor(TEXT));
    chart->legend()->setFont(app_font(8));
    drawdown_view->setVisible(!several);
    // With one curve the drawdown chart below carries the time labels and title for both. In a
    // comparison that chart is hidden, so the equity chart has to show them itself.
    time->setTitleText(several ? QStringLiteral("Close time (UTC)") : QString());
    time->setLabelsVisible(several);
    if (!several && !curves_.front().times.empty()) {
        show_drawdown(curves_.front(), from, to);
    }
}

// Needs a curve with at least one time, since the zero line is built from the first and last. from
// and to come from the equity chart, so that both time axes cover the same span.
void EquityCharts::show_drawdown(const EquityCurve& curve, qint64 from, qint64 to) {
    QChart* chart = drawdown_view->chart();
    clear_chart(chart);
    drawdown_series = new QLineSeries;
    // The area fills between the drawdown and this zero line.
    auto* zero_line = new QLineSeries;
    drawdown_area = new QAreaSeries(drawdown_series, zero_line);
    QColor fill(LOSS_COLOUR);
    fill.setAlpha(110);
    drawdown_area->setBrush(fill);
    drawdown_area->setPen(QPen(QColor(LOSS_COLOUR), 1));
    QList<QPointF> points;
    double deepest = 0.0;
    for (std::size_t i = 0; i < curve.times.size(); ++i) {
        points.append({static_cast<double>(curve.times[i]), curve.drawdown[i]});
        // Drawdowns are expected at zero or below: 0, -12.5, -4 gives a deepest of -12.5 and a
        // value range from there up to 0.
        deepest = std::min(deepest, curve.drawdown[i]);
    }
    drawdown_series->replace(points);
    zero_line->replace({{static_cast<double>(curve.times.front()), 0.0},
                        {static_cast<double>(curve.times.back()), 0.0}});
    chart->addSeries(drawdown_area);
    set_time_range(add_time_axis(chart, drawdown_area, QStringLiteral("Close time (UTC)")), from,
                   to);
    set_value_range(add_value_axis(chart, Qt::AlignLeft, drawdown_area,
                                   QStringLiteral("DD (%1)").arg(curve.unit)),
                    deepest, 0.0, 2);
}

std::optional<QString> EquityCharts::describe_equity(QPointF value) const {
    // The curve whose point at that time lies nearest to the pointer.
    const EquityCurve* best = nullptr;
    std::size_t at = 0;
    double distance = 0.0;
    for (const EquityCurve& curve : curves_) {
        if (curve.times.empty()) {
            continue;
        }
        const std::size_t i = nearest(curve.times, value.x());
        // Only the vertical distance decides between curves. If their nearest points stand at 30
        // and 45 and the pointer at 40, the distances are 10 and 5 and the second is described. On
        // a tie the earlier curve stays.
        const double d = std::abs(curve.equity[i] - value.y());
        if (best == nullptr || d < distance) {
            best = &curve;
            at = i;
            distance = d;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    QString text = curves_.size() > 1 ? best->name + QLatin1Char('\n') : QString();
    text += utc_text(best->times[at]) + QLatin1Char('\n') + best->labels[at] +
            QStringLiteral(" \u00b7 equity ") + amount(best->equity[at], best->unit);
    return text;
}

std::optional<QString> EquityCharts::describe_drawdown(QPointF value) const {
    // Drawdown is drawn for a lone curve, so in a comparison there is nothing to describe; the
    // check for times also protects the lookup below.
    if (curves_.size() != 1 || curves_.front().times.empty()) {
        return std::nullopt;
    }
    const EquityCurve& curve = curves_.front();
    const std::size_t i = nearest(curve.times, value.x());
    return utc_text(curve.times[i]) + QLatin1Char('\n') + curve.labels[i] +
           QStringLiteral(" \u00b7 drawdown ") + amount(curve.drawdown[i], curve.unit);
}

} // namespace orvex::app
