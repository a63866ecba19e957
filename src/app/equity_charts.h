#pragma once

#include "app/chart_parts.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class QAreaSeries;
class QLineSeries;

namespace orvex::app {

// One path on the equity charts: the equity and the drawdown after each decided trade, at the
// trade's close (milliseconds since the epoch), and what a point is called ("Trade 17").
struct EquityCurve {
    QString name;
    QColor colour;
    QString unit; // "pts", or the money's
    std::vector<qint64> times;
    std::vector<double> equity;
    std::vector<double> drawdown;
    std::vector<QString> labels;
};

// The equity curve over the close times with the drawdown below it on the same time axis, or,
// for several curves (a comparison), their equity curves in one chart with a legend. The value
// under the pointer shows beside it.
class EquityCharts : public QWidget {
    Q_OBJECT
public:
    explicit EquityCharts(QWidget* parent = nullptr);

    void show_curves(std::vector<EquityCurve> curves);

    HoverChartView* equity_view = nullptr;
    HoverChartView* drawdown_view = nullptr;
    std::vector<QLineSeries*> equity_series;
    QLineSeries* drawdown_series = nullptr; // the upper edge of the drawdown's area
    QAreaSeries* drawdown_area = nullptr;

private:
    void show_drawdown(const EquityCurve& curve, qint64 from, qint64 to);
    std::optional<QString> describe_equity(QPointF value) const;
    std::optional<QString> describe_drawdown(QPointF value) const;

    std::vector<EquityCurve> curves_;
};

// The colour of the k-th channel of a comparison: gold first, then hues that keep apart on black.
QColor channel_colour(std::size_t k);

} // namespace orvex::app
