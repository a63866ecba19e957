#pragma once

#include "app/chart_parts.h"
#include "engine/candle_series.h"
#include "engine/trade_result.h"

#include <vector>

namespace orvex::app {

// One candle of a trade's chart, made of the series' candles in its span.
struct ChartCandle {
    qint64 ms = 0; // start, milliseconds since the epoch
    double open = 0.0, high = 0.0, low = 0.0, close = 0.0;
};

// The candles from shortly before the message to shortly after the trade closed, merged into
// at most max_candles of a round length (1, 2, 5, 15, 30 minutes, 1, 4 hours or a day).
std::vector<ChartCandle> trade_candles(const engine::CandleSeries& series,
                                       const engine::TradeResult& trade, int max_candles = 90);

// Draws the trade on the view's chart: the candles, the entry, the stop, every target (the one
// used brighter), the message time, the fill and the exit. Without candles it shows none and
// says so through the view's hover.
void show_trade_chart(HoverChartView* view, const engine::CandleSeries* series,
                      const engine::TradeResult& trade);

} // namespace orvex::app
