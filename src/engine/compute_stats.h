#pragma once

#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"

#include <vector>

namespace orvex::engine {

// Summarises a run's results, taken in the given (chronological) order; the money figures come
// with risk sizing in `options`.
Stats compute_stats(const std::vector<TradeResult>& results, const TradeOptions& options = {});

namespace detail {

// How often each TP level, and the farthest level of each record, was reached no later than
// the stop, over all records including ambiguous ones.
TpRates _compute_tp_hit_rates(const std::vector<TradeResult>& results);

} // namespace detail

} // namespace orvex::engine
