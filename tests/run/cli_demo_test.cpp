/*
 * Runs the built command-line program as a child process and judges it from outside: by its exit
 * status, its printed text and the files it leaves behind. The tests work in temp folders named
 * after the process id, build a shell command with quoted paths, hand it to the shared run helper
 * and compare the captured output with fixed text or files on disk. Workbook and JSON contents are
 * read back through Python, so a fault in the program's writer can't hide behind its own reader.
 * Later tests cover failed, interrupted and out-of-space saves, then refused arguments.
 */
#include "feed/fake_chart_service.h"

#include "cli/cli_process.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

using orvex::testing::Output;
using orvex::testing::quoted;
using orvex::testing::run;
using orvex::testing::slurp;

TEST(CliBacktest, DemoGivesExpectedSummaryAndWorkbook) {
    // The process id in the name keeps test processes running at the same time out of each other's
    // folders.
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_demo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path report = dir / "demo.xlsx";
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    // The trailing 2>&1 folds stderr into the captured text, so the comparison below covers both
    // streams and a stray warning after the summary would fail it.
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(examples / "demo" / "result.json") + " --prices " +
                           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
                           quoted(report) + " 2>&1");
    // The status is compared raw: 0 can only mean a normal exit with code 0, while a nonzero exit
    // code has to be unpacked with WEXITSTATUS, as further tests do.
    EXPECT_EQ(out.status, 0) << out.text;
    const std::string expected = slurp(fs::path(ORVEX_TEST_DATA_DIR) / "run" / "demo_summary.txt") +
                                 "\n  Saved: " + report.string() + "\n";
    // Must stop the test here: with shorter output the unsigned subtraction on the next line would
    // wrap and substr would throw.
    ASSERT_GE(out.text.size(), expected.size());
    // Only the tail is compared. Lines printed before the summary may change freely, but nothing
    // may follow the Saved line.
    EXPECT_EQ(out.text.substr(out.text.size() - expected.size()), expected);
    EXPECT_EQ(out.text.find("\033["), std::string::npos) << "no colours when not a terminal";

    // The workbook, read back by an independent reader.
    const Output book = run("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook("
                            "sys.argv[1]); ws=wb['Trades']; print(wb.sheetnames, "
                            "int(ws.auto_filter.ref.split(':')[1][1:]) - 2, "
                            "ws['B2'].value)\" " +
                            quoted(report));
    // Row 2 of Trades holds the headers (B2 is "Dir"), so the filter range ends at row 96 for 94
    // trades: the script drops the single column letter of the range's last cell and computes 96 -
    // 2.
    EXPECT_EQ(book.text, "['Dashboard', 'Trades', 'Equity', 'Monthly'] 94 Dir\n");
    fs::remove_all(dir);
}

TEST(CliBacktest, MonthlyTableAfterTheSummaryAndJsonDocument) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_monthly_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    const Output out =
        run(std::string(ORVEX_CLI) + " backtest --messages " +
            quoted(examples / "demo" / "result.json") + " --prices " +
            quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
            quoted(dir / "demo.xlsx") + " --monthly --json " + quoted(dir / "demo.json") + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    // The demo trades all close in one month, so the month, year and grand total rows must be
    // identical. The figures also check each other: 57 + 37 = 94 trades, 57 / 94 = 60.6%, and
    // -10.36 + 18.21 = 7.85 net.
    const std::string table =
        "\n  Saved: " + (dir / "demo.xlsx").string() +
        "\n"
        "\n  MONTHLY  (by close, UTC; profits in pts)\n"
        "  Month       Trades  Wins Losses Ambig Win rate       Net     PF     Best    Worst   BUY "
        "net  SELL net\n"
        "  2024-03         94    57     37     0    60.6%     +7.85   1.03    +6.49    -9.24    "
        "-10.36    +18.21\n"
        "  2024 total      94    57     37     0    60.6%     +7.85   1.03    +6.49    -9.24    "
        "-10.36    +18.21\n"
        "  Total           94    57     37     0    60.6%     +7.85   1.03    +6.49    -9.24    "
        "-10.36    +18.21\n";
    ASSERT_GE(out.text.size(), table.size());
    EXPECT_EQ(out.text.substr(out.text.size() - table.size()), table);

    // The document, read back by an independent reader: the trades, the statistics and the
    // monthly rows agree with each other.
    const Output doc = run(
        "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); t=d['trades']; "
        "m=d['monthly']; print(len(t), d['statistics']['total'], m['overall']['all']['trades'], "
        "round(sum(x['pnl_pts'] for x in t if x['result'] in ('WIN','LOSS')), 3), "
        "round(d['statistics']['total_pts'], 3), [r['month'] for r in m['months']], "
        "t[0]['hit_candle'], t[0]['rr'] is not None)\" " +
        quoted(dir / "demo.json"));
    // The trade list, the statistics and the monthly part each report 94. The sum over WIN and
    // LOSS trades equals the stored total of 7.845, which the printed table shows rounded as
    // +7.85.
    EXPECT_EQ(doc.text, "94 94 94 7.845 7.845 ['2024-03'] 2024-03-04 04:25:00 True\n");
    fs::remove_all(dir);
}

