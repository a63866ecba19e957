#pragma once

#include "signal/cascade.h"
#include "signal/recognition_tables.h"

#include <optional>
#include <span>
#include <vector>

namespace orvex::signal::detail {

// A number that a label holds: a price, or a distance in pips or points.
struct Quantity {
    double value = 0.0;
    std::optional<DistanceUnit> unit; // absent for a price
};

// What the labels of a message's lines hold. Each label holds the numbers after it on its line,
// up to the next label: an entry or order label its first price (and a zone's other edge), a
// stop label its first price or distance, a target label every price or distance of its list.
// A line of nothing but numbers goes on with the targets of the line before.
struct LineValues {
    std::optional<double> entry;      // the first price an entry or order label holds
    std::optional<double> entry_edge; // the other edge of that entry's zone
    std::vector<Quantity> targets;
    std::optional<Quantity> stop; // the first one
    bool market = false;          // a label that names a market order
};

// What one line holds, for the gates.
struct LineFacts {
    bool priced = false; // a gold-band price that is no distance
    bool trades = false; // a price or any label
};

// Reads the key lines; `facts` gets one entry per line.
LineValues read_lines(std::span<const KeyedLine> lines, std::vector<LineFacts>& facts);

} // namespace orvex::signal::detail
