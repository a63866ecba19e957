// Writes the benchmarks' generated inputs, for the comparison scripts and for profiling by hand.
#include "bench_inputs.h"

#include <cstdio>
#include <fstream>
#include <string>

namespace {

constexpr const char* USAGE =
    "Usage: bench_inputs prices FILE [FIRST_YEAR END_YEAR]  weekday 1-minute candles from\n"
    "                                  FIRST_YEAR up to END_YEAR (default 2019 2024)\n"
    "       bench_inputs chat FILE COUNT    COUNT messages as JSON lines over 2019 to 2023\n"
    "       bench_inputs corpus FILE COUNT  COUNT mixed channel texts as JSON lines\n"
    "       bench_inputs export FILE [COUNT]  a Telegram Desktop export (result.json) of COUNT\n"
    "                                  messages (default 400000) from 2019 on, its signals near\n"
    "                                  the market of the default prices\n";

// std::stoi throws on text that does not start with a number, which main reports together with the
// usage.
std::chrono::sys_days new_year(const std::string& y) {
    return std::chrono::year{std::stoi(y)} / std::chrono::January / 1;
}

} // namespace

int main(int argc, char** argv) {
    namespace bench = orvex::bench;
    // Without a file argument this stays empty, so no command matches and the usage is printed.
    const std::string what = argc > 2 ? argv[1] : "";
    try {
        // The years come as a pair or not at all; a single year falls through to the usage.
        if (what == "prices" && (argc == 3 || argc == 5)) {
            bench::write_minute_prices(argv[2],
                                       argc == 5 ? new_year(argv[3]) : bench::FIVE_YEARS_FIRST,
                                       argc == 5 ? new_year(argv[4]) : bench::FIVE_YEARS_END);
            return 0;
        }
        if (what == "chat" && argc == 4) {
            bench::write_chat_lines(argv[2], bench::FIVE_YEARS_FIRST, bench::FIVE_YEARS_END,
                                    std::stoul(argv[3]));
            return 0;
        }
        if (what == "corpus" && argc == 4) {
            // The corpus is built whole in memory. The temporary stream closes the file at the end
            // of the statement, before main returns.
            std::ofstream(argv[2], std::ios::binary)
                << bench::json_lines(bench::mixed_corpus(std::stoul(argv[3])));
            return 0;
        }
        if (what == "export" && (argc == 3 || argc == 4)) {
            bench::ExportShape shape;
            if (argc == 4) {
                shape.count = std::stoul(argv[3]);
            }
            // Both defaults have to change together: near_market_prices counts candles from
            // FIVE_YEARS_FIRST, while the default shape starts in 2024. The default 400,000
            // messages at 137 seconds span about 634 days, well within the five years.
            shape.first = bench::FIVE_YEARS_FIRST;
            shape.prices = bench::near_market_prices;
            bench::write_export_json(argv[2], shape);
            return 0;
        }
    } catch (const std::exception& e) {
        // Counts and years that do not parse end up here, with the same exit code 2 as a wrong
        // command.
        std::fprintf(stderr, "%s\n%s", e.what(), USAGE);
        return 2;
    }
    std::fputs(USAGE, stderr);
    return 2;
}
