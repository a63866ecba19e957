#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orvex::pricedata {

// What reading one price file came to, for the lines that describe a load.
struct FileReport {
    std::string name;
    std::size_t candles = 0;
    // Lines that could not be read as a candle, and the first of them as "line 17: …".
    std::size_t unreadable = 0;
    std::string first_unreadable{};
    // Why the file gave no candles; empty when it gave some.
    std::string no_candles{};
    bool outside_period = false; // it gave none because all of them lie outside the period
    bool from_ticks = false;     // the candles were built from ticks
    // What the reader decided for the file where its contents left a choice, a line each.
    std::vector<std::string> notes{};

    bool operator==(const FileReport&) const = default;
};

} // namespace orvex::pricedata