TEST(CliBacktest, DownloadsIntoThePriceFolderFirst) {
    using namespace std::chrono;
    const fs::path dir = fs::temp_directory_path() / ("orvex_cli_dl_" + std::to_string(::getpid()));
    // Process ids get reused, so a folder left by an earlier run could already hold prices and
    // make the download look successful.
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the program reads it.
    std::ofstream(dir / "chat.jsonl")
        << "{\"id\": 1, \"date\": \"2024-03-04T10:00:00Z\", \"text\": \"XAUUSD BUY 2006\\nTP1 "
           "2008\\nTP2 2010\\nSL 1996\"}\n";
    // Has to stay alive until run returns, because the child process fetches its prices from this
    // object's URL.
    orvex::testing::FakeChartService service;
    std::vector<orvex::testing::FakeChartService::Row> rows;
    const auto day = sys_days(2024y / March / 4);
    // One row per minute for the whole day, rising 0.01 each time. The message time, 10:00, is
    // minute 600, where the price is 2000 + 6.00 = 2006.00, the entry asked for. The high reaches
    // TP2 at 2010 around minute 950, and no low goes under 1999.5, so the stop at 1996 is never
    // touched and the trade must win.
    for (int i = 0; i < 24 * 60; ++i) {
        const double c = 2000.0 + i * 0.01;
        rows.push_back({duration_cast<milliseconds>((day + minutes(i)).time_since_epoch()).count(),
                        {c, c + 0.5, c - 0.5, c, 1.0}});
    }
    service.set_rows(rows);
    // The prices path names a folder that doesn't exist yet; the run has to create it and fill it
    // before the backtest can load anything.
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(dir / "chat.jsonl") + " --prices " + quoted(dir / "prices") +
                           " --from 2024-03-04 --to 2024-03-04 --tp 2 --group-name G --download "
                           "--service-url " +
                           service.url() + " --report " + quoted(dir / "g.xlsx") + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_TRUE(fs::exists(dir / "prices" / "xauusd_m1.csv"));
    // 1,440 is 24 * 60, the full day. With --from and --to on the same date, this also shows that
    // the end date is included.
    EXPECT_NE(out.text.find("  1,440 rows  |  Loaded range: 2024-03-04 to 2024-03-04"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("  [WIN ]  2024-03-04 10:00 UTC  BUY  E=2006.00"), std::string::npos)
        << out.text;
    EXPECT_TRUE(fs::exists(dir / "g.xlsx"));
    fs::remove_all(dir);
}

// Returns the command without any redirection, so callers can append their own: one merges stderr
// into the output, another discards everything and runs it in the background.
std::string demo_backtest(const fs::path& report) {
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    return std::string(ORVEX_CLI) + " backtest --messages " +
           quoted(examples / "demo" / "result.json") + " --prices " +
           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " + quoted(report);
}

// Looks only at the folder itself, not at subfolders, and returns bare file names. The iteration
// order is unspecified, so callers expect at most one name. The folder must exist, or the iterator
// throws.
std::vector<std::string> temp_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".tmp") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

