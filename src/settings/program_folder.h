#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace orvex::settings {

// The folder of the running executable. Only the front ends ask for it (through
// application_paths): the layers below are handed a Paths.
std::filesystem::path program_folder();

// The files and folders of the application.
struct Paths {
    std::filesystem::path program;       // the folder of the settings, sessions and price cache
    std::filesystem::path settings_file; // orvex_config.json
    std::filesystem::path sessions;      // the Telegram session stores (owner-only)
    std::filesystem::path reports;       // orvex_backtests: the report workbooks
    std::filesystem::path tdjson;        // the Telegram library loaded at run time
    std::filesystem::path price_cache;   // price_data_cache: the downloaded candles

    // The session store of the one Telegram account, inside sessions.
    std::filesystem::path session() const { return sessions / "orvex_session"; }

    // The paths inside folder (made absolute).
    static Paths in(const std::filesystem::path& folder);
};

// Whether the program in the folder program is an installed copy: the Telegram library in
// ../lib/orvex/ and none beside it. Its demo files are then in ../share/orvex/examples/demo/.
bool installed_copy(const std::filesystem::path& program);

// Reads one environment variable; absent when unset.
using Environment = std::function<std::optional<std::string>(const std::string& name)>;

// Where the program in the folder program keeps its files. A folder the user can write (a build,
// an unpacked folder) holds them all, unless the program is installed (the Telegram library in
// ../lib/orvex/ and none beside it). Otherwise the settings, sessions and
// price cache live in $XDG_DATA_HOME/orvex (default ~/.local/share/orvex) and the reports in
// ORVEX inside the documents folder ($XDG_DOCUMENTS_DIR, else the one user-dirs.dirs names, else
// ~/Documents). The Telegram library is the one beside the program, or ../lib/orvex/ when there
// is none there (an installed package's).
Paths locate_paths(const std::filesystem::path& program, bool program_writable,
                   const Environment& env);

// locate_paths for the running program and the process environment; creates the user's data
// folder (owner-only) when the files live there.
Paths application_paths();

} // namespace orvex::settings
