#include "cli/cli_common.h"
#include "cli/commands.h"
#include "engine/backtest_signal.h"
#include "pricedata/cache_csv.h"
#include "pricedata/load_data.h"

#include <nlohmann/json.hpp>

#include <iostream>

namespace orvex::cli {

namespace {

// A price file's times are at most a day away from UTC.
constexpr double MAX_HOURS = 24.0;

double hours_option(const Args& args, const std::string& name) {
    const char* what = "a number of hours from -24 to 24";
    const double hours = args.number(name, what).value_or(0.0);
    if (hours < -MAX_HOURS || hours > MAX_HOURS) {
        throw UsageError(name + " expects " + what + ", got \"" + *args.value(name) + "\"");
    }
    return hours;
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
               "ahead of UTC (default 0). Prints a JSON summary: rows, first and last time (UTC),\n"
               "files read and the estimated candle length in seconds (candle_secs). With --csv,\n"
               "writes the candles to stdout in the download cache format instead.\n";
        return 0;
    }
    parsed.expect_positionals(1, 1);
    const auto [from, to] = parsed.period();
    const double tz = hours_option(parsed, "--tz");
    const auto loaded = pricedata::load_data(parsed.positionals()[0], from, to, tz);
    const engine::CandleSeries& s = *loaded.data;
    if (parsed.flag("--csv")) {
        pricedata::write_cache_csv(std::cout, s);
        return 0;
    }
    nlohmann::ordered_json out;
    out["rows"] = s.size();
    out["first"] = s.empty()
                       ? nlohmann::ordered_json()
                       : nlohmann::ordered_json(pricedata::format_timestamp(s.time().front()));
    out["last"] = s.empty() ? nlohmann::ordered_json()
                            : nlohmann::ordered_json(pricedata::format_timestamp(s.time().back()));
    out["files"] = loaded.files;
    out["candle_secs"] = engine::estimate_candle_secs(s.time());
    std::cout << out.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    return 0;
}

} // namespace orvex::cli
