// The signal parser on any message text, in both recognition modes, and the readers of replies.
#include "signal/follow_up.h"
#include "signal/parse_signal.h"
#include "signal/recognition.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto signal = orvex::signal::parse_signal(text);
    if (signal && signal->tp_list.empty()) {
        __builtin_trap(); // a signal always has a take profit
    }
    const auto extended =
        orvex::signal::recognise_signal(text, orvex::signal::Recognition::Extended, 0.1);
    if (extended && (extended->tp_list.empty() || (!extended->entry && !extended->is_market))) {
        __builtin_trap(); // and an entry or a market order
    }
    for (const orvex::signal::Instruction& i : orvex::signal::read_instructions(text)) {
        if (i.percent < 0.0 || i.percent >= 100.0 || (i.price != 0.0 && i.price < 100.0)) {
            __builtin_trap(); // a share of the open part below the whole, a price of 3+ digits
        }
    }
    const auto claim = orvex::signal::read_claim(text);
    if (claim && (claim->tp < 0 || claim->tp > 10 || claim->pips < 0.0)) {
        __builtin_trap();
    }
    return 0;
}
