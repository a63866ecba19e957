/*
 * Builds a catalogue constant's name from a group, copied unchanged, and a code, normalised byte
 * by byte: "FX_METALS" and "XAU/USD" give "INSTRUMENT_FX_METALS_XAU_USD".
 */
#include "pricedata/feed/instruments.h"

namespace orvex::pricedata::feed {

std::string instrument_constant_name(std::string_view group, std::string_view code) {
    std::string name = "INSTRUMENT_";
    name += group;
    name += '_';
    for (char c : code) {
        if (c >= 'a' && c <= 'z') {
            name += static_cast<char>(c - 'a' + 'A');
        } else if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            name += c;
        } else {
            name += '_';
        }
    }
    return name;
}

} // namespace orvex::pricedata::feed
