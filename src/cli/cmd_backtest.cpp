#include "cli/backtest_output.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "pricedata/download/auto_fetch.h"
#include "pricedata/price_state.h"
#include "run/backtest_run.h"
#include "run/memory_client.h"
#include "run/message_file.h"
#include "run/module_services.h"
#include "settings/config.h"

#include <algorithm>
#include <fstream>
#include <iostream>
#include <map>
#include <unistd.h>

namespace orvex::cli {

namespace {

constexpr const char* USAGE =
    "Usage: orvex-cli backtest --messages FILE --prices PATH [--from YYYY-MM-DD]\n"
    "                          [--to YYYY-MM-DD] [--tp N] [--group-name NAME] [--report "
    "FILE.xlsx]\n"
    "                          [--download [--service-url URL]] [--monthly] [--json FILE]\n"
    "\n"
    "Backtests the gold signals of a chat on price data, without Telegram, and prints the lines\n"
    "the terminal panel would show. FILE holds the messages: JSON lines ({\"id\": 1, \"date\":\n"
    "\"2024-03-05T08:14:00Z\" or unix seconds, \"text\": \"...\"}) or a Telegram Desktop chat\n"
    "export (result.json). PATH is a price file or a folder of price files.\n"
    "\n"
    "  --from, --to    the period, UTC days, both inclusive (default: from the first message on)\n"
    "  --tp N          the take-profit level at which trades close, 1 to 10 (default 10)\n"
    "  --group-name    the name in the report's file name (default: the export's chat name)\n"
    "  --report        where the workbook goes (default: orvex_backtests/ in the program folder)\n"
    "  --download      first download the period's 1-minute candles into the folder PATH\n"
    "  --service-url   the chart-data service to download from (scheme, host and port)\n"
    "  --monthly       after the summary, print the results per month of closing (UTC)\n"
    "  --json FILE     write the trades, statistics and monthly rows to FILE as one JSON\n"
    "                  document (an infinite or missing value is null)\n";

// Prints terminal lines, coloured by tag when stdout is a terminal.
class StdoutListener : public run::RunListener {
public:
    StdoutListener() : colour_(::isatty(STDOUT_FILENO) == 1) {}

    void log(const std::string& text, const std::string& tag) override {
        static const std::map<std::string, const char*> COLOURS = {
            {"win", "\033[32m"},  {"loss", "\033[31m"}, {"header", "\033[1;33m"},
            {"dim", "\033[90m"},  {"info", "\033[36m"}, {"warn", "\033[33m"},
            {"ambi", "\033[35m"},
        };
        const auto colour = COLOURS.find(tag);
        if (colour_ && colour != COLOURS.end()) {
            std::cout << colour->second << text << "\033[0m\n";
        } else {
            std::cout << text << "\n";
        }
    }
    void log_batch(const std::vector<run::LogLine>& lines) override {
        for (const auto& l : lines) {
            log(l.text, l.tag);
        }
    }
    std::string ask(const std::string&, const std::string&, bool) override { return ""; }
    void running_changed(bool) override {}

private:
    bool colour_;
};

} // namespace

int cmd_backtest(const std::vector<std::string>& argv, const settings::Paths& paths) {
    const Args args(argv,
                    {"--messages", "--prices", "--from", "--to", "--tp", "--group-name", "--report",
                     "--service-url", "--json"},
                    {"--download", "--monthly"});
    if (args.help()) {
        std::cout << USAGE;
        return 0;
    }
    args.expect_positionals(0, 0);
    const auto messages_file = args.value("--messages");
    const auto prices = args.value("--prices");
    if (!messages_file || !prices) {
        throw UsageError("--messages and --prices are required");
    }
    if (args.value("--service-url") && !args.flag("--download")) {
        throw UsageError("--service-url needs --download");
    }
    const std::string tp = args.value("--tp").value_or("10");
    if (std::find(settings::TP_TARGET_OPTIONS.begin(), settings::TP_TARGET_OPTIONS.end(), tp) ==
        settings::TP_TARGET_OPTIONS.end()) {
        throw UsageError("--tp expects a level from 1 to 10, got \"" + tp + "\"");
    }
    run::RunInputs in;
    in.settings.date_from = args.date("--from");
    in.settings.date_to = args.date("--to");
    in.settings.tp_target = std::stoi(tp);
    in.paths = paths;
    if (const auto report = args.value("--report")) {
        in.report_file = std::filesystem::absolute(*report);
        std::filesystem::create_directories(in.report_file->parent_path());
    } else {
        std::filesystem::create_directories(paths.reports);
    }

    run::MessageFile chat = run::read_message_file(*messages_file);
    const std::string title =
        args.value("--group-name")
            .value_or(chat.chat_name.value_or(std::filesystem::path(*messages_file).stem()));
    run::SessionHub hub([&](const run::ClientSettings&) {
        return std::make_unique<run::MemoryClient>(title, std::move(chat.messages));
    });
    const std::filesystem::path price_path = *prices;
    run::PriceFetcher fetch = [price_path](auto, auto, const auto&) { return price_path; };
    if (args.flag("--download")) {
        pricedata::DownloadOptions options;
        if (const auto url = args.value("--service-url")) {
            options.service_url = *url;
        }
        fetch = [price_path, options](auto from, auto to, const auto&) {
            return pricedata::_auto_fetch_csv(from, to, price_path, options);
        };
    }
    pricedata::PriceState price_state;
    KeepingServices services(std::move(fetch), price_state);
    StdoutListener ui;
    // Nothing stops a run of the command line but the end of the process.
    run::RunContext ctx{hub, services, ui, std::stop_token()};
    const run::RunOutcome outcome = run::_run_backtest(ctx, in);
    std::cout.flush();
    if (outcome != run::RunOutcome::Completed) {
        return 1;
    }
    const report::MonthlyTable table = report::monthly_table(services.kept_results());
    if (args.flag("--monthly")) {
        std::cout << monthly_text(table) << std::flush;
    }
    if (const auto json = args.value("--json")) {
        std::ofstream out(*json);
        out << results_json(services.kept_results(), services.kept_stats(), table)
                   .dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace)
            << "\n";
        if (!out) {
            throw std::runtime_error("Could not write " + *json);
        }
    }
    return services.report_failed() ? 1 : 0;
}

} // namespace orvex::cli