TEST(CliBacktest, TradeOptionsOnTheDemo) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_options_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    // Risk sizing needs both of the last two options: --risk-pct without --balance is refused, as
    // the error cases at the end show.
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(examples / "demo" / "result.json") + " --prices " +
                           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
                           quoted(dir / "demo.xlsx") +
                           " --spread 0.3 --be-after 1 --risk-pct 1 --balance 10000 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    // The cost per trade is spread plus commission, 0.30 + 0.00 here, since no commission is
    // given.
    EXPECT_NE(out.text.find("  Strategy: Close at TP2\n  Trade management: costs 0.30 pts/trade "
                            "(spread 0.30 + commission 0.00)  |  break-even after TP1  |  risk "
                            "1.00% of 10000.00 per trade\n"),
              std::string::npos)
        << out.text;
    // Matched only up to the month: some trade must end at break-even, whichever it is.
    EXPECT_NE(out.text.find("\n  [BE  ]  2024-03-"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\n  Break-even [BE]   : "), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\n  -- MONEY --\n  Net result        : "), std::string::npos)
        << out.text;
    fs::remove_all(dir);
}

TEST(CliBacktest, ReportNotWrittenExitsOneAfterTheSameLines) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_rep_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A folder where the report should go: the save fails even for root.
    fs::create_directories(dir / "taken.xlsx");
    const Output out = run(demo_backtest(dir / "taken.xlsx") + " 2>&1");
    // The exit code sits inside the wait status rather than being equal to it, so it is extracted
    // before comparing with 1.
    EXPECT_EQ(WEXITSTATUS(out.status), 1) << out.text;
    const std::string summary = slurp(fs::path(ORVEX_TEST_DATA_DIR) / "run" / "demo_summary.txt");
    // The summary must come out in full ahead of the error, so a failed save doesn't cost the user
    // the results.
    EXPECT_NE(out.text.find(summary +
                            "\n  [ERROR] Could not save: " + (dir / "taken.xlsx").string() + "\n"),
              std::string::npos)
        << out.text;
    // A failed save must also clean up the temporary file it was writing next to the target.
    EXPECT_TRUE(temp_files(dir).empty());

    // A folder that does not exist yet is created.
    const Output nested = run(demo_backtest(dir / "new" / "sub" / "r.xlsx") + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(nested.status), 0) << nested.text;
    EXPECT_TRUE(fs::exists(dir / "new" / "sub" / "r.xlsx"));
    fs::remove_all(dir);
}

TEST(CliBacktest, KilledWhileWritingKeepsTheOldReportAndTheNextRunClearsItsLeftovers) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_kill_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path report = dir / "r.xlsx";
    std::ofstream(report) << "previous";
    // The delays aim the kill at different stages of the run. Which stage each one hits depends on
    // the machine, so the check below accepts either outcome.
    for (const char* delay : {"0.05", "0.15", "0.3", "0.5"}) {
        std::string killed = demo_backtest(report);
        killed += " >/dev/null 2>&1 & pid=$!; sleep ";
        killed += delay;
        // SIGKILL can't be caught, so the program gets no chance to clean up. The wait makes sure
        // the process is gone before the report is read.
        run("(" + killed + "; kill -9 $pid; wait $pid) 2>/dev/null");
        const std::string now = slurp(report);
        // Either the old report, whole, or a whole new one (a workbook is a zip archive).
        EXPECT_TRUE(now == "previous" || now.starts_with("PK")) << delay;
    }
    // A leftover of a process that is gone goes; one of a running process stays.
    const std::string gone = ".~r.xlsx.999999999.0badcafe.tmp";
    // This test's own process id is in use for as long as the test runs, so the file named after
    // it must be treated as belonging to a live writer.
    const std::string alive = ".~r.xlsx." + std::to_string(::getpid()) + ".0badcafe.tmp";
    std::ofstream(dir / gone) << "x";
    std::ofstream(dir / alive) << "x";
    const Output out = run(demo_backtest(report) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(out.status), 0) << out.text;
    // Exactly one name may remain. This also proves that temporary files left by the killed runs
    // above are gone, along with the final run's own.
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{alive});
    fs::remove_all(dir);
}

