#pragma once

#include "engine/trade_result.h"

#include <cstddef>
#include <vector>

namespace orvex::report {

// One decided trade on the equity path.
struct EquityRow {
    std::size_t trade = 0; // index into the results
    double profit = 0.0;
    double cumulative = 0.0;
    double peak = 0.0;     // the highest cumulative profit so far
    double drawdown = 0.0; // cumulative minus peak, never above 0

    bool operator==(const EquityRow&) const = default;
};

// The decided trades in the order they closed (hit_candle, ties by message time, then by their
// place in results). The peak starts at the first trade's profit, as the run's maximum drawdown
// does, so a path that opens with losses shows no drawdown for them.
std::vector<EquityRow> equity_rows(const std::vector<engine::TradeResult>& results);

} // namespace orvex::report
