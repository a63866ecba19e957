#pragma once

#include "engine/trade_result.h"

namespace orvex::report {

using engine::is_decided;

inline bool is_buy(const engine::TradeResult& trade) {
    return trade.direction == signal::Direction::Buy;
}

// Profits are in points, after costs; a sized trade's money result has a column of its own.
inline constexpr const char* PROFIT_UNIT = "pts";
inline double profit_of(const engine::TradeResult& trade) { return trade.pnl_pts; }

} // namespace orvex::report
