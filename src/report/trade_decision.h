#pragma once

#include "engine/trade_result.h"

namespace orvex::report {

// Wins and losses make the equity path; a break-even outcome belongs here too.
inline bool is_decided(engine::Outcome outcome) {
    return outcome == engine::Outcome::Win || outcome == engine::Outcome::Loss;
}

inline bool is_buy(const engine::TradeResult& trade) {
    return trade.direction == signal::Direction::Buy;
}

// Profits are in points: the unit a record carries until the run sizes its trades.
inline constexpr const char* PROFIT_UNIT = "pts";
inline double profit_of(const engine::TradeResult& trade) { return trade.pnl_pts; }

} // namespace orvex::report
