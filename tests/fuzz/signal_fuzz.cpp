// The signal parser on any message text, in both recognition modes.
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
    return 0;
}