// A full disk: a small file system of its own, where mounting one is allowed (root).
TEST(CliBacktest, FullDiskKeepsThePreviousReport) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_full_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The check for root comes first, so an ordinary user never attempts the mount. A refused
    // mount, as in a restricted container, skips the test instead of failing it.
    if (::geteuid() != 0 ||
        run("mount -t tmpfs -o size=64k orvex_full " + quoted(dir) + " 2>&1").status != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const fs::path report = dir / "r.xlsx";
    // Written before the filler, while there is still room for it.
    std::ofstream(report) << "previous";
    // Asks for 200 KB on a 64 KB file system, so dd stops when the space runs out. Its failure is
    // the goal and its status is ignored.
    run("dd if=/dev/zero of=" + quoted(dir / "filler") + " bs=1k count=200 2>/dev/null");
    const Output out = run(demo_backtest(report) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(out.status), 1) << out.text;
    EXPECT_NE(out.text.find("[ERROR] Could not save: " + report.string()), std::string::npos)
        << out.text;
    EXPECT_EQ(slurp(report), "previous");
    EXPECT_TRUE(temp_files(dir).empty());
    // Has to come before the removal, because a folder can't be deleted while a file system is
    // mounted on it.
    run("umount " + quoted(dir));
    fs::remove_all(dir);
}

TEST(CliBacktest, UsageAndInputErrors) {
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Status 2 marks a refused command line, status 1 input that couldn't be read. The missing
    // messages file serves as a probe: if options were checked after opening it, those cases would
    // end with status 1 and the wrong message. In the last case 1e3 has to pass as a balance, so
    // that the refusal comes from the 101 percent risk.
    for (const Case& c : {
             Case{"--prices x", 2, "--messages FILE or --group ID is required"},
             Case{"--messages m --prices p --group -1001", 2,
                  "--messages and --group cannot be used together"},
             Case{"--messages m", 2, "--messages needs --prices"},
             Case{"--group abc", 2, "--group expects a number, got \"abc\""},
             Case{"--group -1001 --group-name G", 2, "--group-name goes with --messages"},
             Case{"--messages m --prices p --tp 11", 2, "--tp expects a level from 1 to 10"},
             Case{"--messages m --prices p --from 2024-02-30", 2, "--from expects a date"},
             Case{"--messages m --prices p --service-url http://127.0.0.1:1", 2,
                  "--service-url needs --download"},
             Case{"--messages /nonexistent/m.json --prices p", 1,
                  "Cannot open messages file: /nonexistent/m.json"},
             // Bad trade options are refused before anything is read.
             Case{"--messages /nonexistent/m.json --prices p --commission -1", 2,
                  "The commission must be 0 or more points."},
             Case{"--messages /nonexistent/m.json --prices p --partials 50,30", 2,
                  "The partial-close shares must sum to 100 (they sum to 80)."},
             Case{"--messages /nonexistent/m.json --prices p --partials 50,,50", 2,
                  "Partial closes must be percentages separated by commas, got \"50,,50\"."},
             Case{"--messages /nonexistent/m.json --prices p --be-after 0", 2,
                  "The break-even TP number must be from 1 to 10."},
             Case{"--messages /nonexistent/m.json --prices p --spread 1pt", 2,
                  "The spread must be a number, got \"1pt\"."},
             Case{"--messages /nonexistent/m.json --prices p --risk-pct 2", 2,
                  "A risk per trade needs a starting balance."},
             Case{"--messages /nonexistent/m.json --prices p --balance 1e3 --risk-pct 101", 2,
                  "The risk per trade must be a percentage above 0 and at most 100."},
         }) {
        // Adds the arguments to any failure in this pass, since all cases share the same two
        // checks.
        SCOPED_TRACE(c.args);
        // The arguments go to the shell unquoted so that it splits them into words; a new case
        // must avoid characters the shell treats specially.
        const Output out = run(std::string(ORVEX_CLI) + " backtest " + c.args + " 2>&1");
        EXPECT_EQ(WEXITSTATUS(out.status), c.status) << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << out.text;
    }
}

} // namespace
