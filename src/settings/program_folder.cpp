/*
 * Decides where the program keeps its settings, sessions, reports and price cache, and where it
 * finds the Telegram library. application_paths gathers the facts of the running process
 * (executable folder, write access, environment) and hands them to locate_paths, which takes the
 * environment as a function and creates nothing. Paths::in lays out the default names under one
 * folder; locate_paths then replaces the entries that live elsewhere.
 */
#include "settings/program_folder.h"

#include <cstdlib>
#include <fstream>
#include <pwd.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace orvex::settings {

namespace {

namespace fs = std::filesystem;

constexpr const char* TDJSON = "libtdjson.so";

// The XDG rules ignore a relative path in these variables.
std::optional<fs::path> absolute_variable(const Environment& env, const std::string& name) {
    const auto value = env(name);
    if (!value || !fs::path(*value).is_absolute()) {
        return std::nullopt;
    }
    return fs::path(*value);
}

// The documents folder as user-dirs.dirs names it: XDG_DOCUMENTS_DIR="$HOME/…" or an absolute
// path, in double quotes; "$HOME" alone means the home folder itself.
std::optional<fs::path> user_dirs_documents(const fs::path& config_home, const fs::path& home) {
    std::ifstream in(config_home / "user-dirs.dirs");
    const std::string key = "XDG_DOCUMENTS_DIR=\"";
    std::optional<fs::path> found;
    for (std::string line; std::getline(in, line);) {
        // A line that is just the key ends with its own opening quote; without the size test the
        // length computed below would wrap around.
        if (!line.starts_with(key) || !line.ends_with('"') || line.size() == key.size()) {
            continue;
        }
        const std::string value = line.substr(key.size(), line.size() - key.size() - 1);
        if (value == "$HOME" || value.starts_with("$HOME/")) {
            // "$HOME/" has six characters, so "$HOME/Docs" leaves "Docs"; the minimum keeps substr
            // within the five of a bare "$HOME". A later matching line replaces an earlier one.
            found = home / value.substr(std::min<std::size_t>(value.size(), 6));
        } else if (fs::path(value).is_absolute()) {
            found = value;
        }
    }
    return found;
}

std::optional<std::string> process_variable(const std::string& name) {
    // A variable set to an empty text counts as unset.
    if (const char* value = std::getenv(name.c_str()); value != nullptr && *value != '\0') {
        return value;
    }
    if (name != "HOME") {
        return std::nullopt;
    }
    // A service started without HOME still has a home folder in the user database.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* result = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) != 0 ||
        result == nullptr || result->pw_dir == nullptr) {
        return std::nullopt;
    }
    // pw_dir points into buffer, so it is copied into the returned string before the buffer goes.
    return result->pw_dir;
}

} // namespace

std::filesystem::path program_folder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        return std::filesystem::current_path();
    }
    return exe.parent_path();
}

Paths Paths::in(const std::filesystem::path& folder) {
    // Made absolute once, so that a later change of the working directory does not move the files.
    const std::filesystem::path base = std::filesystem::absolute(folder);
    return Paths{
        base,          base / "orvex_config.json", base / "sessions", base / "orvex_backtests",
        base / TDJSON, base / "price_data_cache"};
}

bool installed_copy(const fs::path& program) {
    const fs::path folder = fs::absolute(program);
    std::error_code ec;
    // For /usr/bin the second place is /usr/lib/orvex. With the error code, a folder that cannot
    // be examined counts as lacking the library instead of throwing.
    return !fs::exists(folder / TDJSON, ec) &&
           fs::exists((folder / ".." / "lib" / "orvex").lexically_normal() / TDJSON, ec);
}

Paths locate_paths(const fs::path& program, bool program_writable, const Environment& env) {
    const fs::path folder = fs::absolute(program);
    std::error_code ec;
    const fs::path library_folder = (folder / ".." / "lib" / "orvex").lexically_normal();
    const fs::path tdjson =
        fs::exists(folder / TDJSON, ec) ? folder / TDJSON : library_folder / TDJSON;
    // An installed program keeps nothing beside itself, even when its folder is writable (root).
    const bool installed = installed_copy(folder);
    const auto home = absolute_variable(env, "HOME");
    const auto data_home = absolute_variable(env, "XDG_DATA_HOME");
    // With neither variable there is no user folder to go to, so even a read-only program folder
    // is taken. Past this test, home is set whenever data_home is not, which the dereference below
    // relies on.
    if ((program_writable && !installed) || (!home && !data_home)) {
        Paths paths = Paths::in(folder);
        // Paths::in assumes the library beside the other files; the place found above replaces
        // that.
        paths.tdjson = tdjson;
        return paths;
    }
    Paths paths = Paths::in(data_home ? *data_home / "orvex" : *home / ".local/share/orvex");
    paths.tdjson = tdjson;
    auto documents = absolute_variable(env, "XDG_DOCUMENTS_DIR");
    if (!documents && home) {
        const auto config_home = absolute_variable(env, "XDG_CONFIG_HOME");
        documents = user_dirs_documents(config_home ? *config_home : *home / ".config", *home);
    }
    if (!documents && home) {
        documents = *home / "Documents";
    }
    // With only XDG_DATA_HOME set there may be no documents folder; the reports then stay in
    // orvex_backtests under the data folder.
    if (documents) {
        paths.reports = *documents / "ORVEX";
    }
    return paths;
}

Paths application_paths() {
    const fs::path program = program_folder();
    const bool writable = ::access(program.c_str(), W_OK) == 0;
    Paths paths = locate_paths(program, writable, process_variable);
    if (paths.program != fs::absolute(program)) {
        // The settings file holds the API hash; the folder is the user's alone, as XDG asks.
        std::error_code ec;
        // True only when the folder was newly made, so the permissions of an existing one are left
        // as they are.
        if (fs::create_directories(paths.program, ec)) {
            fs::permissions(paths.program, fs::perms::owner_all, fs::perm_options::replace, ec);
        }
    }
    return paths;
}

} // namespace orvex::settings
