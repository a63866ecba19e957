/*
 * Times parse_feed_page on one generated page held in memory, so neither network nor disk enters
 * the figure. The page is built once before the timed loop, and the builder and the parser get the
 * same callback name.
 */
#include "pricedata/feed/feed_client.h"
#include "pricedata/feed/feed_constants.h"

#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>

namespace {

using namespace orvex::pricedata::feed;

// A JSONP page of 30 days of 1-minute candles (43,200 rows) as the service sends it.
std::string thirty_day_page(const std::string& callback) {
    std::string body = callback + "([";
    const std::int64_t start = 1704067200000; // 2024-01-01 00:00 UTC
    char text[32];
    for (int i = 0; i < 30 * 24 * 60; ++i) {
        const double close = 2050.0 + (i % 977) * 0.013;
        const double values[] = {close - 0.21, close + 0.37, close - 0.44, close,
                                 0.00123 * (i % 50)};
        body += i == 0 ? "[" : ",[";
        // The LL suffix matters: the last row's offset, 43199 * 60000 = 2,591,940,000 ms, does not
        // fit a 32-bit int.
        body += std::to_string(start + i * 60000LL);
        for (double v : values) {
            body += ',';
            // to_chars writes no terminating zero, so the end pointer it returns marks where the
            // number stops.
            body.append(text, std::to_chars(text, text + sizeof text, v).ptr);
        }
        body += ']';
    }
    body += "]);";
    return body;
}

void BM_ParseThirtyDayMinutePage(benchmark::State& state) {
    const std::string callback = "_callbacks____AbCdEfGh1";
    const std::string body = thirty_day_page(callback);
    for (auto _ : state) {
        auto rows = parse_feed_page(body, callback, INTERVAL_MIN_1);
        benchmark::DoNotOptimize(rows.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["rows"] = 30 * 24 * 60;
}
BENCHMARK(BM_ParseThirtyDayMinutePage)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
