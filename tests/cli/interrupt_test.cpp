// Ctrl-C and SIGTERM sent to orvex-cli in the middle of long work: a download from a service that
// does not answer, a flood wait of Telegram (the scripted stand-in library) and a sign-in
// prompt. The command stops as the window's Stop button stops a run, closes the Telegram client,
// leaves no temporary file and exits with 130 or 143 within a second.
#include "feed/fake_chart_service.h"

#include "cli/cli_process.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program; the constructor of Cli walks the array to hand the
// variables on to the child.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using nlohmann::json;

const fs::path DEMO = fs::path(ORVEX_EXAMPLES_DIR) / "demo";
// The same text is the --group argument and, through std::stoll, the id of the chat in
// small_chat(), so the two cannot drift apart.
constexpr const char* GROUP = "-1001234567890";

// orvex-cli running with its stdout and stderr in one pipe and its stdin a pipe held open.
class Cli {
public:
    Cli(const fs::path& program, const std::vector<std::string>& args,
        const std::vector<std::string>& env) {
        int out[2];
        int in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0) {
            return;
        }
        std::vector<std::string> words = {program.string()};
        words.insert(words.end(), args.begin(), args.end());
        // The variables of the case come before the inherited ones: where a name occurs twice,
        // glibc's getenv returns the first.
        std::vector<std::string> variables = env;
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string variable = *e;
            // Credentials set in the shell that runs the tests are left out, so the child gets
            // them from the orvex_config.json that SetUp writes.
            if (!variable.starts_with("ORVEX_API_")) {
                variables.push_back(variable);
            }
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::dup2(out[1], STDERR_FILENO);
            // The pointers refer into the strings of words, which have to outlive the execve call;
            // execve also needs the null pointer at the end of both arrays.
            std::vector<char*> argv;
            for (std::string& w : words) {
                argv.push_back(w.data());
            }
            argv.push_back(nullptr);
            std::vector<char*> envp;
            for (std::string& v : variables) {
                envp.push_back(v.data());
            }
            envp.push_back(nullptr);
            ::execve(argv[0], argv.data(), envp.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(in[0]);
        // The parent has closed its copy of the write end, so a read meets the end of the output
        // once the child is gone. It keeps the write end of stdin, so a prompt blocks instead of
        // meeting the end of input.
        out_ = out[0];
        in_ = in[1];
    }
    ~Cli() {
        // Reached with a running child when an ASSERT leaves the test early or stop_with gives up.
        // A child already reaped must not be signalled, because the system may have given its pid
        // to another process.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::close(out_);
        ::close(in_);
    }
    // A copy would close the same descriptors and kill the same child a second time.
    Cli(const Cli&) = delete;
    Cli& operator=(const Cli&) = delete;

    // Reads the output until ready says so; false after the time-out.
    bool wait_until(const std::function<bool(const std::string&)>& ready, milliseconds limit) {
        const auto deadline = steady_clock::now() + limit;
        // The condition may look at something other than the output, as asked_the_service does, so
        // it is tried again after at most about 20 ms even when the command prints nothing.
        while (!ready(output_)) {
            if (steady_clock::now() > deadline) {
                return false;
            }
            read_some(20);
        }
        return true;
    }

    // Sends the signal and waits for the exit: the status and how long it took.
    std::pair<int, milliseconds> stop_with(int signal) {
        // The clock starts before the signal goes out, so the measured time includes its delivery.
        const auto sent = steady_clock::now();
        ::kill(pid_, signal);
        int raw = 0;
        // With WNOHANG, waitpid returns 0 while the child runs. A child that ignores the signal
        // therefore costs 10 seconds and yields -1, with exited_ still false so that the
        // destructor kills it.
        while (::waitpid(pid_, &raw, WNOHANG) == 0) {
            if (steady_clock::now() - sent > 10s) {
                return {-1, duration_cast<milliseconds>(steady_clock::now() - sent)};
            }
            std::this_thread::sleep_for(5ms);
        }
        exited_ = true;
        // Taken before the rest of the output is read, so that reading does not count towards the
        // one-second limit.
        const auto took = duration_cast<milliseconds>(steady_clock::now() - sent);
        // The rest of the output, up to its end.
        while (read_some(1000)) {
        }
        // A child killed by the signal itself gives -1. The expected 130 (128 + 2 for SIGINT) and
        // 143 (128 + 15 for SIGTERM) thus have to come from the command's own exit.
        return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, took};
    }

    const std::string& output() const { return output_; }

private:
    // Appends at most one buffer to output_. False stands for a time-out, an error and the end of
    // the output alike: stop_with ends its reading on it, while wait_until ignores it and goes by
    // its deadline.
    bool read_some(int timeout_ms) {
        pollfd p{out_, POLLIN, 0};
        if (::poll(&p, 1, timeout_ms) <= 0) {
            return false;
        }
        char buffer[4096];
        const ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n <= 0) {
            return false;
        }
        output_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    int in_ = -1;
    // Set once waitpid has reaped the child; from then on pid_ must not be used.
    bool exited_ = false;
    std::string output_;
};

std::vector<fs::path> temporary_files(const fs::path& dir) {
    std::vector<fs::path> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        if (entry.path().extension() == ".tmp") {
            out.push_back(entry.path());
        }
    }
    return out;
}

