/*
 * Loads a price file or folder and prints either a JSON summary or the candles as CSV. Remarks
 * about single files go to stderr, so stdout carries the result alone and can be piped. The load
 * runs first, then the file remarks, then the test whether anything was read, which decides the
 * status before output begins.
 */
#include "cli/cli_common.h"
#include "cli/commands.h"
#include "cli/run_options.h"
#include "engine/backtest_signal.h"
#include "pricedata/cache_csv.h"
#include "pricedata/load_data.h"
#include "run/run_lines.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <iostream>

namespace orvex::cli {

namespace {

// The lines of the files that had something to say, on stderr.
void file_lines(const std::vector<run::LogLine>& lines) {
    // Starts at 1, so the first line is left out whatever its tag; of the rest, Dim lines are
    // skipped.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (lines[i].tag != run::Tag::Dim) {
            std::cerr << lines[i].text << "\n";
        }
    }
}

} // namespace

int cmd_load(const std::vector<std::string>& args, const settings::Paths&) {
    Args parsed(args, {"--from", "--to", "--tz"}, {"--csv"});
    if (parsed.help()) {
        std::cout
            << "Usage: orvex-cli load PATH [--from YYYY-MM-DD] [--to YYYY-MM-DD] [--tz HOURS] "
               "[--csv]\n\n"
               "Loads a price file or a folder of price files for the UTC days --from to --to\n"
               "(both inclusive, each optional). --tz is how many hours the files' times are\n"
               "ahead of UTC (default 0), or the IANA zone their clock shows (Europe/Athens),\n"
               "whose daylight saving the times then follow; a time that carries its own\n"
               "offset is read with it. Prints a JSON summary: rows, first and last time (UTC),\n"
               "files read and the estimated candle length in seconds (candle_secs). With --csv,\n"
               "writes the candles to stdout in the download cache format instead. Files that\n"
               "gave no candles or had lines that could not be read say so on stderr; when no\n"
               "file could be read at all, the status is 1.\n";
        return 0;
    }
    // Exactly one path: none is a missing argument, a second one is unexpected.
    parsed.expect_positionals(1, 1);
    const auto [from, to] = parsed.period();
    const base::TimeZone zone = price_zone_option(parsed);
    pricedata::LoadedData loaded;
    try {
        loaded = pricedata::load_data(parsed.positionals()[0], from, to, zone);
    } catch (const pricedata::PriceDataError& e) {
        // The exception carries the reports of the files, which would be lost if they were not
        // printed before it goes on.
        file_lines(run::lines::files(e.reports()));
        throw;
    }
    file_lines(run::lines::files(loaded.files, loaded.reports));
    const engine::CandleSeries& s = *loaded.data;
    // Having no candles is a failure only if no file was outside the period. A good file with
    // candles from other days gives rows 0 and status 0; an empty list of reports counts as
    // nothing read.
    const bool nothing_read =
        s.empty() && std::none_of(loaded.reports.begin(), loaded.reports.end(),
                                  [](const auto& r) { return r.outside_period; });
    if (nothing_read) {
        return 1;
    }
    if (parsed.flag("--csv")) {
        pricedata::write_cache_csv(std::cout, s);
        return 0;
    }
    nlohmann::ordered_json out;
    out["rows"] = s.size();
    // front() needs an element, so an empty series gives null.
    out["first"] = s.empty()
                       ? nlohmann::ordered_json()
                       : nlohmann::ordered_json(pricedata::format_timestamp(s.time().front()));
    out["last"] = s.empty() ? nlohmann::ordered_json()
                            : nlohmann::ordered_json(pricedata::format_timestamp(s.time().back()));
    out["files"] = loaded.files;
    out["candle_secs"] = engine::estimate_candle_secs(s.time());
    // File names may hold bytes that are not UTF-8; the replace handler keeps dump() from throwing
    // on them.
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
}

} // namespace orvex::cli
