#pragma once

#include "signal/signal.h"

#include <ostream>
#include <string>

namespace orvex::signal {

// Lets GoogleTest print a Signal when an expectation fails.
inline void PrintTo(const Signal& s, std::ostream* os) {
    *os << "{" << to_text(s.direction)
        << ", entry=" << (s.entry ? std::to_string(*s.entry) : "none") << ", tp=[";
    for (double tp : s.tp_list) {
        *os << tp << " ";
    }
    *os << "], sl=" << s.sl << ", market=" << s.is_market << ", limit=" << s.is_limit << "}";
}

} // namespace orvex::signal
