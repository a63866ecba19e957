#pragma once

#include "app/equity_charts.h"
#include "report/channel_ranking.h"

#include <QWidget>

#include <vector>

class QTableWidget;

namespace orvex::app {

// The equity path of a run's decided trades in the order they closed, for the equity charts.
EquityCurve equity_curve(const std::vector<engine::TradeResult>& results, const QString& name,
                         const QColor& colour);

// The results of a comparison: the ranking with the terminal's columns and the equity curves of
// all channels in one chart. A click on a channel's row asks for that channel's own results.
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
