// How orvex-cli backtest shows its terminal lines and progress: on a pipe and on a terminal (a
// pseudo-terminal), with --color, --quiet and NO_COLOR.
#include "cli/cli_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <pty.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using orvex::testing::quoted;

const fs::path DEMO = fs::path(ORVEX_EXAMPLES_DIR) / "demo";
constexpr const char* HEADER_COLOUR = "\033[1;33m";
constexpr const char* ERASE_LINE = "\r\033[K";

// Runs command with /bin/sh on a pseudo-terminal that is its stdout and stderr; the output and
// the exit status.
std::pair<std::string, int> run_on_terminal(const std::string& command) {
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    std::string out;
    char buffer[4096];
    // Reading ends with EIO once the program has exited and closed the terminal.
    for (ssize_t n; (n = ::read(terminal, buffer, sizeof buffer)) > 0;) {
        out.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(terminal);
    int raw = 0;
    ::waitpid(pid, &raw, 0);
    return {out, WIFEXITED(raw) ? WEXITSTATUS(raw) : -1};
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

TEST(TerminalStyle, ColoursAndProgressFollowTheTerminalTheOptionsAndNoColor) {
    const fs::path dir = fs::temp_directory_path() / ("orvex_style_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // orvex-cli backtest of the demo with the environment's NO_COLOR and TERM set by env.
    const auto backtest = [&](const std::string& env) {
        return "env -u NO_COLOR TERM=xterm " + env + " " + quoted(ORVEX_CLI) +
               " backtest --messages " + quoted(DEMO / "result.json") + " --prices " +
               quoted(DEMO / "xauusd_m1.csv") + " --tp 2 --report " + quoted(dir / "r.xlsx");
    };
    struct Case {
        const char* what;
        std::string command;
        bool terminal;
        bool colour;
        bool progress;
    };
    const std::vector<Case> cases = {
        {"a pipe", backtest("") + " 2>&1", false, false, false},
        {"a pipe, --color always", backtest("") + " --color always 2>&1", false, true, false},
        {"a terminal", backtest(""), true, true, true},
        {"a terminal, NO_COLOR", backtest("NO_COLOR=1"), true, false, true},
        {"a terminal, NO_COLOR empty", backtest("NO_COLOR="), true, true, true},
        {"a terminal, NO_COLOR, --color always", backtest("NO_COLOR=1") + " --color always", true,
         true, true},
        {"a terminal, --color never", backtest("") + " --color never", true, false, true},
        {"a dumb terminal", backtest("TERM=dumb"), true, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [out, status] = c.terminal ? run_on_terminal(c.command) : [&] {
            const auto o = orvex::testing::run(c.command);
            return std::pair{o.text, WEXITSTATUS(o.status)};
        }();
        EXPECT_EQ(status, 0) << out;
        EXPECT_TRUE(has(out, "Saved: " + (dir / "r.xlsx").string())) << out;
        EXPECT_EQ(has(out, HEADER_COLOUR), c.colour) << out;
        EXPECT_EQ(has(out, ERASE_LINE), c.progress) << out;
    }

    // --quiet: nothing on a terminal when all goes well; the lines on stderr when the run fails.
    const auto [quiet, quiet_status] = run_on_terminal(backtest("") + " --quiet");
    EXPECT_EQ(quiet_status, 0);
    EXPECT_EQ(quiet, "");
    const auto failed = orvex::testing::run(
        backtest("") + " --prices " + quoted(dir / "missing.csv") + " --quiet 2>&1 >/dev/null");
    EXPECT_EQ(WEXITSTATUS(failed.status), 1);
    EXPECT_TRUE(has(failed.text, "CSV Error: ")) << failed.text;

    const auto bad = orvex::testing::run(backtest("") + " --color sometimes 2>&1");
    EXPECT_EQ(WEXITSTATUS(bad.status), 2);
    EXPECT_TRUE(has(bad.text, "--color expects auto, always or never")) << bad.text;
    fs::remove_all(dir);
}

} // namespace
