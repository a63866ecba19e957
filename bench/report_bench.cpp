// The report workbook of a large run: Trades rows written per second and the file's size.
#include "report/save_excel.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <limits>
#include <unistd.h>

namespace {

using orvex::engine::Stats;
using orvex::engine::TpRate;
using orvex::engine::TradeResult;

// Every field is computed from the index, with no random source, so each run writes the same rows.
// The different cycle lengths mix the field values across rows.
std::vector<TradeResult> make_trades(int count) {
    using orvex::engine::Outcome;
    using namespace std::chrono;
    // Of every five trades three win, one loses and one is ambiguous: 100,000 trades give 60,000,
    // 20,000 and 20,000, the figures in make_stats().
    const Outcome kinds[] = {Outcome::Win, Outcome::Loss, Outcome::Win, Outcome::Ambiguous,
                             Outcome::Win};
    std::vector<TradeResult> trades(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        TradeResult& t = trades[static_cast<std::size_t>(i)];
        // Days stop at 28 so that the date exists in every month. Trade 100 falls on 17 May 2024
        // at 04:40.
        t.msg_time =
            sys_days{year{2024} / (1 + i % 12) / (1 + i % 28)} + hours{i % 24} + minutes{i % 60};
        t.direction = i % 2 == 0 ? orvex::signal::Direction::Buy : orvex::signal::Direction::Sell;
        t.result = kinds[i % 5];
        t.used_fallback = i % 7 == 0;
        t.entry = 2000.0 + (i % 500) * 0.25;
        t.tp_used = t.entry + 5.0;
        t.tp_num = 1 + i % 4;
        t.sl = t.entry - 5.0;
        // Every third trade, starting with the first, keeps its default rr, so the rows are not
        // all alike in that column.
        if (i % 3 != 0) {
            t.rr = 1.0 + (i % 9) * 0.125;
        }
        t.pnl_pts = t.result == Outcome::Win ? 5.125 : -5.0;
        t.pnl_win_pts = 5.125;
        t.pnl_loss_pts = -5.0;
    }
    return trades;
}

// Fixed figures that fit 100,000 trades from make_trades(): total leaves out the ambiguous ones,
// so 60,000 wins of 80,000 give 0.75, and every seventh trade being a fallback gives 14,286.
// Change them together with the trade count or the outcome pattern.
Stats make_stats() {
    Stats stats;
    stats.total = 80000;
    stats.wins = 60000;
    stats.losses = 20000;
    stats.ambiguous = 20000;
    stats.fallbacks = 14286;
    stats.winrate = 0.75;
    stats.avg_rr = 1.5;
    stats.profit_factor = 3.07;
    stats.tp_rates.max_tp_seen = 4;
    stats.tp_rates.per_tp = {TpRate{70000, 100000, 0.7}, TpRate{40000, 75000, 0.533},
                             TpRate{20000, 50000, 0.4}, TpRate{5000, 25000, 0.2}};
    stats.tp_rates.last_tp_pct = 0.3;
    stats.tp_rates.last_tp_hits = 30000;
    stats.tp_rates.last_tp_total = 100000;
    return stats;
}

void BM_SaveExcel(benchmark::State& state) {
    // Trades and stats are built before the loop, so the time measured is that of saving alone.
    const auto trades = make_trades(static_cast<int>(state.range(0)));
    const Stats stats = make_stats();
    const auto folder = std::filesystem::temp_directory_path() /
                        ("orvex_report_bench_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "orvex_Bench_TP2_all_today.xlsx").string();
    orvex::report::ReportRequest request;
    request.results = trades;
    request.stats = stats;
    request.path = path;
    request.group_name = "Bench";
    request.tp_target = 2;
    request.total_fetched = 250000;
    request.deleted_count = 1200;
    request.deleted_pct = 0.48;
    for (auto _ : state) {
        const auto saved = orvex::report::_save_excel(request);
        if (saved.status != orvex::report::SaveStatus::Saved) {
            state.SkipWithError("the workbook was not saved");
            // SkipWithError only marks the run as failed; the break is what leaves the loop.
            break;
        }
    }
    // Rows written over all iterations, from which the library derives rows per second.
    state.SetItemsProcessed(state.iterations() * state.range(0));
    // Read before the folder is removed. The iterations share one path, so this is the size of a
    // single workbook, in units of 1,048,576 bytes.
    state.counters["file_MB"] =
        static_cast<double>(std::filesystem::file_size(path)) / (1024.0 * 1024.0);
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_SaveExcel)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
