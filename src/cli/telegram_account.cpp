/*
 * Prepares what a Telegram command needs before it connects: parsed style options, checked
 * credentials and the work folders. Help is answered before the settings are read, so it works
 * with no credentials set.
 */
#include "cli/telegram_account.h"

#include "cli/cli_common.h"
#include "run/group_listing.h"
#include "settings/config.h"

#include <cstdlib>
#include <iostream>
#include <stdexcept>

namespace orvex::cli {

settings::RunSettings telegram_settings(const settings::Paths& paths) {
    settings::Config cfg = settings::load_config(paths);
    for (const auto& [key, variable] :
         {std::pair{"api_id", "ORVEX_API_ID"}, std::pair{"api_hash", "ORVEX_API_HASH"}}) {
        // A variable that is set and not empty overrides the config file; an empty one leaves the
        // file's value.
        if (const char* value = std::getenv(variable); value != nullptr && *value != '\0') {
            cfg[key] = value;
        }
    }
    const settings::RunSettingsCheck check = settings::read_run_settings(cfg, paths);
    // The group comes from the command line; only the credentials' checks count here.
    for (const std::string& error : check.errors) {
        // Errors are told apart by their wording, so the credential messages of read_run_settings
        // must keep starting with "API".
        if (error.starts_with("API")) {
            throw std::runtime_error(error + " Set api_id and api_hash in " +
                                     paths.settings_file.string() +
                                     ", or ORVEX_API_ID and ORVEX_API_HASH in the environment.");
        }
    }
    // Comes after the credential check, so a refused sign-in creates no folders here.
    if (!settings::create_work_folders(paths)) {
        throw std::runtime_error("Cannot create the session folder " + paths.sessions.string());
    }
    return check.settings;
}

std::optional<TelegramCommand> telegram_command(const std::vector<std::string>& argv,
                                                const char* help, const settings::Paths& paths) {
    const Args args(argv, style_value_options(), {});
    if (args.help()) {
        std::cout << help << style_usage(false) << folders_help(paths);
        return std::nullopt;
    }
    args.expect_positionals(0, 0);
    const TerminalStyle style = terminal_style(args);
    return TelegramCommand{run::client_settings(telegram_settings(paths), paths), style};
}

} // namespace orvex::cli
