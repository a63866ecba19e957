/*
 * Accumulates one group's trades through add and derives its rates on demand from the running
 * counts and sums, so they can be read at any point.
 */
#include "engine/period_figures.h"

#include <algorithm>
#include <limits>

namespace orvex::engine {

void PeriodFigures::add(Outcome outcome, double profit) {
    if (outcome == Outcome::Ambiguous) {
        ++ambiguous;
        return;
    }
    ++trades;
    if (outcome == Outcome::Win) {
        ++wins;
    } else if (outcome == Outcome::Loss) {
        ++losses;
    } else {
        ++breakevens;
    }
    net += profit;
    (profit > 0.0 ? gains : losses_sum) += profit;
    // The first profit sets both extremes, so a group with only losses has a negative best.
    best = std::max(best.value_or(profit), profit);
    worst = std::min(worst.value_or(profit), profit);
}

double PeriodFigures::win_rate() const {
    const int decisive = wins + losses;
    return decisive == 0 ? 0.0 : static_cast<double>(wins) / decisive;
}

double PeriodFigures::win_rate_with_be() const {
    return trades == 0 ? 0.0 : static_cast<double>(wins) / trades;
}

std::optional<double> PeriodFigures::profit_factor() const {
    if (trades == 0) {
        return std::nullopt;
    }
    // losses_sum is never positive, so negating it keeps the factor from going negative.
    return losses_sum == 0.0 ? std::numeric_limits<double>::infinity() : gains / -losses_sum;
}

} // namespace orvex::engine
