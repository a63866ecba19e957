/*
 * Prints the signed-in account's groups and channels by passing the client settings from
 * telegram_command to the listing, which works through a session hub.
 */
#include "cli/commands.h"
#include "cli/telegram_account.h"
#include "cli/terminal_listener.h"
#include "run/group_listing.h"
#include "run/tdlib_client.h"

namespace orvex::cli {

namespace {

constexpr const char* HELP =
    "Usage: orvex-cli groups\n\n"
    "Lists the groups and channels of the signed-in Telegram account with the\n"
    "IDs that 'orvex-cli backtest --group ID' takes. Signs in first when needed\n"
    "and stdin is a terminal; see 'orvex-cli login'.\n";

} // namespace

int cmd_groups(const std::vector<std::string>& argv, const settings::Paths& paths) {
    const auto client = telegram_command(argv, HELP, paths);
    if (!client) {
        return 0;
    }
    // TerminalOnly makes a sign-in question fail when stdin is no terminal, so a scheduled run
    // ends with an error.
    TerminalListener ui(Prompts::TerminalOnly);
    run::SessionHub hub(run::make_tdlib_client);
    run::_async_list_groups(hub, *client, ui, std::stop_token());
    return 0;
}

} // namespace orvex::cli
