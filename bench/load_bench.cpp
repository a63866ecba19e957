// Loading price files: a generated cache-format file of 5 years of 1-minute candles
// (weekdays only, about 1.88 million rows and 104 MB), written to a temporary folder at start.
#include "bench_inputs.h"

#include "pricedata/load_data.h"
#include "pricedata/price_state.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using orvex::pricedata::load_data;

// Owns the temporary folder and the generated file in it. The process id in the folder's name
// keeps two runs started at the same time from writing over each other's file.
struct BenchFile {
    fs::path dir;
    fs::path path;
    std::uintmax_t bytes = 0;

    BenchFile() {
        dir = fs::temp_directory_path() / ("orvex_load_bench_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = dir / "xauusd_m1.csv";
        write();
        // Must follow write(): this size is the divisor of peak_over_file and the basis of the
        // bytes-per-second rate.
        bytes = fs::file_size(path);
    }
    ~BenchFile() {
        // With an error_code, remove_all reports a failed removal there instead of throwing
        // filesystem_error; an exception leaving a destructor would end the program.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    void write() const {
        orvex::bench::write_minute_prices(path, orvex::bench::FIVE_YEARS_FIRST,
                                          orvex::bench::FIVE_YEARS_END);
    }
};

// The static is built on the first call and destroyed at normal program exit, so the file is
// written once and outlives all the benchmarks that read it.
const BenchFile& bench_file() {
    static const BenchFile file;
    return file;
}

double peak_rss_bytes() {
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    // Linux gives ru_maxrss in kilobytes. It is a high-water mark for the whole process and never
    // falls, so memory freed earlier still counts.
    return static_cast<double>(ru.ru_maxrss) * 1024.0;
}

// Runs first: the peak memory of one whole load.
void BM_PeakMemoryWholeFile(benchmark::State& state) {
    const auto& f = bench_file();
    // Read after bench_file() has returned, so that what generating the file cost is already in
    // this baseline and not mistaken for the load's.
    const double before = peak_rss_bytes();
    for (auto _ : state) {
        auto r = load_data(f.path, std::nullopt, std::nullopt, 0.0);
        benchmark::DoNotOptimize(r.data->size());
    }
    state.counters["file_MB"] = static_cast<double>(f.bytes) / 1e6;
    state.counters["peak_rss_MB"] = peak_rss_bytes() / 1e6;
    // The peak is the whole process's, baseline included: a peak of 208 MB on a 104 MB file gives
    // 2.0. Compare rss_before_MB before blaming the loader for a rise.
    state.counters["peak_over_file"] = peak_rss_bytes() / static_cast<double>(f.bytes);
    state.counters["rss_before_MB"] = before / 1e6;
}
// Registration order is running order, so this stays above the other benchmarks: a load made
// earlier would already have raised the mark. The fixed single iteration also avoids trial runs to
// find an iteration count.
BENCHMARK(BM_PeakMemoryWholeFile)->Iterations(1)->Repetitions(1)->Unit(benchmark::kMillisecond);

void BM_LoadWholeFile(benchmark::State& state) {
    const auto& f = bench_file();
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = load_data(bench_file().path, std::nullopt, std::nullopt, 0.0);
        rows = r.data->size();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * f.bytes));
    state.counters["rows"] = static_cast<double>(rows);
}
// Processor time is summed over all the process's threads, while the byte rate is based on wall
// time, so a load that uses several threads is shown fairly in both.
BENCHMARK(BM_LoadWholeFile)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

// What `wc -l` does: read the file in blocks and count the line feeds. The floor for any reader
// that looks at every byte.
std::size_t count_lines(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<char> block(1 << 17);
    std::size_t lines = 0;
    // The last, short block makes read() fail but still leaves its bytes in gcount(), hence the
    // second test. A file of 300,000 bytes comes as two blocks of 131,072, then 37,856, then 0,
    // which ends the loop.
    while (in.read(block.data(), static_cast<std::streamsize>(block.size())) || in.gcount() > 0) {
        const auto n = static_cast<std::size_t>(in.gcount());
        // Each search covers only the bytes left in the block, since the tail may hold data of an
        // earlier read. After a line feed in the last byte, p is one past the data, the length is
        // 0 and memchr returns null.
        for (const char* p = block.data();
             (p = static_cast<const char*>(
                  std::memchr(p, '\n', n - static_cast<std::size_t>(p - block.data())))) != nullptr;
             ++p) {
            ++lines;
        }
    }
    return lines;
}

// Takes a copy, so sorting leaves the caller's samples in the order they were measured. An even
// count gives the upper of the two middle values: 1, 2, 3, 4 gives 3. No samples give 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// A whole load against a line count of the same file, timed alternately in one run so that both
// see the same machine; the counter load_over_wc compares their medians.
void BM_LoadVsLineCount(benchmark::State& state) {
    const auto& f = bench_file();
    std::vector<double> wc_s, load_s;
    std::size_t lines = 0, rows = 0;
    for (auto _ : state) {
        auto t0 = steady_clock::now();
        lines = count_lines(f.path);
        auto t1 = steady_clock::now();
        // The result is a temporary destroyed at the end of this statement, so its destruction
        // falls inside the load's time.
        rows = load_data(f.path, std::nullopt, std::nullopt, 0.0).data->size();
        auto t2 = steady_clock::now();
        wc_s.push_back(duration<double>(t1 - t0).count());
        load_s.push_back(duration<double>(t2 - t1).count());
        // Only the load counts as the iteration's time; the line count shows up in the counters
        // alone.
        state.SetIterationTime(load_s.back());
    }
    state.counters["wc_ms"] = median(wc_s) * 1e3;
    state.counters["load_ms"] = median(load_s) * 1e3;
    state.counters["load_over_wc"] = median(load_s) / median(wc_s);
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadVsLineCount)->Iterations(15)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LoadOneMonth(benchmark::State& state) {
    const year_month_day from{year{2023}, October, day{1}};
    const year_month_day to{year{2023}, October, day{31}};
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = load_data(bench_file().path, from, to, 0.0);
        rows = r.data->size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadOneMonth)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadOneMonthFromOnly(benchmark::State& state) {
    // December 2023 is the last month of the generated candles, so leaving the end open still
    // selects about one month.
    const year_month_day from{year{2023}, December, day{1}};
    std::size_t rows = 0;
    for (auto _ : state) {
        auto r = load_data(bench_file().path, from, std::nullopt, 0.0);
        rows = r.data->size();
    }
    state.counters["rows"] = static_cast<double>(rows);
}
BENCHMARK(BM_LoadOneMonthFromOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repeated load of the unchanged file, answered by the price state from memory.
void BM_LoadCached(benchmark::State& state) {
    const auto& f = bench_file();
    orvex::pricedata::PriceState prices;
    // Fills the price state outside the timed loop; the timed calls repeat exactly these
    // arguments.
    prices.load(f.path, std::nullopt, std::nullopt, 0.0);
    for (auto _ : state) {
        auto r = prices.load(f.path, std::nullopt, std::nullopt, 0.0);
        benchmark::DoNotOptimize(r.data.get());
    }
}
BENCHMARK(BM_LoadCached)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Checked before bench_file(), so a mistyped option ends the run without first writing the
    // large file.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    bench_file(); // written before any timing, whichever benchmarks are selected
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
