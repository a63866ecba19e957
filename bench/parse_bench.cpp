// Parser throughput, in standard and extended recognition, on a mixed channel corpus: about 3 in
// 10 messages are gold signals in varied styles; the rest are chat, news, results posts and
// signals for other instruments.
#include "bench_inputs.h"

#include "cli/message_lines.h"
#include "signal/parse_signal.h"
#include "signal/recognition.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <string_view>
#include <time.h>
#include <vector>

namespace {

using orvex::signal::parse_signal;
using orvex::signal::recognise_signal;
using orvex::signal::Recognition;

std::vector<std::string> corpus(std::size_t count = 10000) {
    return orvex::bench::mixed_corpus(count);
}

// The benchmarks' recognition argument: 0 standard (parse_signal itself), 1 extended with gold's
// usual pip of 0.1.
std::optional<orvex::signal::Signal> read_as(std::int64_t recognition, const std::string& m) {
    return recognition == 0 ? parse_signal(m) : recognise_signal(m, Recognition::Extended, 0.1);
}

const char* recognition_label(std::int64_t recognition) {
    return recognition == 0 ? "standard" : "extended";
}

void BM_ParseMixedCorpus(benchmark::State& state) {
    const auto messages = corpus();
    std::size_t signals = 0;
    for (auto _ : state) {
        signals = 0;
        for (const auto& m : messages) {
            signals += read_as(state.range(0), m).has_value();
        }
        benchmark::DoNotOptimize(signals);
    }
    state.SetLabel(recognition_label(state.range(0)));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
    state.counters["signals"] = static_cast<double>(signals);
}
BENCHMARK(BM_ParseMixedCorpus)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ParseGoldSignalsOnly(benchmark::State& state) {
    const auto messages = orvex::bench::gold_signals(1000);
    for (auto _ : state) {
        for (const auto& m : messages) {
            benchmark::DoNotOptimize(parse_signal(m));
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * messages.size()));
}
BENCHMARK(BM_ParseGoldSignalsOnly)->Unit(benchmark::kMillisecond);

// Telegram's longest message (4,096 bytes) in the shapes that cost the parser most: a run of
// white space after another instrument's name, one line per byte, and a signal whose every
// line is a take-profit line. Each stays well under a millisecond.
struct WorstShape {
    const char* name;
    std::string_view head, repeat;
};

constexpr WorstShape WORST_SHAPES[] = {
    {"InstrumentThenBlanks", "gold oil", " "},
    {"InstrumentThenLineBreaks", "gold oil", "\n"},
    {"SignalThenLineBreaks", "gold buy ", "\n"},
    {"TakeProfitLines", "gold buy 2000\nsl 1990\n", "tp 2010\n"},
    {"PipLinesWithBlanks", "gold buy 2000\ntp", " "},
    {"DigitRun", "gold buy ", "1"},
};

void BM_ParseWorstShape(benchmark::State& state) {
    const WorstShape& shape = WORST_SHAPES[state.range(0)];
    std::string message(shape.head);
    while (message.size() + shape.repeat.size() <= 4096) {
        message += shape.repeat;
    }
    state.SetLabel(std::string(shape.name) + " " + recognition_label(state.range(1)));
    for (auto _ : state) {
        benchmark::DoNotOptimize(read_as(state.range(1), message));
    }
}
BENCHMARK(BM_ParseWorstShape)
    ->ArgsProduct({benchmark::CreateDenseRange(0, static_cast<int>(std::size(WORST_SHAPES)) - 1, 1),
                   {0, 1}})
    ->Unit(benchmark::kMicrosecond);

// Reads JSON lines as `orvex-cli parse` does and writes one line per message: each message's
// text back (the echo), or its signal or null (parse). Returns the output's size.
template <class Answer> std::size_t run_lines(const std::string& input, Answer answer) {
    std::istringstream in(input);
    orvex::cli::LineReader lines(in);
    std::string out;
    std::size_t written = 0;
    for (std::string_view line; lines.next(line);) {
        answer(out, *orvex::cli::message_text(line));
        out += '\n';
        if (out.size() >= (1u << 16)) {
            written += out.size();
            out.clear();
        }
    }
    return written + out.size();
}

// The whole parse command on 100,000 messages against a JSON-lines echo of the same input,
// timed alternately in one run; parse_over_echo compares their medians. The time reported is
// processor time of the one thread.
void BM_ParseJsonLinesVsEcho(benchmark::State& state) {
    const std::string input = orvex::bench::json_lines(corpus(100000));
    // On one core: the thread's processor time, which other work on the machine does not stretch.
    const auto cpu_now = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    std::vector<double> echo_s, parse_s;
    for (auto _ : state) {
        const double t0 = cpu_now();
        benchmark::DoNotOptimize(run_lines(input, orvex::bench::append_json_string));
        const double t1 = cpu_now();
        benchmark::DoNotOptimize(run_lines(input, [](std::string& out, const std::string& text) {
            orvex::cli::append_signal_json(out, parse_signal(text));
        }));
        const double t2 = cpu_now();
        echo_s.push_back(t1 - t0);
        parse_s.push_back(t2 - t1);
        state.SetIterationTime(parse_s.back());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    state.counters["echo_cpu_ms"] = median(echo_s) * 1e3;
    state.counters["parse_cpu_ms"] = median(parse_s) * 1e3;
    state.counters["parse_over_echo"] = median(parse_s) / median(echo_s);
    state.counters["msgs_per_cpu_s"] = 100000 / median(parse_s);
}
BENCHMARK(BM_ParseJsonLinesVsEcho)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
