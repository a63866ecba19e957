// The signal parser on any message text.
#include "signal/parse_signal.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto signal =
        orvex::signal::parse_signal(std::string_view(reinterpret_cast<const char*>(data), size));
    if (signal && signal->tp_list.empty()) {
        __builtin_trap(); // a signal always has a take profit
    }
    return 0;
}
