// The settings loader on a settings file of any bytes, and the writer's text of the result.
// Loading never fails: a broken file gives the defaults.
#include "temp_input.h"

#include "app/config/base_dir.h"
#include "app/config/config.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool folder_set = [] {
        orvex::app::set_base_dir(orvex::fuzz::process_folder());
        return true;
    }();
    (void)folder_set;
    orvex::fuzz::write_input(std::string(orvex::app::CONFIG_FILE), data, size);
    const orvex::app::Config cfg = orvex::app::load_config();
    try {
        (void)cfg.dump(2);
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 cannot be written; the writer then keeps the old file.
    }
    return 0;
}
