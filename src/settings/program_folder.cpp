/*
 * Finds the running executable's folder through the Linux /proc link, or takes the working
 * directory when that fails, and derives the application's paths from a folder.
 */
#include "settings/program_folder.h"

#include <system_error>

namespace orvex::settings {

std::filesystem::path program_folder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path();
    }
    return exe.parent_path();
}

Paths Paths::in(const std::filesystem::path& folder) {
    const std::filesystem::path base = std::filesystem::absolute(folder);
    // Filled by position: the order must match the members of Paths.
    return Paths{base,
                 base / "orvex_config.json",
                 base / "sessions",
                 base / "orvex_backtests",
                 base / "libtdjson.so",
                 base / "price_data_cache"};
}

} // namespace orvex::settings
