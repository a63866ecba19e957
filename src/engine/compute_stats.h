#pragma once

#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"

#include <vector>

namespace orvex::engine {

// Summarises a run's results, taken in the given (chronological) order; the money figures come
// with risk sizing in `options`.
Stats compute_stats(const std::vector<TradeResult>& results, const TradeOptions& options = {});

// The figures at every TP number from 1 to the most levels a signal had (at most
// MAX_TP_LEVELS), from each signal's trades at those numbers, the signals in the run's order.
std::vector<TpLevelStats> compute_tp_sweep(const std::vector<LevelTrades>& by_signal);

// The TP number with the highest net points, the lower number on a tie; absent without a decided
// trade at any number.
std::optional<int> best_tp_level(const std::vector<TpLevelStats>& sweep);

namespace detail {

// How often each TP level, and the farthest level of each record, was reached no later than
// the stop, over all records including ambiguous ones.
TpRates _compute_tp_hit_rates(const std::vector<TradeResult>& results);

} // namespace detail

} // namespace orvex::engine
