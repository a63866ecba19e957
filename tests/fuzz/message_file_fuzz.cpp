// The message-file readers (JSON lines, Telegram Desktop's JSON and HTML exports, a whole-account
// export's chat list) on a file of any bytes. A file they cannot read must fail with their own
// error and a user-facing text, never with another one.
#include "temp_input.h"

#include "run/message_file.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = orvex::fuzz::write_input("messages.json", data, size);
    try {
        (void)orvex::run::read_message_file(path);
    } catch (const orvex::run::MessageFileError&) {
    }
    try {
        (void)orvex::run::list_export_chats(path);
    } catch (const orvex::run::MessageFileError&) {
    }
    // A chat choice and a zone take the other roads of a whole-account and an old export.
    static const orvex::run::ReadOptions chosen{
        "Gold Room", orvex::settings::ExportZone::parse("Europe/Berlin")};
    try {
        (void)orvex::run::read_message_file(path, chosen);
    } catch (const orvex::run::MessageFileError&) {
    }
    return 0;
}
