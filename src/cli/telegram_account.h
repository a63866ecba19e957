#pragma once

#include "cli/terminal_listener.h"
#include "run/connection_wait.h"
#include "run/telegram_client.h"
#include "settings/program_folder.h"
#include "settings/run_settings.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex::cli {

// The Telegram side of the command line's settings: the API ID and hash of the settings file,
// each replaced by ORVEX_API_ID or ORVEX_API_HASH when that is set, and the window's session
// store. Creates the work folders; throws std::runtime_error saying where to set credentials
// that are missing or malformed.
settings::RunSettings telegram_settings(const settings::Paths& paths);

// What a Telegram command works with: the client's settings and the terminal's style.
struct TelegramCommand {
    run::ClientSettings client;
    TerminalStyle style;
};

// The start of a Telegram command, whose only option is --color: prints
// help and returns nothing when asked for it. Throws UsageError for any other argument.
std::optional<TelegramCommand> telegram_command(const std::vector<std::string>& argv,
                                                const char* help, const settings::Paths& paths);

// A command in a script must end: three minutes without Telegram's link fail it.
inline constexpr run::ConnectionWaits CLI_CONNECTION_WAITS{.give_up = std::chrono::minutes(3)};

} // namespace orvex::cli
