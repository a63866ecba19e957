#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace orvex::signal {

enum class Direction { Buy, Sell };

// "BUY" or "SELL", the direction's text in the terminal and the report.
constexpr std::string_view to_text(Direction direction) {
    return direction == Direction::Buy ? "BUY" : "SELL";
}

// One trade signal read from a message; prices in XAUUSD price units.
struct Signal {
    Direction direction = Direction::Buy;
    std::optional<double> entry;
    std::vector<double> tp_list; // ascending for BUY, descending for SELL, no duplicates
    double sl = 0.0;
    bool is_market = false;
    bool is_limit = false;

    bool operator==(const Signal&) const = default;
};

} // namespace orvex::signal
