#pragma once

#include "engine/trade_result.h"

#include <optional>

namespace orvex::engine {

// The figures of a group of trades (a month, an hour of the day, ...). Beyond the results
// block a BE trade is a decided trade: it counts among the trades and adds its points, and
// is neither a win nor a loss.
struct PeriodFigures {
    int trades = 0; // decided trades: wins, losses and BE
    int wins = 0;
    int losses = 0;
    int breakevens = 0;
    int ambiguous = 0;
    double net = 0.0;
    double gains = 0.0;      // sum of the positive profits
    double losses_sum = 0.0; // sum of the negative profits, not above 0
    std::optional<double> best;
    std::optional<double> worst;

    // Counts one record; profit is read only for a decided trade.
    void add(Outcome outcome, double profit);
    // wins / (wins + losses), as the results block's win rate; 0 without such trades.
    double win_rate() const;
    // wins / trades, BE included; 0 without decided trades.
    double win_rate_with_be() const;
    // gains / |losses_sum|; infinite without a losing profit, absent without decided trades.
    std::optional<double> profit_factor() const;

    bool operator==(const PeriodFigures&) const = default;
};

} // namespace orvex::engine
