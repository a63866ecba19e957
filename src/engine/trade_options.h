#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex::engine {

// At most this many partial-close shares, one per TP level.
inline constexpr std::size_t MAX_PARTIALS = 10;
// Break-even triggers after a TP number from 1 to this.
inline constexpr int MAX_BE_TP = 10;

// How trades are managed and costed; every option at its default is off.
struct TradeOptions {
    double spread = 0.0;            // points per trade
    double commission = 0.0;        // points per trade
    std::optional<int> be_after;    // TP number whose reach moves the stop to the entry
    double be_offset = 0.0;         // points in the trade's favour beyond the entry
    std::vector<double> partials;   // percentages closed at TP1, TP2, ...; empty or summing to 100
    bool trail = false;             // each level reached moves the stop to the previous level
    std::optional<double> risk_pct; // of the starting balance risked per trade
    std::optional<double> balance;  // starting balance, with risk_pct

    bool operator==(const TradeOptions&) const = default;

    double cost() const { return spread + commission; }
    // Break-even, partial closes or the trailing stop: the trade is walked level by level.
    bool managed() const { return be_after.has_value() || !partials.empty() || trail; }
    bool sized() const { return risk_pct.has_value() && balance.has_value(); }
    bool any() const { return cost() != 0.0 || managed() || sized(); }
};

// The first reason the options cannot be used, as the text shown to the user; nothing when
// they are fine.
std::optional<std::string> trade_options_error(const TradeOptions& options);

} // namespace orvex::engine
