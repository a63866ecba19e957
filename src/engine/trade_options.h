#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::engine {

// At most this many partial-close shares, one per TP level.
inline constexpr std::size_t MAX_PARTIALS = 10;
// Break-even triggers after a TP number from 1 to this.
inline constexpr int MAX_BE_TP = 10;

// How trades are managed and costed; every option at its default is off.
struct TradeOptions {
    double spread = 0.0;            // ask minus bid, in points; the candles are bids
    double commission = 0.0;        // points per trade
    std::optional<int> be_after;    // TP number whose reach moves the stop to the entry
    double be_offset = 0.0;         // points in the trade's favour beyond the entry
    std::vector<double> partials;   // percentages closed at TP1, TP2, ...; empty or summing to 100
    bool trail = false;             // each level reached moves the stop to the previous level
    std::optional<double> risk_pct; // of the starting balance risked per trade
    std::optional<double> balance;  // starting balance, with risk_pct

    bool operator==(const TradeOptions&) const = default;

    // Break-even, partial closes or the trailing stop: the trade is walked level by level.
    bool managed() const { return be_after.has_value() || !partials.empty() || trail; }
    bool sized() const { return risk_pct.has_value() && balance.has_value(); }
    bool any() const { return spread != 0.0 || commission != 0.0 || managed() || sized(); }
};

// Every reason the options cannot be used, one line each as shown to the user; empty when
// they are fine.
std::vector<std::string> trade_options_errors(const TradeOptions& options);

// The options as the user types them, in the settings or on the command line; an empty text
// leaves its option off.
struct TradeOptionTexts {
    std::string spread, commission, be_after, be_offset, partials, risk_pct, balance;
    bool trail = false;
};

struct TradeOptionsReading {
    TradeOptions options;
    std::vector<std::string> errors; // as trade_options_errors, and for texts that are no number
};

// A finite decimal number with "." as the decimal point, blanks around it and a leading "+"
// allowed, as a user types an option; nothing otherwise.
std::optional<double> read_number(std::string_view text);

// Reads numbers with "." as the decimal point and the shares as "50,30,20", then checks them.
TradeOptionsReading read_trade_options(const TradeOptionTexts& texts);

} // namespace orvex::engine
