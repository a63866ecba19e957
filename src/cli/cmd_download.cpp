/*
 * Fetches the candles of a period into a cache file and reports what the file then holds. The
 * options are turned into DownloadOptions whose callbacks lead back to the terminal listener, so
 * the download reports retries, waits and progress while it runs. Afterwards the written file is
 * read back for the printed summary, and the number of failed chunks decides the exit status.
 */
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/terminal_listener.h"
#include "pricedata/download/auto_fetch.h"
#include "run/download_lines.h"
#include "run/run_lines.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>

namespace orvex::cli {

namespace {

struct FileSummary {
    std::size_t candles = 0;
    std::string first, last; // times of the first and the last candle
};

// Counts the candle lines of the written cache file and takes the times at its two ends.
FileSummary summarise(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    // The first line is not a candle, so it is dropped uncounted.
    std::getline(in, line);
    FileSummary summary;
    while (std::getline(in, line)) {
        if (line.empty()) {
            continue;
        }
        // The time is the text before the first comma; a line without one is taken whole, since
        // substr() accepts npos as a length.
        const std::string time = line.substr(0, line.find(','));
        // The old count is compared, so just the first candle sets first, while last is
        // overwritten by each. Three candle lines give candles 3, first from line one and last
        // from line three. A file without candles leaves both empty.
        if (summary.candles++ == 0) {
            summary.first = time;
        }
        summary.last = time;
    }
    return summary;
}

} // namespace

int cmd_download(const std::vector<std::string>& args, const settings::Paths& paths) {
    // --retry-wait MS (not in the help) shortens the pause before a retry, for tests.
    Args parsed(
        args,
        with({"--from", "--to", "--out", "--service-url", "--retry-wait"}, style_value_options()),
        with({"--full"}, style_flags()));
    if (parsed.help()) {
        std::cout
            << "Usage: orvex-cli download [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--out DIR]\n"
               "                          [--service-url URL] [--full]\n\n"
               "Downloads 1-minute XAU/USD bid candles for the period (UTC days, both\n"
               "inclusive) into DIR/xauusd_m1.csv and prints the file, the number of candles\n"
               "and their range. Without --from the download starts 30 days before the\n"
               "period's end; without --to it ends now. Candles the file already holds are\n"
               "kept and only the missing stretches and the current day are fetched.\n"
               "Chunks that could not be fetched are named on stderr; the exit status is 3\n"
               "when some chunks failed and others arrived, 1 when none arrived.\n\n"
               "  --out DIR            the folder (default: the price cache, see Folders)\n"
               "  --service-url URL    the chart-data service (default: "
            << pricedata::feed::DEFAULT_SERVICE_URL
            << ")\n"
               "  --full               download the whole period again\n"
            << style_usage(true) << folders_help(paths);
        return 0;
    }
    parsed.expect_positionals(0, 0);
    const auto [date_from, date_to] = parsed.period();
    const auto out = parsed.value("--out");
    const std::filesystem::path folder = out ? std::filesystem::path(*out) : paths.price_cache;

    pricedata::DownloadOptions options;
    options.full = parsed.flag("--full");
    if (const auto url = parsed.value("--service-url")) {
        options.service_url = *url;
    }
    if (const auto wait = parsed.number("--retry-wait", "milliseconds from 0 to 60000")) {
        // Checked as a double before the cast, so the conversion below stays in range; it drops
        // the fraction, so 1500.7 becomes 1500 ms.
        if (*wait < 0 || *wait > 60000) {
            throw UsageError("--retry-wait expects milliseconds from 0 to 60000");
        }
        options.retry_wait = std::chrono::milliseconds(static_cast<std::int64_t>(*wait));
    }
    const Interrupt interrupt;
    options.stop = interrupt.token();
    TerminalListener ui(Prompts::TerminalOnly, terminal_style(parsed));
    // The callbacks hold ui by reference, so ui has to live until the download has returned.
    options.on_retry = [&ui](const std::string& line) { ui.note(line, false); };
    options.on_wait = options.on_retry;
    options.progress = [&ui](std::size_t done, std::size_t total, std::size_t candles) {
        ui.progress({run::Stage::Download, done, total,
                     run::lines::download_progress(done, total, candles)});
    };
    pricedata::DownloadResult result;
    try {
        result = pricedata::_auto_fetch_csv(date_from, date_to, folder, options);
    } catch (const pricedata::DownloadError& e) {
        // The chunks that failed and the cause are named first, then the error goes on to the
        // caller, so the summary below is not reached.
        for (const auto& failed : e.failed) {
            ui.note(run::lines::failed_chunk(failed).text, true);
        }
        if (e.cause) {
            ui.note(run::lines::unreachable(*e.cause).text, true);
        }
        throw;
    }
    for (const auto& note : run::lines::download_notes(result)) {
        ui.note(note.text, true);
    }

    const auto file = result.folder / std::string(pricedata::PRICE_CACHE_FILE_NAME);
    // Counts the whole file, so candles kept from earlier downloads are included, not just the
    // period asked for.
    const FileSummary summary = summarise(file);
    std::cout << file.string() << "\n"
              << summary.candles << " candles from " << summary.first << " to " << summary.last
              << " UTC\n";
    if (result.failed.empty()) {
        return 0;
    }
    // With 10 chunks, 3 failed give status 3 and 10 failed give 1.
    return result.failed.size() < result.chunks ? 3 : 1;
}

} // namespace orvex::cli
