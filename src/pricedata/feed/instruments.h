#pragma once

#include <array>
#include <string>
#include <string_view>

namespace orvex::pricedata::feed {

// The instrument catalogue: one row per vendor instrument code, groups in catalogue order.
// Each row is X(group, name suffix, code); the constant is INSTRUMENT_<group>_<suffix>.
#define ORVEX_FEED_INSTRUMENTS(X)                                                                  \
    X(FX_MAJORS, AUD_USD, "AUD/USD")                                                               \
    X(FX_MAJORS, EUR_USD, "EUR/USD")                                                               \
    X(FX_MAJORS, GBP_USD, "GBP/USD")                                                               \
    X(FX_MAJORS, NZD_USD, "NZD/USD")                                                               \
    X(FX_MAJORS, USD_CAD, "USD/CAD")                                                               \
    X(FX_MAJORS, USD_CHF, "USD/CHF")                                                               \
    X(FX_MAJORS, USD_JPY, "USD/JPY")                                                               \
    X(FX_METALS, XAG_USD, "XAG/USD")                                                               \
    X(FX_METALS, XAU_USD, "XAU/USD")

#define ORVEX_FEED_INSTRUMENT_CONSTANT(group, suffix, code)                                        \
    inline constexpr std::string_view INSTRUMENT_##group##_##suffix = code;
ORVEX_FEED_INSTRUMENTS(ORVEX_FEED_INSTRUMENT_CONSTANT)
#undef ORVEX_FEED_INSTRUMENT_CONSTANT

struct Instrument {
    std::string_view name; // the constant's name, e.g. "INSTRUMENT_FX_METALS_XAU_USD"
    std::string_view group;
    std::string_view code;
};

#define ORVEX_FEED_INSTRUMENT_ROW(group, suffix, code)                                             \
    Instrument{"INSTRUMENT_" #group "_" #suffix, #group, code},
inline constexpr std::array instruments = {ORVEX_FEED_INSTRUMENTS(ORVEX_FEED_INSTRUMENT_ROW)};
#undef ORVEX_FEED_INSTRUMENT_ROW

// The constant name for a code of a group: "INSTRUMENT_", the group, "_", and the code
// upper-cased with every character other than a letter or a digit replaced by "_".
std::string instrument_constant_name(std::string_view group, std::string_view code);

} // namespace orvex::pricedata::feed
