// Whole orvex-cli commands, run as processes the way a user runs them, on generated inputs written
// to a temporary folder when a benchmark first needs them: 5 years of 1-minute candles in the
// cache format (2019 to 2023, 1.88 million rows), chat messages as JSON lines spread over them
// (3 in 10 gold signals near the market), and a mixed channel corpus for the parser. Commands that
// are compared run alternately, so that both meet the same machine; the counters are medians.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// What one finished process cost, as the kernel counted it. Its peak memory is at least this
// program's own (the kernel counts the spawning process's memory up to the exec), so this
// program stays small: the inputs are written by bench_inputs in a process of its own.
struct ProcessRun {
    double wall_s = 0.0;
    double cpu_s = 0.0; // user and system time
    double peak_mb = 0.0;
    int status = -1;
};

// Runs argv with stdin from `in` and stdout into `out` (/dev/null when empty), stderr dropped.
ProcessRun run_process(const std::vector<std::string>& argv, const fs::path& in = "/dev/null",
                       const fs::path& out = "/dev/null") {
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, in.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&files, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    ProcessRun run;
    const auto start = steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, args[0], &files, nullptr, args.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&files);
        std::fprintf(stderr, "cannot start %s\n", args[0]);
        return run;
    }
    posix_spawn_file_actions_destroy(&files);
    rusage usage{};
    int status = 0;
    ::wait4(pid, &status, 0, &usage);
    run.wall_s = duration<double>(steady_clock::now() - start).count();
    const auto secs = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6;
    };
    run.cpu_s = secs(usage.ru_utime) + secs(usage.ru_stime);
    run.peak_mb = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (run.status != 0 && run.status != 3) {
        std::fprintf(stderr, "exit status %d: %s ...\n", run.status, argv.back().c_str());
    }
    return run;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 == 1 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0;
}

// The figures of one command over a benchmark's iterations.
struct Figures {
    std::vector<double> wall, cpu, peak;

    void add(const ProcessRun& r) {
        wall.push_back(r.wall_s);
        cpu.push_back(r.cpu_s);
        peak.push_back(r.peak_mb);
    }
    void report(benchmark::State& state, const std::string& name) const {
        state.counters[name + "_s"] = median(wall);
        state.counters[name + "_cpu_s"] = median(cpu);
        state.counters[name + "_peak_MB"] = median(peak);
    }
};

