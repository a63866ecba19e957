/*
 * Signs in by opening a leased session from a hub, with a terminal listener on stdin to answer
 * what the sign-in asks. The listener and the call scope are both tied to one interrupt object, so
 * Ctrl-C reaches a wait at a prompt as well as a wait on the client.
 */
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/telegram_account.h"
#include "cli/terminal_listener.h"
#include "run/run_lines.h"
#include "run/session_hub.h"
#include "run/tdlib_client.h"

namespace orvex::cli {

namespace {

constexpr const char* HELP =
    "Usage: orvex-cli login\n\n"
    "Signs in to Telegram: asks for the phone number, the login code (or the\n"
    "email address and the code sent there, when Telegram asks for them) and,\n"
    "when the account has one, the cloud password (typed without echo). The session\n"
    "is the window's, so either can sign in for the other. The API ID and hash\n"
    "come from orvex_config.json in the data folder (see Folders), or from ORVEX_API_ID\n"
    "and ORVEX_API_HASH when set.\n";

} // namespace

int cmd_login(const std::vector<std::string>& argv, const settings::Paths& paths) {
    const auto command = telegram_command(argv, HELP, paths);
    if (!command) {
        return 0;
    }
    const Interrupt interrupt;
    // Built after interrupt, whose descriptor it takes, and so destroyed before that descriptor is
    // closed.
    TerminalListener ui(Prompts::Stdin, command->style, interrupt.fd());
    if (const auto moved = run::lines::session_moved(command->client)) {
        ui.log_line(*moved);
    }
    run::SessionHub hub(run::make_tdlib_client, CLI_CONNECTION_WAITS);
    const auto lease = hub.acquire(command->client);
    const run::CallScope scope = run::shown_waits(interrupt.token(), ui);
    lease->open(ui);
    // No prompt during open means the stored session was enough.
    if (!ui.prompted()) {
        ui.log("Already signed in to Telegram.", run::Tag::Win);
    }
    lease->release();
    return 0;
}

} // namespace orvex::cli
