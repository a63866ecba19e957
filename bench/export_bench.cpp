// Reading chat exports: a generated Telegram Desktop export of 400,000 messages in one chat (about
// 200 MB of result.json, and the same chat as messages.html … messages400.html), written to a
// temporary folder at start. Each reading runs in a child process, so that its peak memory is its
// own; the goal for the JSON file is below 3 s and a peak below twice the file's size.
#include "bench_inputs.h"

#include "run/message_file.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

struct BenchExport {
    fs::path dir;
    fs::path json;
    fs::path html;
    std::uintmax_t json_bytes = 0;
    std::uintmax_t html_bytes = 0;

    BenchExport() {
        dir = fs::temp_directory_path() / ("orvex_export_bench_" + std::to_string(::getpid()));
        json = dir / "json" / "result.json";
        html = dir / "html";
        fs::create_directories(json.parent_path());
        fs::create_directories(html);
        const orvex::bench::ExportShape shape;
        orvex::bench::write_export_json(json, shape);
        orvex::bench::write_export_html(html, shape);
        json_bytes = fs::file_size(json);
        for (const auto& entry : fs::directory_iterator(html)) {
            html_bytes += entry.file_size();
        }
    }
    ~BenchExport() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const BenchExport& bench_export() {
    static const BenchExport e;
    return e;
}

struct ChildRun {
    double seconds = 0.0;
    double peak_mb = 0.0;
    std::size_t messages = 0;
};

// Reads the export in a child process and returns its wall time, its peak resident memory and
// the number of messages it read (sent back through a pipe).
ChildRun read_in_child(const fs::path& path) {
    int channel[2];
    if (::pipe(channel) != 0) {
        return {};
    }
    const auto start = steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(channel[0]);
        std::size_t count = 0;
        try {
            count = orvex::run::read_message_file(path).messages.size();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
        (void)!::write(channel[1], &count, sizeof count);
        ::_exit(0);
    }
    ::close(channel[1]);
    ChildRun run;
    (void)!::read(channel[0], &run.messages, sizeof run.messages);
    ::close(channel[0]);
    int status = 0;
    rusage usage{};
    ::wait4(pid, &status, 0, &usage);
    run.seconds = duration<double>(steady_clock::now() - start).count();
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    return run;
}

void report(benchmark::State& state, const fs::path& path, std::uintmax_t bytes) {
    ChildRun last;
    for (auto _ : state) {
        last = read_in_child(path);
        state.SetIterationTime(last.seconds);
    }
    const double file_mb = static_cast<double>(bytes) / (1024.0 * 1024.0);
    state.counters["file_mb"] = file_mb;
    state.counters["peak_mb"] = last.peak_mb;
    state.counters["peak_over_file"] = last.peak_mb / file_mb;
    state.counters["messages"] = static_cast<double>(last.messages);
}

void BM_ReadJsonExport(benchmark::State& state) {
    const BenchExport& e = bench_export();
    report(state, e.json, e.json_bytes);
}
BENCHMARK(BM_ReadJsonExport)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

void BM_ReadHtmlExport(benchmark::State& state) {
    const BenchExport& e = bench_export();
    report(state, e.html, e.html_bytes);
}
BENCHMARK(BM_ReadHtmlExport)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
