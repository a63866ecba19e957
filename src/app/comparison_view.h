#pragma once

#include "app/equity_charts.h"
#include "report/channel_ranking.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace orvex::app {

// What an equity curve adds up: the trades' points, or their money results with risk sizing.
enum class CurveUnit { Points, Money };

// The account's equity path over a run's decided trades in the order they closed, from 0 at the
// first trade's message, for the equity charts.
EquityCurve equity_curve(const std::vector<engine::TradeResult>& results, const QString& name,
                         const QColor& colour, CurveUnit unit = CurveUnit::Points);

// The results of a comparison: the ranking with the terminal's columns and the BE count, and the
// equity curves of all channels in one chart. A click on a channel's row asks for that channel's
// own results.
class ComparisonView : public QWidget {
    Q_OBJECT
public:
    explicit ComparisonView(QWidget* parent = nullptr);

    void show_channels(const std::vector<report::ChannelFigures>& channels) const;

    QTableWidget* ranking = nullptr;
    EquityCharts* charts = nullptr;

signals:
    // The index of the channel in the list shown.
    void channel_chosen(int index);
};

} // namespace orvex::app
