// Parser throughput, in standard and extended recognition, on a mixed channel corpus: about 3 in
// 10 messages are gold signals in varied styles; the rest are chat, news, results posts and
// signals for other instruments.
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

std::string price(double value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.1f", value);
    return buffer;
}

std::string gold_signal(std::mt19937& rng) {
    const double e = std::uniform_real_distribution<double>(1800, 2500)(rng);
    const std::string p = price(e);
    const std::string up1 = price(e + 10), up2 = price(e + 25), down = price(e - 15);
    const std::string dn1 = price(e - 10), dn2 = price(e - 25), upsl = price(e + 15);
    switch (rng() % 8) {
    case 0:
        return "XAUUSD BUY @ " + p + "\nTP1: " + up1 + "\nTP2: " + up2 + "\nSL: " + down;
    case 1:
        return "🟢 GOLD SELL NOW " + p + "\n\n🎯 TP1 " + dn1 + "\n🎯 TP2 " + dn2 + "\n⛔ SL " + upsl;
    case 2:
        return "Gold buy limit " + p + "\nTP1: 30 pips\nTP2: 60 pips\nStop loss 25 pips";
    case 3:
        return "XAU/USD SELL\nEntry zone: " + p + " - " + up1 + "\nTake profit 1: " + dn1 +
               "\nTake profit 2: " + dn2 + "\nStop loss: " + upsl;
    case 4:
        return "BUY GOLD " + p + "-" + price(e - 3) + "\n✅ TP " + up1 + "\n✅ TP " + up2 +
               "\n🔴 SL " + down + "\nUse proper risk management!";
    case 5:
        return "Gold 🔥🔥\nSell stop @ " + p + "\nTargets:\nTP1 " + dn1 + "\nTP2 " + dn2 +
               "\nTP3 open\nSL " + upsl;
    case 6:
        return "gold buy now " + p + " tp " + up1 + " sl " + down;
    default:
        return "📊 XAUUSD LONG\nCurrent price: " + p + "\nFirst target " + up1 + "\nNext target " +
               up2 + "\nInvalidation level: " + down + "\nManage your risk.";
    }
}

constexpr std::string_view CHAT[] = {
    "Good morning traders! Have a great week 🙌",
    "Who is joining the live session today?",
    "thanks sir 🙏🙏",
    "Market is very volatile today, be careful with your lot size",
    "Gold prices edge higher as the dollar weakens ahead of the Fed decision",
    "US CPI comes in at 3.1%, markets react. Stay out until the spread normalises.",
    "Breaking: NFP beats expectations with 250K jobs 📈",
    "GOLD TP1 HIT ✅ +40 pips 💰",
    "XAUUSD: TP2 smashed 🎯 +80 pips. Congrats to all members who followed",
    "Weekly results: 1250 pips profit 🚀🚀 Join VIP for more",
    "EURUSD BUY @ 1.0850\nTP 1.0900\nSL 1.0800",
    "BTCUSD sell now 43500\nTP 42000\nSL 44500",
    "US30 BUY 37500 TP 37700 SL 37300",
    "GBPJPY short 188.20 tp 187.50 sl 188.80",
};

std::vector<std::string> corpus(int count = 10000) {
    std::mt19937 rng(20240601);
    std::vector<std::string> messages;
    messages.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        messages.push_back(rng() % 10 < 3 ? gold_signal(rng)
                                          : std::string(CHAT[rng() % std::size(CHAT)]));
    }
    return messages;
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
    std::mt19937 rng(7);
    std::vector<std::string> messages;
    messages.reserve(1000);
    for (int i = 0; i < 1000; ++i) {
        messages.push_back(gold_signal(rng));
    }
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

// A JSON string with the escapes any JSON writer needs.
void append_json_string(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buffer[8];
            std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(c));
            out += buffer;
        } else {
            out += c;
        }
    }
    out += '"';
}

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
    std::string input;
    int id = 0;
    for (const auto& m : corpus(100000)) {
        input += "{\"id\":" + std::to_string(id++) + ",\"text\":";
        append_json_string(input, m);
        input += "}\n";
    }
    // On one core: the thread's processor time, which other work on the machine does not stretch.
    const auto cpu_now = [] {
        timespec ts{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
    };
    std::vector<double> echo_s, parse_s;
    for (auto _ : state) {
        const double t0 = cpu_now();
        benchmark::DoNotOptimize(run_lines(input, append_json_string));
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
