// A whole `orvex-cli backtest` against one `orvex-cli load` of the same price file, both run as
// a user runs them: 5 years of 1-minute candles in the cache format and 50,000 chat messages
// (JSON lines, 3 in 10 gold signals near the market), written to a temporary folder at start.
#include "pricedata/cache_csv.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

constexpr int MESSAGES = 50000;

struct RunInputs {
    fs::path dir;
    fs::path prices;
    fs::path messages;

    RunInputs() {
        dir = fs::temp_directory_path() / ("orvex_run_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        prices = dir / "xauusd_m1.csv";
        messages = dir / "chat.jsonl";
        write();
    }
    ~RunInputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // Weekday minutes from 2019-01-01 on; a slow swing with a fast wobble keeps every move
    // small, so that most signals close within days.
    void write() const {
        orvex::engine::CandleSeries::Columns c;
        const sys_days first{year{2019} / January / 1};
        std::uint64_t noise = 88172645463325252ULL;
        for (sys_days d = first; d < first + days{5 * 365 + 1}; d += days{1}) {
            if (weekday{d} == Saturday || weekday{d} == Sunday) {
                continue;
            }
            for (int m = 0; m < 1440; ++m) {
                noise ^= noise << 13;
                noise ^= noise >> 7;
                noise ^= noise << 17;
                const double i = static_cast<double>(c.time.size());
                const double mid = 1600.0 + 250.0 * std::sin(i / 150000.0) +
                                   4.0 * std::sin(i / 90.0) +
                                   static_cast<double>(noise % 1000) / 2000.0;
                const double close = std::round(mid * 100.0) / 100.0;
                c.time.emplace_back(d + minutes{m});
                c.open.push_back(c.close.empty() ? close : c.close.back());
                c.high.push_back(std::max(close, c.open.back()) + 0.25);
                c.low.push_back(std::min(close, c.open.back()) - 0.25);
                c.close.push_back(close);
                c.volume.push_back(static_cast<double>(noise % 300 + 1));
            }
        }
        std::ofstream out(messages);
        const std::size_t step = c.time.size() / MESSAGES;
        for (int k = 0; k < MESSAGES; ++k) {
            const std::size_t at = static_cast<std::size_t>(k) * step;
            const auto unix = duration_cast<seconds>(c.time[at].time_since_epoch()).count();
            char text[160];
            if (k % 10 < 3) {
                const double p = c.close[at];
                const double sign = k % 2 == 0 ? 1.0 : -1.0;
                std::snprintf(
                    text, sizeof text, "XAUUSD %s @ %.2f\\nTP1: %.2f\\nTP2: %.2f\\nSL: %.2f",
                    k % 2 == 0 ? "BUY" : "SELL", p, p + sign * 3.0, p + sign * 6.0, p - sign * 5.0);
            } else {
                std::snprintf(text, sizeof text, "Good session everyone, message %d", k);
            }
            out << "{\"id\": " << k + 1 << ", \"date\": " << unix << ", \"text\": \"" << text
                << "\"}\n";
        }
        std::ofstream file(prices, std::ios::binary);
        orvex::pricedata::write_cache_csv(file, orvex::engine::CandleSeries(std::move(c)));
    }
};

const RunInputs& inputs() {
    static const RunInputs in;
    return in;
}

// Wall seconds of one whole command, its output discarded.
double seconds_of(const std::string& command) {
    const auto start = steady_clock::now();
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) {
        std::fprintf(stderr, "failed: %s\n", command.c_str());
    }
    return duration<double>(steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// The two commands alternately, so that both meet the same machine; backtest_over_load compares
// their medians (the goal is at most 2).
void BM_WholeBacktestVsLoad(benchmark::State& state) {
    const RunInputs& in = inputs();
    const std::string cli = ORVEX_CLI;
    const std::string load = cli + " load '" + in.prices.string() + "'";
    const std::string backtest = cli + " backtest --messages '" + in.messages.string() +
                                 "' --prices '" + in.prices.string() + "' --tp 2 --report '" +
                                 (in.dir / "report.xlsx").string() + "'";
    seconds_of(load); // warms the page cache
    std::vector<double> loads, backtests;
    for (auto _ : state) {
        loads.push_back(seconds_of(load));
        backtests.push_back(seconds_of(backtest));
        state.SetIterationTime(loads.back() + backtests.back());
    }
    state.counters["load_s"] = median(loads);
    state.counters["backtest_s"] = median(backtests);
    state.counters["backtest_over_load"] = median(backtests) / median(loads);
}
BENCHMARK(BM_WholeBacktestVsLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
