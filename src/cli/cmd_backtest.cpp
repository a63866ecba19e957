/*
 * Runs one backtest from the command line and turns its outcome into an exit status. Options are
 * parsed and checked for contradictions first, then the settings are filled, and the messages come
 * either from Telegram or from a file that is read here and served through an in-memory client, so
 * that both ways go through the same session hub and run. The run's report then feeds the monthly
 * table, the JSON file and the status. Settings must be complete before the services are built
 * from them, because account and export details are added late.
 */
#include "base/replacement_file.h"
#include "cli/backtest_output.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/run_options.h"
#include "cli/telegram_account.h"
#include "cli/terminal_listener.h"
#include "pricedata/price_state.h"
#include "run/backtest_run.h"
#include "run/chat_export_run.h"
#include "run/production_services.h"
#include "run/tdlib_client.h"
#include "settings/config.h"

#include <algorithm>
#include <iostream>
#include <optional>

namespace orvex::cli {

namespace {

// The part the help prints first; style_usage() and folders_help() follow it, and "see Folders" in
// this text points at what folders_help() adds.
constexpr const char* USAGE =
    "Usage: orvex-cli backtest --messages FILE --prices PATH [--from YYYY-MM-DD]\n"
    "                          [--to YYYY-MM-DD] [--tp N] [--tz ZONE] [--group-name NAME]\n"
    "                          [--report FILE.xlsx]\n"
    "                          [--chat NAME|ID] [--export-tz ZONE] [--skip-forwarded]\n"
    "                          [--follow-ups]\n"
    "                          [--download [--service-url URL]] [--monthly] [--json FILE]\n"
    "                          [--spread PTS] [--commission PTS] [--be-after N] [--be-offset PTS]\n"
    "                          [--partials 50,30,20] [--trail] [--risk-pct P --balance AMOUNT]\n"
    "                          [--recognition standard|extended] [--pip-size P]\n"
    "       orvex-cli backtest --group ID [--prices PATH] [--from YYYY-MM-DD] [...]\n"
    "\n"
    "Backtests the gold signals of a chat on price data and prints the lines the terminal panel\n"
    "would show. FILE holds the messages, read without Telegram: JSON lines ({\"id\": 1, "
    "\"date\":\n"
    "\"2024-03-05T08:14:00Z\" or unix seconds, \"text\": \"...\"}) or a Telegram Desktop export\n"
    "of a chat or of the whole account: result.json, messages.html (with its messages2.html, ...)\n"
    "or the export's folder. PATH is a price file or a folder of price files.\n"
    "\n"
    "  --group ID      read the group's messages from Telegram instead (the ID as 'orvex-cli\n"
    "                  groups' prints it); without --prices the candles are downloaded into\n"
    "                  the price cache (see Folders). Signs in first when needed and\n"
    "                  stdin is a terminal; see 'orvex-cli login'\n"
    "  --from, --to    the period, UTC days, both inclusive (default: from the first message on)\n"
    "  --tp N          the take-profit level at which trades close, 1 to 10 (default 10)\n"
    "  --tz ZONE       the price files' clock: hours ahead of UTC (+2, -5, 5.5) or an IANA\n"
    "                  zone (Europe/Athens) whose daylight saving the times follow (default 0)\n"
    "  --group-name    the name in the report's file name (default: the export's chat name)\n"
    "  --chat          the chat of a whole-account export, by name or id (needed when several\n"
    "                  of its chats hold messages)\n"
    "  --export-tz     the zone of the machine that made the export, in hours from UTC (-5, +5.5)\n"
    "                  or by name (Europe/Berlin), for exports older than Telegram Desktop 3.7.6\n"
    "                  and for the summer hours of HTML exports\n"
    "  --skip-forwarded  leave out the signals of posts forwarded from other chats\n"
    "  --follow-ups    follow the instructions in replies to a signal: a stop moved (\"SL to\n"
    "                  entry\", \"new SL 2345\"), a close or a partial close (\"close half\"),\n"
    "                  a cancel; each acts at the open of the candle a minute after the reply\n"
    "  --report        the workbook's file, ending in .xlsx (default: in the reports folder)\n"
    "  --download      first download the period's 1-minute candles into the folder PATH\n"
    "  --service-url   the chart-data service to download from (scheme, host and port)\n"
    "  --monthly       after the summary, print the results per month of closing (UTC)\n"
    "  --json FILE     write the trades, statistics, monthly rows and the verdict on every\n"
    "                  message to FILE as one JSON document (an infinite or missing value is\n"
    "                  null)\n"
    "\n"
    "Trade management (all off by default):\n"
    "  --spread, --commission  points deducted from every closed trade\n"
    "  --be-after N    once TP N (1 to 10) is reached, the stop moves to the entry\n"
    "  --be-offset PTS ... plus this many points in the trade's favour (also for --trail)\n"
    "  --partials      percentages of the position closed at TP1, TP2, ... (summing to 100)\n"
    "  --trail         each level reached moves the stop to the level before it\n"
    "  --risk-pct P    with --balance: every trade risks P % of the starting balance\n"
    "\n"
    "Signal recognition:\n"
    "  --recognition   standard (the default: the signal cascade) or extended (also the\n"
    "                  styles the cascade misses: arrows, several targets on a line, stops in\n"
    "                  pips, ...); in standard recognition the summary says what extended would\n"
    "                  read\n"
    "  --pip-size P    price units per pip in extended recognition (default 1.0; many gold\n"
    "                  channels mean 0.1)\n"
    "\n"
    "Exit status 3: Telegram's flood limit asked for a longer wait than is waited out, so the\n"
    "results (and the workbook, named ..._partial.xlsx) cover only the messages read until then.\n";

// How to name a chat that holds messages: by its name when no other chat shares it, else by its
// id; nothing when none holds any.
std::string chat_choice_hint(const std::vector<run::ExportChat>& chats) {
    // The first chat with messages serves as the example, so a chat that would give nothing to
    // test is not suggested.
    const auto first = std::find_if(chats.begin(), chats.end(),
                                    [](const run::ExportChat& c) { return c.messages > 0; });
    if (first == chats.end()) {
        return "";
    }
    // The count includes the chat itself, so more than 1 means that another chat has the same
    // name; chats without messages count too. Two chats called "Gold" therefore give the id, a
    // single one gives "Gold" in quotes.
    const bool shared = std::count_if(chats.begin(), chats.end(), [&](const run::ExportChat& c) {
                            return c.name == first->name;
                        }) > 1;
    const std::string choice =
        shared || first->name.empty() ? std::to_string(first->id) : "\"" + first->name + "\"";
    return "Choose the chat with --chat, e.g. orvex-cli backtest --messages ... --chat " + choice +
           "\n";
}

// The run's report, kept until the process ends: its many small records then go with the
// process at once instead of being freed one by one. Never destroyed; every file the command
// writes is written and closed before the command returns.
const run::RunReport& kept_to_the_end(run::RunReport report) {
    static auto* const kept = new std::optional<run::RunReport>();
    // The command calls this once; a second call would destroy the report held so far, and a
    // reference returned earlier would no longer show its own report.
    return kept->emplace(std::move(report));
}

} // namespace

int cmd_backtest(const std::vector<std::string>& argv, const settings::Paths& paths) {
    // An option missing from these two sets makes Args throw "unknown option", so a new option has
    // to be entered here as well as in the usage text. Names in the first set take a value, those
    // in the second do not.
    const Args args(
        argv,
        with({"--messages", "--group",      "--prices",     "--from",        "--to",
              "--tp",       "--group-name", "--report",     "--service-url", "--tz",
              "--json",     "--spread",     "--commission", "--be-after",    "--be-offset",
              "--partials", "--risk-pct",   "--balance",    "--recognition", "--pip-size",
              "--chat",     "--export-tz"},
             style_value_options()),
        with({"--download", "--monthly", "--trail", "--skip-forwarded", "--follow-ups"},
             style_flags()));
    // Asked before the checks below, so --help works without --messages or --group.
    if (args.help()) {
        std::cout << USAGE << style_usage(true) << folders_help(paths);
        return 0;
    }
    const TerminalStyle style = terminal_style(args);
    args.expect_positionals(0, 0);
    const auto messages_file = args.value("--messages");
    const auto group = args.value("--group");
    const auto prices = args.value("--prices");
    if (messages_file && group) {
        throw UsageError("--messages and --group cannot be used together");
    }
    if (!messages_file && !group) {
        throw UsageError("--messages FILE or --group ID is required");
    }
    // A group run may leave --prices out; a run from a file may not, not even with --download.
    if (messages_file && !prices) {
        throw UsageError("--messages needs --prices");
    }
    if (group && args.value("--group-name")) {
        throw UsageError("--group-name goes with --messages: a group's name comes from Telegram");
    }
    if (group && args.value("--chat")) {
        throw UsageError("--chat goes with --messages: it chooses a chat of an export");
    }
    run::RunInputs in = run_inputs(args, paths);
    const run::PriceDownload download = price_source(args, prices, in.settings.sources);
    in.report_file = report_file(args);
    // Without --report the workbook goes to the reports folder, which may not exist yet on a first
    // run.
    if (!in.report_file) {
        std::filesystem::create_directories(paths.reports);
    }

    // Holds for --group; the export branch below swaps in a client that serves the messages
    // already read.
    run::ClientFactory client = run::make_tdlib_client;
    pricedata::PriceState price_state;
    if (!group && in.settings.sources.prices == settings::PriceSource::Folder) {
        // The run's load, made while the messages are read when its start is known already.
        if (const auto start = in.settings.date_from ? in.settings.date_from
                                                     : run::first_line_day(*messages_file)) {
            // start is --from when given, else the day first_line_day() finds in the messages
            // file; when that finds none, nothing is prefetched.
            price_state.prefetch(in.settings.sources.price_folder, start, in.settings.date_to,
                                 settings::price_zone(in.settings));
        }
    }
    if (group) {
        const auto group_id = settings::parse_group_id(*group);
        if (!group_id) {
            throw UsageError("--group expects a number, got \"" + *group + "\"");
        }
        // Only the account's fields are copied, so the period, prices and trade settings already
        // taken from the options stay as they are.
        const settings::RunSettings account = telegram_settings(paths);
        in.settings.api_id = account.api_id;
        in.settings.api_hash = account.api_hash;
        in.settings.session_path = account.session_path;
        in.settings.session_moved_from = account.session_moved_from;
        in.settings.group_id = *group_id;
    } else {
        // Set before the export is read, since read_chat_export() gets the choice through the
        // settings. No --chat leaves the name empty.
        in.settings.sources.export_chat = args.value("--chat").value_or("");
        run::ChatExport chat;
        try {
            chat = run::read_chat_export(*messages_file, in.settings);
        } catch (const run::ChatChoiceError& e) {
            // A choice the user has to make counts as bad usage: the reason and a ready example go
            // to stderr, and the status is 2 as for UsageError.
            std::cerr << "orvex-cli backtest: " << e.what() << "\n" << chat_choice_hint(e.chats());
            return 2;
        }
        in.source_notes = std::move(chat.notes);
        const std::string title = args.value("--group-name").value_or(chat.title);
        // The message count must be taken here, because the messages are moved out of chat just
        // below; afterwards size() would no longer tell how many were read.
        in.chat_export = run::ExportSource{
            std::filesystem::path(*messages_file).filename().string(), title, chat.messages.size()};
        client = run::memory_client_factory(title, std::move(chat.messages));
    }
    // The hub takes the factory over, so client must have its final value by now and is not used
    // again.
    run::SessionHub hub(std::move(client), CLI_CONNECTION_WAITS);
    const auto services = run::production_services(paths, in.settings, price_state, download);
    // One Interrupt serves both sides: the listener gets its descriptor, the run its token. It is
    // declared first so that it outlives them.
    const Interrupt interrupt;
    TerminalListener ui(Prompts::TerminalOnly, style, interrupt.fd());
    run::RunContext ctx{hub, *services, ui, interrupt.token()};
    const run::RunReport& backtest = kept_to_the_end(run::_run_backtest(ctx, in));
    std::cout.flush();
    // Outcomes without a summary end here with status 1, before the table and the JSON file.
    // Failed alone also shows what the listener held back; any other such outcome ends without it.
    if (!run::summarised(backtest.outcome)) {
        if (backtest.outcome == run::RunOutcome::Failed) {
            ui.show_held();
        }
        return 1;
    }
    // Made without looking at the options, since both --monthly and --json use it.
    const report::MonthlyTable table = report::monthly_table(backtest.report.results);
    if (args.flag("--monthly")) {
        std::cout << monthly_text(table) << std::flush;
    }
    if (const auto json = args.value("--json")) {
        // Replaced whole or not at all: a full disk keeps the earlier output.
        using std::filesystem::perms;
        // The replace handler makes dump() put U+FFFD for bytes that are not valid UTF-8 instead
        // of throwing, so odd message text cannot stop the export.
        const std::error_code error = base::replace_file(
            *json,
            results_json(backtest, table)
                    .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) +
                "\n",
            perms::owner_read | perms::owner_write | perms::group_read | perms::group_write |
                perms::others_read | perms::others_write);
        if (error) {
            throw std::runtime_error("Could not write " + *json + ": " + error.message());
        }
    }
    // A report that was due and not written as the workbook fails the command.
    if (backtest.saved && backtest.saved->status != report::SaveStatus::Saved) {
        // The monthly table and the JSON file are already out at this point, and this 1 comes
        // before the 3 of a partial run.
        ui.show_held();
        return 1;
    }
    // A partial run thus gives 3 when the workbook was saved or none was due, a complete one 0.
    return backtest.outcome == run::RunOutcome::Partial ? 3 : 0;
}

} // namespace orvex::cli
