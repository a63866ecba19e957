#pragma once

#include "signal/keyword_gate.h"
#include "signal/signal.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::signal::detail {

// One line of the normalised text.
struct KeyedLine {
    std::string_view raw; // into CascadeReading::normalized
    std::string_view key; // into CascadeReading::lower: lower-cased, without white space at
                          // either end
    KeyMask keys;         // of key
};

// What the cascade read from a message that passed its gold, other-instrument and direction
// gates, before its rejection step. Its lines view its normalised text, so it stays in place.
struct CascadeReading {
    CascadeReading() = default;
    CascadeReading(const CascadeReading&) = delete;
    CascadeReading& operator=(const CascadeReading&) = delete;

    std::string normalized;
    std::string lower;
    KeyMask keys = 0; // of lower
    std::vector<KeyedLine> lines;
    Direction direction = Direction::Buy;
    bool market_word = false;
    bool limit_word = false;
    std::optional<double> entry;
    std::vector<double> tps; // as collected: unordered, duplicates kept
    std::optional<double> sl;
};

enum class CascadeDepth {
    Signal,   // stop at the first missing take profit or stop loss: no reading then
    EveryStep // every step, whatever is missing
};

// The cascade's steps on one message (its first MAX_PARSED_BYTES) into `out`; false when a
// gate rejects it (or, with CascadeDepth::Signal, when it lacks a take profit or a stop loss).
bool read_cascade(std::string_view text, CascadeDepth depth, CascadeReading& out);

// Sorts take profits ascending for a BUY and descending for a SELL, without exact duplicates.
void order_take_profits(std::vector<double>& tps, Direction direction);

} // namespace orvex::signal::detail
