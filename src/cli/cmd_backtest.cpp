#include "app/config/base_dir.h"
#include "app/config/config.h"
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "pricedata/download/auto_fetch.h"
#include "pricedata/price_state.h"
#include "run/backtest_run.h"
#include "run/memory_client.h"
#include "run/message_file.h"
#include "run/module_services.h"

#include <algorithm>
#include <atomic>
#include <iostream>
#include <map>
#include <unistd.h>

namespace orvex::cli {

namespace {

constexpr const char* USAGE =
    "Usage: orvex-cli backtest --messages FILE --prices PATH [--from YYYY-MM-DD]\n"
    "                          [--to YYYY-MM-DD] [--tp N] [--group-name NAME] [--report "
    "FILE.xlsx]\n"
    "                          [--download [--service-url URL]]\n"
    "                          [--spread PTS] [--commission PTS] [--be-after N] [--be-offset PTS]\n"
    "                          [--partials 50,30,20] [--trail] [--risk-pct P --balance AMOUNT]\n"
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
    "\n"
    "Trade management (all off by default):\n"
    "  --spread, --commission  points deducted from every closed trade\n"
    "  --be-after N    once TP N (1 to 10) is reached, the stop moves to the entry\n"
    "  --be-offset PTS ... plus this many points in the trade's favour (also for --trail)\n"
    "  --partials      percentages of the position closed at TP1, TP2, ... (summing to 100)\n"
    "  --trail         each level reached moves the stop to the level before it\n"
    "  --risk-pct P    with --balance: every trade risks P % of the starting balance\n";

// The trade options of the command line; a bad value is a usage error with the check's line.
engine::TradeOptions trade_options(const Args& args) {
    const auto text = [&](const char* name) { return args.value(name).value_or(""); };
    const engine::TradeOptionsReading reading = engine::read_trade_options(
        {text("--spread"), text("--commission"), text("--be-after"), text("--be-offset"),
         text("--partials"), text("--risk-pct"), text("--balance"), args.flag("--trail")});
    if (!reading.errors.empty()) {
        throw UsageError(reading.errors.front());
    }
    return reading.options;
}

// Prints terminal lines, coloured by tag when stdout is a terminal.
class StdoutListener : public run::RunListener {
public:
    StdoutListener() : colour_(::isatty(STDOUT_FILENO) == 1) {}

    void log(const std::string& text, const std::string& tag) override {
        static const std::map<std::string, const char*> COLOURS = {
            {"win", "\033[32m"},  {"loss", "\033[31m"}, {"header", "\033[1;33m"},
            {"dim", "\033[90m"},  {"info", "\033[36m"}, {"warn", "\033[33m"},
            {"ambi", "\033[35m"}, {"be", "\033[34m"},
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
    void finished() override { std::cout.flush(); }

private:
    bool colour_;
};

} // namespace

int cmd_backtest(const std::vector<std::string>& argv) {
    const Args args(argv,
                    {"--messages", "--prices", "--from", "--to", "--tp", "--group-name", "--report",
                     "--service-url", "--spread", "--commission", "--be-after", "--be-offset",
                     "--partials", "--risk-pct", "--balance"},
                    {"--download", "--trail"});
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
    if (std::find(app::TP_TARGET_OPTIONS.begin(), app::TP_TARGET_OPTIONS.end(), tp) ==
        app::TP_TARGET_OPTIONS.end()) {
        throw UsageError("--tp expects a level from 1 to 10, got \"" + tp + "\"");
    }
    run::RunInputs in;
    in.date_from = args.date("--from");
    in.date_to = args.date("--to");
    in.tp_target = tp;
    in.trade = trade_options(args);
    in.cfg["api_id"] = "0";
    in.cfg["tz_offset"] = "0";
    if (const auto report = args.value("--report")) {
        in.report_file = std::filesystem::absolute(*report);
    } else {
        std::filesystem::create_directories(app::BASE_DIR() / "orvex_backtests");
    }

    run::MessageFile chat = run::read_message_file(*messages_file);
    const std::string title =
        args.value("--group-name")
            .value_or(chat.chat_name.value_or(std::filesystem::path(*messages_file).stem()));
    run::SessionHub hub([&](const run::ClientSettings&) {
        return std::make_unique<run::MemoryClient>(title, std::move(chat.messages));
    });
    const std::filesystem::path price_path = *prices;
    run::PriceFetcher fetch = [price_path](auto, auto) { return price_path; };
    if (args.flag("--download")) {
        pricedata::DownloadOptions options;
        if (const auto url = args.value("--service-url")) {
            options.service_url = *url;
        }
        fetch = [price_path, options](auto from, auto to) {
            return pricedata::_auto_fetch_csv(from, to, price_path, options);
        };
    }
    pricedata::PriceState price_state;
    run::ModuleServices services(std::move(fetch), price_state);
    StdoutListener ui;
    std::atomic<bool> is_running{true};
    std::atomic<bool> stop_requested{false};
    run::RunContext ctx{hub, services, ui, is_running, stop_requested};
    return run::_run_backtest(ctx, in) == run::RunOutcome::Completed ? 0 : 1;
}

} // namespace orvex::cli
