/*
 * Backtests several message files on the same prices and has them compared in one run. The options
 * fill a single set of run settings that holds for each file, the services and the price state are
 * created once, and compare_channels() does the work from there. What differs from a single
 * backtest is the input, which is a list of files, and the ending, which knows just success or
 * status 1.
 */
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/run_options.h"
#include "cli/terminal_listener.h"
#include "pricedata/price_state.h"
#include "run/channel_compare.h"

#include <iostream>

namespace orvex::cli {

namespace {

constexpr const char* USAGE =
    "Usage: orvex-cli compare --messages FILE [--messages FILE ...] --prices PATH|--download\n"
    "                         [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--tp N] [--tz ZONE]\n"
    "                         [--download [--service-url URL]] [--report FILE.xlsx]\n"
    "                         [--export-tz ZONE] [--skip-forwarded] [--follow-ups]\n"
    "                         [the trade options of orvex-cli backtest]\n"
    "                         [--recognition standard|extended] [--pip-size P]\n"
    "\n"
    "Backtests the signals of several chats on the same price data, one after another, and ranks\n"
    "the channels by expectancy. Channels with fewer than 30 decided trades are listed after the\n"
    "others, unranked. Each FILE is read as by 'orvex-cli backtest'; each backtest's workbook "
    "goes\n"
    "to the reports folder (see Folders).\n"
    "\n"
    "  --messages      a chat's messages; repeat it for each channel\n"
    "  --prices        a price file or a folder of price files\n"
    "  --from, --to    the period, UTC days, both inclusive (default: from the first message on)\n"
    "  --tp N          the take-profit level at which trades close, 1 to 10 (default 10)\n"
    "  --tz ZONE       the price files' clock: hours ahead of UTC (+2, -5, 5.5) or an IANA\n"
    "                  zone (Europe/Athens) whose daylight saving the times follow (default 0)\n"
    "  --download      first download the period's 1-minute candles into the folder PATH\n"
    "                  (default: the price cache)\n"
    "  --service-url   the chart-data service to download from (scheme, host and port)\n"
    "  --report        write the comparison workbook: the ranking, its charts and each\n"
    "                  channel's trades\n"
    "  --recognition, --pip-size  how signals are read, as for 'orvex-cli backtest'\n"
    "  --export-tz, --skip-forwarded, --follow-ups  as for 'orvex-cli backtest'\n";

} // namespace

int cmd_compare(const std::vector<std::string>& argv, const settings::Paths& paths) {
    // --chat, --group-name, --monthly and --json belong to 'orvex-cli backtest' and are unknown
    // here, as is --group.
    const Args args(
        argv,
        with({"--messages", "--prices", "--from", "--to", "--tp", "--report", "--service-url",
              "--tz", "--spread", "--commission", "--be-after", "--be-offset", "--partials",
              "--risk-pct", "--balance", "--recognition", "--pip-size", "--export-tz"},
             style_value_options()),
        with({"--download", "--trail", "--skip-forwarded", "--follow-ups"}, style_flags()));
    if (args.help()) {
        std::cout << USAGE << style_usage(true) << folders_help(paths);
        return 0;
    }
    const TerminalStyle style = terminal_style(args);
    args.expect_positionals(0, 0);
    const auto prices = args.value("--prices");
    run::CompareInputs in;
    // values() keeps repeats in the order given, where value() would return just the last:
    // "--messages a.json --messages b.json" gives two files.
    for (const std::string& file : args.values("--messages")) {
        in.files.emplace_back(file);
    }
    // A single file is accepted; only an empty list is refused.
    if (in.files.empty()) {
        throw UsageError("--messages is required");
    }
    // Either one will do: --download without a path uses the price cache as the folder, which is
    // why --prices is not needed then.
    if (!prices && !args.flag("--download")) {
        throw UsageError("--prices PATH or --download is required");
    }
    in.run = run_inputs(args, paths);
    const run::PriceDownload download = price_source(args, prices, in.run.settings.sources);
    in.workbook = report_file(args);
    // Created even when --report names a file, because that covers the comparison workbook alone;
    // the workbooks of the single backtests go to this folder.
    std::filesystem::create_directories(paths.reports);

    // One state for the whole comparison, passed to the services that the channels share. It is
    // declared first, so it outlives them.
    pricedata::PriceState price_state;
    const auto services = run::production_services(paths, in.run.settings, price_state, download);
    const Interrupt interrupt;
    TerminalListener ui(Prompts::TerminalOnly, style, interrupt.fd());
    const run::Comparison comparison = run::compare_channels(*services, ui, interrupt.token(), in);
    std::cout.flush();
    // Partial also ends in 1 here, unlike the 3 that 'orvex-cli backtest' returns, so a 0 means
    // that the outcome was Completed.
    if (comparison.outcome != run::RunOutcome::Completed) {
        if (comparison.outcome == run::RunOutcome::Failed) {
            ui.show_held();
        }
        return 1;
    }
    return 0;
}

} // namespace orvex::cli
