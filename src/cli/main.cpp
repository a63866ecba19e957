/*
 * Picks a subcommand by its name in a table, runs it with the remaining arguments and turns its
 * result or exception into the exit status. The same table feeds the usage text, so a new row
 * shows up in both. A signal received during the run overrides a returned status and the status of
 * a general failure, but not that of wrong usage.
 */
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/interrupt.h"

#include <cstdio>
#include <cstring>
#include <exception>
#include <iostream>

namespace {

using orvex::cli::Command;

// One row per subcommand, in the order --help lists them.
const Command COMMANDS[] = {
    {"version", "print the version", orvex::cli::cmd_version},
    {"parse", "read trade signals from messages on stdin", orvex::cli::cmd_parse},
    {"download", "download 1-minute gold candles", orvex::cli::cmd_download},
    {"detect", "show the layout detected for a price file", orvex::cli::cmd_detect},
    {"load", "load price files and summarise the candles", orvex::cli::cmd_load},
    {"backtest", "backtest a chat's signals on price data", orvex::cli::cmd_backtest},
    {"compare", "backtest several chats and rank the channels", orvex::cli::cmd_compare},
    {"login", "sign in to Telegram", orvex::cli::cmd_login},
    {"groups", "list the Telegram groups and channels with their IDs", orvex::cli::cmd_groups},
};

void print_usage(std::ostream& out) {
    out << "Usage: orvex-cli COMMAND [OPTIONS]\n\n"
           "ORVEX backtests gold trade signals from Telegram groups on 1-minute XAU/USD "
           "candles.\n\nCommands:\n";
    for (const auto& c : COMMANDS) {
        // Pads names to a column of 12: "parse" gets 7 spaces. A name longer than 12 characters
        // would wrap the unsigned subtraction round to a huge count.
        out << "  " << c.name << std::string(12 - std::strlen(c.name), ' ') << c.summary << "\n";
    }
    out << "\nRun 'orvex-cli COMMAND --help' for the options of a command.\n\n"
           "Exit status:\n"
           "  0    success\n"
           "  1    failure\n"
           "  2    wrong usage\n"
           "  3    partly done: download chunks could not be fetched while others arrived, or\n"
           "       Telegram's flood limit cut the reading of backtest --group short\n"
           "  130  interrupted by Ctrl-C (SIGINT): the work stopped as the window's Stop button\n"
           "       stops a run (a second Ctrl-C ends it at once)\n"
           "  143  stopped by SIGTERM, in the same way\n";
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        // Usage shown because the command is missing goes to stderr with status 2; usage that was
        // asked for goes to stdout with status 0.
        print_usage(std::cerr);
        return 2;
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        print_usage(std::cout);
        return 0;
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : COMMANDS) {
        if (name != c.name) {
            continue;
        }
        try {
            // A command that stops cleanly after SIGINT may return 0, which becomes 130 here. The
            // paths are looked up inside the try, so a std::exception from that is reported like
            // one from the command.
            return orvex::cli::interrupted_status(
                c.run(args, orvex::settings::application_paths()));
        } catch (const orvex::cli::UsageError& e) {
            std::cerr << "orvex-cli " << name << ": " << e.what() << " (see --help)\n";
            return 2;
        } catch (const std::exception& e) {
            std::cerr << "orvex-cli " << name << ": " << e.what() << "\n";
            // Work cut short by a signal may surface as an exception, so the signal's status
            // replaces 1 here too.
            return orvex::cli::interrupted_status(1);
        }
    }
    std::cerr << "orvex-cli: unknown command \"" << name << "\" (see --help)\n";
    return 2;
}
