#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orvex::signal {

// One trade signal read from a message; prices in XAUUSD price units.
struct Signal {
    std::string direction; // "BUY" or "SELL"
    std::optional<double> entry;
    std::vector<double> tp_list; // ascending for BUY, descending for SELL, no duplicates
    double sl = 0.0;
    bool is_market = false;
    bool is_limit = false;

    bool operator==(const Signal&) const = default;
};

} // namespace orvex::signal
