#pragma once

#include "engine/trade_result.h"

namespace orvex::report {

// How the equity path and the monthly figures count one record.
enum class Decision { Win, Loss, Ambiguous, Other };

// The only place where these figures read a record's result text.
Decision decision_of(const engine::TradeResult& trade);

// Wins and losses make the equity path; a break-even outcome belongs here too.
inline bool is_decided(Decision decision) {
    return decision == Decision::Win || decision == Decision::Loss;
}

// "WIN", "LOSS", "AMBIGUOUS", or the empty text for another result.
const char* decision_label(Decision decision);

bool is_buy(const engine::TradeResult& trade);

// Profits are in points: the unit a record carries until the run sizes its trades.
inline constexpr const char* PROFIT_UNIT = "pts";
inline double profit_of(const engine::TradeResult& trade) { return trade.pnl_pts; }

} // namespace orvex::report
