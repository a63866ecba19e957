/*
 * Lists the account's groups in one pass: telegram_command() handles the arguments, a session hub
 * is opened on the real Telegram client, and the listing reports through the terminal listener.
 */
#include "cli/commands.h"
#include "cli/interrupt.h"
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
    // An empty result means that there is nothing left to do, which counts as success.
    const auto command = telegram_command(argv, HELP, paths);
    if (!command) {
        return 0;
    }
    const Interrupt interrupt;
    TerminalListener ui(Prompts::TerminalOnly, command->style, interrupt.fd());
    run::SessionHub hub(run::make_tdlib_client, CLI_CONNECTION_WAITS);
    run::_async_list_groups(hub, command->client, ui, interrupt.token());
    return 0;
}

} // namespace orvex::cli
