#pragma once

#include "engine/candle_series.h"
#include "signal/follow_up.h"

namespace orvex::engine {

// An instruction of a reply to a signal, with the reply's time (UTC). It acts at the open of the
// first candle that starts a minute or more after the reply's minute.
struct TimedInstruction {
    Timestamp time{};
    signal::Instruction what;

    bool operator==(const TimedInstruction&) const = default;
};

} // namespace orvex::engine
