// The message-file reader (JSON lines or a chat export) on a file of any bytes. A file it
// cannot read must fail with its own error and a user-facing text, never with another one.
#include "temp_input.h"

#include "run/message_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        (void)orvex::run::read_message_file(orvex::fuzz::write_input("messages.json", data, size));
    } catch (const orvex::run::MessageFileError&) {
    }
    return 0;
}
