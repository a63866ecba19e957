#pragma once

#include "engine/trade_result.h"

namespace orvex::report {

// Wins, losses and break-even trades make the equity path; only an ambiguous one has no profit.
inline bool is_decided(engine::Outcome outcome) { return outcome != engine::Outcome::Ambiguous; }

inline bool is_buy(const engine::TradeResult& trade) {
    return trade.direction == signal::Direction::Buy;
}

// Profits are in points, after costs; a sized trade's money result has a column of its own.
inline constexpr const char* PROFIT_UNIT = "pts";
inline double profit_of(const engine::TradeResult& trade) { return trade.pnl_pts; }

} // namespace orvex::report
