#pragma once

#include "engine/trade_result.h"

#include <cstddef>
#include <vector>

namespace orvex::engine {

// The places in results of the decided trades (WIN, LOSS, BE) in the order they closed: by
// deciding candle, then by message time, then by place.
std::vector<std::size_t> close_order(const std::vector<TradeResult>& results);

// One decided trade on the account's equity path.
struct EquityRow {
    std::size_t trade = 0; // index into the results
    double profit = 0.0;
    double cumulative = 0.0;
    double peak = 0.0;     // the highest cumulative profit so far, the 0 start included
    double drawdown = 0.0; // cumulative minus peak, never above 0

    bool operator==(const EquityRow&) const = default;
};

// The account's equity over the decided trades in close order, from 0 before the first: a path
// that opens with losses draws down from the start. Its smallest drawdown is the account
// drawdown.
std::vector<EquityRow> equity_rows(const std::vector<TradeResult>& results);

} // namespace orvex::engine