// The temporary folder and the inputs written into it so far, each once per process.
class Inputs {
public:
    Inputs() : dir_(fs::temp_directory_path() / ("orvex_run_bench_" + std::to_string(::getpid()))) {
        fs::create_directories(dir_);
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;

    const fs::path& dir() const { return dir_; }

    // name in the folder, written by `bench_inputs what FILE more...` the first time.
    fs::path generated(const std::string& name, const std::string& what,
                       const std::vector<std::string>& more = {}) {
        const fs::path path = dir_ / name;
        if (written_.insert(name).second) {
            std::vector<std::string> argv{BENCH_INPUTS, what, path.string()};
            argv.insert(argv.end(), more.begin(), more.end());
            run_process(argv);
        }
        return path;
    }

    fs::path five_years() { return generated("xauusd_m1.csv", "prices"); }
    fs::path chat(std::size_t count) {
        return generated("chat_" + std::to_string(count) + ".jsonl", "chat",
                         {std::to_string(count)});
    }

private:
    fs::path dir_;
    std::set<std::string> written_;
};

Inputs& inputs() {
    static Inputs in;
    return in;
}

const std::string CLI = ORVEX_CLI;

std::vector<std::string> load_command(const fs::path& prices) {
    return {CLI, "load", prices.string()};
}

std::vector<std::string> backtest_command(const fs::path& messages, const fs::path& prices,
                                          const std::vector<std::string>& extra = {}) {
    std::vector<std::string> argv{CLI,          "backtest",
                                  "--messages", messages.string(),
                                  "--prices",   prices.string(),
                                  "--tp",       "2",
                                  "--report",   (inputs().dir() / "report.xlsx").string()};
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
}

// A whole backtest of `messages` messages with its workbook against one load of the same price
// file, alternately. backtest_over_load is the ratio of their medians; per_msg_beyond_load_us the
// backtest's time beyond the load per message.
void backtest_against_load(benchmark::State& state, std::size_t messages) {
    Inputs& in = inputs();
    const fs::path prices = in.five_years();
    const auto load = load_command(prices);
    const auto backtest = backtest_command(in.chat(messages), prices);
    run_process(load); // warms the page cache
    Figures loads, backtests;
    for (auto _ : state) {
        loads.add(run_process(load));
        backtests.add(run_process(backtest));
        state.SetIterationTime(loads.wall.back() + backtests.wall.back());
    }
    loads.report(state, "load");
    backtests.report(state, "backtest");
    state.counters["backtest_over_load"] = median(backtests.wall) / median(loads.wall);
    state.counters["per_msg_beyond_load_us"] =
        (median(backtests.wall) - median(loads.wall)) / static_cast<double>(messages) * 1e6;
}

// 50,000 messages on the 5 years (the goal is a backtest_over_load of at most 2).
void BM_WholeBacktestVsLoad(benchmark::State& state) { backtest_against_load(state, 50000); }
BENCHMARK(BM_WholeBacktestVsLoad)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

// 1,000,000 messages on the 5 years: the cost per message beyond the load and the peak memory.
void BM_MillionMessages(benchmark::State& state) { backtest_against_load(state, 1000000); }
BENCHMARK(BM_MillionMessages)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// A Telegram Desktop export of 400,000 messages (result.json, about 200 MB) over the 5 years'
// first 21 months, its signals near the market: the whole backtest against one load.
void BM_ExportBacktest(benchmark::State& state) {
    Inputs& in = inputs();
    const fs::path prices = in.five_years();
    const auto load = load_command(prices);
    const auto backtest = backtest_command(in.generated("result.json", "export"), prices);
    run_process(load);
    Figures loads, backtests;
    for (auto _ : state) {
        loads.add(run_process(load));
        backtests.add(run_process(backtest));
        state.SetIterationTime(backtests.wall.back());
    }
    loads.report(state, "load");
    backtests.report(state, "backtest");
    state.counters["backtest_over_load"] = median(backtests.wall) / median(loads.wall);
}
BENCHMARK(BM_ExportBacktest)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// 20 years of candles (2004 to 2023) and 50,000 messages of the last five: the run without a
// period against the same run given the messages' first day with --from.
void BM_LongPricesShortChat(benchmark::State& state) {
    Inputs& in = inputs();
    const fs::path prices = in.generated("xauusd_m1_20y.csv", "prices", {"2004", "2024"});
    const fs::path chat = in.chat(50000);
    const auto open_ended = backtest_command(chat, prices);
    const auto from = backtest_command(chat, prices, {"--from", "2019-01-01"});
    run_process(load_command(prices));
    Figures whole, given;
    for (auto _ : state) {
        whole.add(run_process(open_ended));
        given.add(run_process(from));
        state.SetIterationTime(whole.wall.back());
    }
    whole.report(state, "open_ended");
    given.report(state, "from");
}
BENCHMARK(BM_LongPricesShortChat)->UseManualTime()->Iterations(3)->Unit(benchmark::kSecond);

// Counts the lines of two files that differ, and the lines of the longer one beyond the other.
double differing_lines(const fs::path& a, const fs::path& b) {
    std::ifstream fa(a), fb(b);
    std::string la, lb;
    double differ = 0;
    for (;;) {
        const bool ra = static_cast<bool>(std::getline(fa, la));
        const bool rb = static_cast<bool>(std::getline(fb, lb));
        if (!ra && !rb) {
            return differ;
        }
        differ += (ra != rb || la != lb) ? 1 : 0;
    }
}

// `orvex-cli parse` on 100,000 messages of the mixed corpus against the plain Python `re`
// reference of the same cascade (reference_cascade.py), alternately: the command as it runs (on
// every core) and pinned to one core, where the processor time compares one core with one.
// python_over_parse is the wall-time ratio, python_over_parse_one_core the processor-time ratio on
// one core; differing_lines counts the messages on which the two disagree, which should be none.
void BM_ParseVsPythonReference(benchmark::State& state) {
    Inputs& in = inputs();
    const fs::path corpus = in.generated("corpus.jsonl", "corpus", {"100000"});
    const fs::path ours = in.dir() / "parse_cli.out";
    const fs::path python = in.dir() / "parse_python.out";
    const std::vector<std::string> cli{CLI, "parse"};
    const std::vector<std::string> one_core{TASKSET, "-c", "0", CLI, "parse"};
    const std::vector<std::string> reference{PYTHON,
                                             std::string(BENCH_DIR) + "/reference_cascade.py"};
    Figures parse, pinned, ref;
    for (auto _ : state) {
        parse.add(run_process(cli, corpus, ours));
        pinned.add(run_process(one_core, corpus, ours));
        ref.add(run_process(reference, corpus, python));
        state.SetIterationTime(parse.wall.back());
    }
    parse.report(state, "parse");
    pinned.report(state, "parse_one_core");
    ref.report(state, "python");
    state.counters["python_over_parse"] = median(ref.wall) / median(parse.wall);
    state.counters["python_over_parse_one_core"] = median(ref.cpu) / median(pinned.cpu);
    state.counters["one_core_msgs_per_cpu_s"] = 100000 / median(pinned.cpu);
    state.counters["differing_lines"] = differing_lines(ours, python);
}
BENCHMARK(BM_ParseVsPythonReference)->UseManualTime()->Iterations(5)->Unit(benchmark::kSecond);

} // namespace

BENCHMARK_MAIN();
