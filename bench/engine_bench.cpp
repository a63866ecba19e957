// Speed of the trade simulation on five years of 1-minute candles (weekends left out, a random
// walk between 1500 and 2500), with one figure per benchmark:
//   PrepareDataArrays  time to build the arrays and the touch index, and the index's size
//   CloseWithinDay     signals decided within a day (in message order, and shuffled)
//   NeverReached       signals whose levels are never reached, so every window is full length
// The last two also run with every trade option on (costs, break-even after TP1, partial closes
// 50/30/20, the trailing stop and risk sizing): argument "options".
#include "engine/backtest_signal.h"
#include "engine/price_arrays.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>

namespace {

using orvex::engine::CandleSeries;
using orvex::engine::PriceArrays;
using orvex::engine::Timestamp;
using orvex::signal::Direction;
using orvex::signal::Signal;

const CandleSeries& five_year_series() {
    static const CandleSeries series = [] {
        using namespace std::chrono;
        std::mt19937_64 rng(2024);
        std::normal_distribution<double> move(0.0, 0.25);
        std::uniform_real_distribution<double> wick(0.0, 0.3);
        CandleSeries::Columns c;
        const sys_days first{year{2019} / January / 7};
        double price = 2000.0;
        for (sys_days day = first; day < first + days(5 * 365 + 1); day += days(1)) {
            const weekday wd{day};
            if (wd == Saturday || wd == Sunday) {
                continue;
            }
            for (int minute = 0; minute < 1440; ++minute) {
                double close = price + move(rng);
                if (close < 1500.0 || close > 2500.0) {
                    close = 2.0 * price - close; // reflect at the band's edges
                }
                c.time.emplace_back(day + minutes(minute));
                c.open.push_back(price);
                c.close.push_back(close);
                c.high.push_back(std::max(price, close) + wick(rng));
                c.low.push_back(std::min(price, close) - wick(rng));
                c.volume.push_back(1.0);
                price = close;
            }
        }
        return CandleSeries(std::move(c));
    }();
    return series;
}

const PriceArrays& five_year_arrays() {
    static const PriceArrays arrays = orvex::engine::build_price_arrays(five_year_series());
    return arrays;
}

struct Call {
    Timestamp time;
    Signal sig;
};

std::chrono::year_month_day last_day(const CandleSeries& data) {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(data.time().back()));
}

orvex::engine::TradeOptions all_options() {
    orvex::engine::TradeOptions o;
    o.spread = 0.3;
    o.commission = 0.1;
    o.be_after = 1;
    o.be_offset = 0.5;
    o.partials = {50, 30, 20};
    o.trail = true;
    o.risk_pct = 1.0;
    o.balance = 10000.0;
    return o;
}

// Evaluates the calls in turn; with every trade option on when the benchmark's last argument
// is 1.
void run_calls(benchmark::State& state, const CandleSeries& data, const PriceArrays& arrays,
               const std::vector<Call>& calls, int options_arg) {
    const auto date_to = last_day(data);
    const auto options =
        state.range(options_arg) == 1 ? all_options() : orvex::engine::TradeOptions{};
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& c = calls[i++ % calls.size()];
        benchmark::DoNotOptimize(
            orvex::engine::backtest_signal(data, c.time, c.sig, "2", date_to, &arrays, options));
    }
    state.SetItemsProcessed(state.iterations());
}

void PrepareDataArrays(benchmark::State& state) {
    const auto& data = five_year_series();
    std::size_t index_bytes = 0;
    for (auto _ : state) {
        const PriceArrays arrays = orvex::engine::build_price_arrays(data);
        index_bytes = arrays.index_bytes();
        benchmark::DoNotOptimize(arrays.highs.data());
    }
    const double series_bytes =
        static_cast<double>(data.size() * (sizeof(Timestamp) + 5 * sizeof(double)));
    state.counters["candles"] = static_cast<double>(data.size());
    state.counters["index_MB"] = static_cast<double>(index_bytes) / 1e6;
    state.counters["series_MB"] = series_bytes / 1e6;
}

