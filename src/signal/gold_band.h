#pragma once

namespace orvex::signal {

// A price is a plausible gold price when it lies in [GOLD_PRICE_MIN, GOLD_PRICE_MAX].
inline constexpr double GOLD_PRICE_MIN = 200.0;
inline constexpr double GOLD_PRICE_MAX = 20000.0;

inline constexpr bool in_gold_band(double price) {
    return GOLD_PRICE_MIN <= price && price <= GOLD_PRICE_MAX;
}

} // namespace orvex::signal