// A group of the stand-in account with a few messages of the demo's weeks.
json small_chat() {
    json messages = json::array();
    // One message a minute: id 1 is dated 1709625660 and id 5 1709625900, which is 08:05 UTC on 5
    // March 2024.
    for (int id = 1; id <= 5; ++id) {
        messages.push_back({{"id", id},
                            {"date", 1709625600 + id * 60},
                            {"content",
                             {{"@type", "messageText"},
                              {"text", {{"@type", "formattedText"}, {"text", "hello"}}}}}});
    }
    return {{"id", std::stoll(GROUP)}, {"title", "Gold Room"}, {"messages", messages}};
}

class Interrupted : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = orvex::testing::program_folder("orvex_cli_interrupt_", ORVEX_CLI, ORVEX_TDSTUB);
        std::ofstream(dir_ / "orvex_config.json")
            << json{{"api_id", "12345"}, {"api_hash", "0123456789abcdef"}};
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Has to run before the command starts, since it writes the scenario that the returned
    // variables point to. The cases share dir_, so a call replaces the scenario of the case
    // before.
    std::vector<std::string> stub_env(const json& scenario) const {
        std::ofstream(dir_ / "scenario.json") << scenario;
        return {"TDSTUB_SCENARIO=" + (dir_ / "scenario.json").string(),
                "TDSTUB_JOURNAL=" + (dir_ / "journal.json").string()};
    }
    // The requests of the given type that the stand-in received.
    int requests_of(const std::string& type) const {
        std::ifstream in(dir_ / "journal.json");
        const json journal = json::parse(in, nullptr, false);
        int n = 0;
        for (const json& r : journal.value("requests", json::array())) {
            n += r.value("@type", "") == type ? 1 : 0;
        }
        return n;
    }

    fs::path dir_;
};

// The text is captured by value because the returned function outlives the argument.
auto shows(const std::string& text) {
    return [text](const std::string& output) { return output.find(text) != std::string::npos; };
}

TEST_F(Interrupted, ASignalStopsTheWorkWithinASecond) {
    orvex::testing::FakeChartService service;
    service.set_hang(true);
    // The service is shared by the cases and its list of requests keeps growing. Without this
    // baseline the second download would count as underway through the requests of the first, and
    // the signal could arrive during start-up.
    std::size_t seen = 0; // the requests of the cases before
    const auto asked_the_service = [&](const std::string&) {
        return service.requests().size() > seen;
    };
    const std::string cache = (dir_ / "cache").string();
    const std::string report = (dir_ / "r.xlsx").string();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        json scenario;
        // Tells when the command is in the middle of the work the case is about; the signal is not
        // sent before that.
        std::function<bool(const std::string&)> underway;
        int signal;
        int status;
        const char* last_words; // what the command says when it stops
    };
    // The flood wait of 120 seconds is far longer than the 20 seconds allowed for reaching it and
    // the one second for stopping, so a quick exit cannot come from the wait running out.
    const std::vector<Case> cases = {
        {"the run's download",
         {"backtest", "--messages", (DEMO / "result.json").string(), "--download", "--prices",
          cache, "--service-url", service.url(), "--report", report},
         json::object(),
         asked_the_service,
         SIGINT,
         130,
         "[!] BACKTEST ABORTED. No results saved."},
        {"orvex-cli download",
         {"download", "--from", "2024-03-01", "--to", "2024-03-31", "--out", cache, "--service-url",
          service.url()},
         json::object(),
         asked_the_service,
         SIGTERM,
         143,
         "Download stopped."},
        {"a flood wait of Telegram",
         {"backtest", "--group", GROUP, "--prices", (DEMO / "xauusd_m1.csv").string(), "--report",
          report},
         {{"chats", {small_chat()}},
          {"flood", {{"getChatHistory", {{"times", 1}, {"retry_after", 120}}}}}},
         shows("Telegram's flood limit: waiting"),
         SIGTERM,
         143,
         "[!] BACKTEST ABORTED. No results saved."},
        {"the sign-in prompt",
         {"login"},
         {{"authorized", false}},
         shows("Phone number"),
         SIGINT,
         130,
         "Login cancelled."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The journal of the case before would otherwise be there to be counted by requests_of().
        fs::remove(dir_ / "journal.json");
        // asked_the_service holds seen by reference, so this moves its baseline for the command
        // about to start.
        seen = service.requests().size();
        Cli cli(dir_ / "orvex-cli", c.args, stub_env(c.scenario));
        ASSERT_TRUE(cli.wait_until(c.underway, 20s)) << cli.output();
        const auto [status, took] = cli.stop_with(c.signal);
        EXPECT_EQ(status, c.status) << cli.output();
        EXPECT_LT(took, 1s) << cli.output();
        EXPECT_NE(cli.output().find(c.last_words), std::string::npos) << cli.output();
        // The search is recursive and the price cache lies under dir_, so a half-written download
        // is found as well.
        EXPECT_EQ(temporary_files(dir_), std::vector<fs::path>{});
        EXPECT_FALSE(fs::exists(report));
        // The two download cases have an empty scenario and are not checked for a closed client.
        if (!c.scenario.empty()) {
            EXPECT_EQ(requests_of("close"), 1) << "the Telegram client closed once";
        }
    }
}

} // namespace