// Signals decided within a day, in the order of their message times as a run evaluates them,
// or shuffled (every evaluation then starts on cold cache lines).
void CloseWithinDay(benchmark::State& state) {
    const bool chronological = state.range(0) == 1;
    const auto& data = five_year_series();
    const auto& arrays = five_year_arrays();
    std::mt19937_64 rng(1);
    std::uniform_int_distribution<std::size_t> candle(0, data.size() - 2000);
    std::uniform_real_distribution<double> distance(2.0, 6.0);
    std::vector<Call> calls;
    while (calls.size() < 4096) {
        const std::size_t c = candle(rng);
        const double m = data.close()[c];
        const double sign = calls.size() % 2 == 0 ? 1.0 : -1.0;
        const double tp1 = m + sign * distance(rng);
        Signal sig{sign > 0 ? Direction::Buy : Direction::Sell,
                   std::nullopt,
                   {tp1, tp1 + sign * 2.0, tp1 + sign * 4.0},
                   m - sign * distance(rng),
                   false,
                   false};
        const Timestamp t = data.time()[c] + std::chrono::seconds(30);
        const auto r = orvex::engine::backtest_signal(data, t, sig, "2", std::nullopt, &arrays);
        if (r && r->hit_candle - t < std::chrono::days(1)) {
            calls.push_back({t, std::move(sig)});
        }
    }
    if (chronological) {
        std::sort(calls.begin(), calls.end(),
                  [](const Call& x, const Call& y) { return x.time < y.time; });
    }
    state.SetLabel(std::string(chronological ? "chronological" : "shuffled") +
                   (state.range(1) == 1 ? ", options" : ""));
    run_calls(state, data, arrays, calls, 1);
}

void NeverReached(benchmark::State& state) {
    const auto& data = five_year_series();
    const auto& arrays = five_year_arrays();
    const std::size_t window = orvex::engine::CANDLES_FORWARD;
    std::mt19937_64 rng(2);
    std::uniform_int_distribution<std::size_t> candle(0, data.size() - window - 1);
    std::vector<Call> calls;
    for (int attempt = 0; attempt < 400 && calls.size() < 64; ++attempt) {
        const std::size_t c = candle(rng);
        const double m = data.close()[c];
        const auto first = static_cast<std::ptrdiff_t>(c);
        const auto last = first + static_cast<std::ptrdiff_t>(window);
        const double top =
            *std::max_element(data.high().begin() + first, data.high().begin() + last);
        const double bottom =
            *std::min_element(data.low().begin() + first, data.low().begin() + last);
        if (top + 3.0 > m * 1.15 || bottom - 1.0 < m * 0.85) {
            continue; // a level this far out would not be plausible
        }
        const bool is_buy = calls.size() % 2 == 0;
        Signal sig =
            is_buy ? Signal{Direction::Buy, std::nullopt, {top + 1.0, top + 2.0, top + 3.0},
                            bottom - 1.0,   false,        false}
                   : Signal{Direction::Sell, std::nullopt, {bottom - 1.0}, top + 1.0, false, false};
        calls.push_back({data.time()[c] + std::chrono::seconds(30), std::move(sig)});
    }
    if (calls.empty()) {
        state.SkipWithError("no window narrow enough for plausible levels");
        return;
    }
    state.SetLabel(state.range(0) == 1 ? "options" : "");
    run_calls(state, data, arrays, calls, 0);
    state.counters["signals"] = static_cast<double>(calls.size());
}

BENCHMARK(PrepareDataArrays)->Unit(benchmark::kMillisecond);
BENCHMARK(CloseWithinDay)->Args({1, 0})->Args({0, 0})->Args({1, 1})->Args({0, 1});
BENCHMARK(NeverReached)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
