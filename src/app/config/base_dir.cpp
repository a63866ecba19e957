/*
 * Keeps one process-wide program folder, found through the /proc/self/exe link on first use and
 * replaced by set_base_dir.
 */
#include "app/config/base_dir.h"

#include <mutex>
#include <system_error>

namespace orvex::app {

namespace {

std::filesystem::path _exe_dir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        // Without a readable link the current working directory takes its place.
        return std::filesystem::current_path();
    }
    return exe.parent_path();
}

std::filesystem::path& _base_dir_storage() {
    static std::filesystem::path dir = _exe_dir();
    return dir;
}

} // namespace

const std::filesystem::path& BASE_DIR() { return _base_dir_storage(); }

void set_base_dir(std::filesystem::path dir) {
    _base_dir_storage() = std::filesystem::absolute(dir);
}

} // namespace orvex::app
