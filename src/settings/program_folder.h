#pragma once

#include <filesystem>

namespace orvex::settings {

// The folder of the running executable; every file of the application lives in it. Only the
// front ends ask for it: the layers below are handed a Paths.
std::filesystem::path program_folder();

// The files and folders of the application inside one program folder.
struct Paths {
    std::filesystem::path program;       // the program folder itself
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

} // namespace orvex::settings
