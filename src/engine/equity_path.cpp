#include "engine/equity_path.h"

#include <algorithm>
#include <cmath>

namespace orvex::engine {

std::vector<std::size_t> close_order(const std::vector<TradeResult>& results) {
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < results.size(); ++i) {
        if (is_decided(results[i].result)) {
            order.push_back(i);
        }
    }
    std::stable_sort(order.begin(), order.end(), [&results](std::size_t a, std::size_t b) {
        const TradeResult& x = results[a];
        const TradeResult& y = results[b];
        return x.hit_candle != y.hit_candle ? x.hit_candle < y.hit_candle : x.msg_time < y.msg_time;
    });
    return order;
}

std::vector<EquityRow> equity_rows(const std::vector<TradeResult>& results) {
    const std::vector<std::size_t> order = close_order(results);
    std::vector<EquityRow> rows;
    rows.reserve(order.size());
    double cumulative = 0.0;
    double peak = 0.0;
    for (const std::size_t index : order) {
        const double profit = results[index].pnl_pts;
        // Profits carry three decimals; rounding the sum keeps a return to an earlier level
        // exactly at it, so the drawdown there is 0 and not a trace below.
        cumulative = std::round((cumulative + profit) * 1000.0) / 1000.0;
        peak = std::max(peak, cumulative);
        rows.push_back({index, profit, cumulative, peak, cumulative - peak});
    }
    return rows;
}

} // namespace orvex::engine
