// The settings loader on a settings file of any bytes, and the writer's text of the result.
// Loading never fails: a broken file gives the defaults.
#include "temp_input.h"

#include "settings/config.h"
#include "settings/program_folder.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const orvex::settings::Paths paths =
        orvex::settings::Paths::in(orvex::fuzz::process_folder());
    orvex::fuzz::write_input(paths.settings_file.filename().string(), data, size);
    const orvex::settings::Config cfg = orvex::settings::load_config(paths);
    try {
        (void)cfg.dump(2);
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 cannot be written; the writer then keeps the old file.
    }
    return 0;
}
