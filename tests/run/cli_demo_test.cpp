#include "feed/fake_chart_service.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

struct Output {
    std::string text;
    int status;
};

Output run(const std::string& command) {
    Output out{"", -1};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return out;
    }
    std::array<char, 4096> buf{};
    std::size_t n;
    while ((n = std::fread(buf.data(), 1, buf.size(), pipe)) > 0) {
        out.text.append(buf.data(), n);
    }
    out.status = ::pclose(pipe);
    return out;
}

std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string quoted(const fs::path& p) {
    std::string out(1, '\'');
    out += p.string();
    out += '\'';
    return out;
}

TEST(CliBacktest, DemoGivesExpectedSummaryAndWorkbook) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_demo_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path report = dir / "demo.xlsx";
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(examples / "demo" / "result.json") + " --prices " +
                           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
                           quoted(report) + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    const std::string expected = slurp(fs::path(ORVEX_TEST_DATA_DIR) / "run" / "demo_summary.txt") +
                                 "\n  Saved: " + report.string() + "\n";
    ASSERT_GE(out.text.size(), expected.size());
    EXPECT_EQ(out.text.substr(out.text.size() - expected.size()), expected);
    EXPECT_EQ(out.text.find("\033["), std::string::npos) << "no colours when not a terminal";

    // The workbook, read back by an independent reader.
    const Output book = run("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook("
                            "sys.argv[1]); ws=wb['Trades']; print(wb.sheetnames, ws.max_row - 2, "
                            "ws['B2'].value)\" " +
                            quoted(report));
    EXPECT_EQ(book.text, "['Dashboard', 'Trades'] 94 Dir\n");
    fs::remove_all(dir);
}

TEST(CliBacktest, DownloadsIntoThePriceFolderFirst) {
    using namespace std::chrono;
    const fs::path dir = fs::temp_directory_path() / ("orvex_cli_dl_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    std::ofstream(dir / "chat.jsonl")
        << "{\"id\": 1, \"date\": \"2024-03-04T10:00:00Z\", \"text\": \"XAUUSD BUY 2006\\nTP1 "
           "2008\\nTP2 2010\\nSL 1996\"}\n";
    orvex::testing::FakeChartService service;
    std::vector<orvex::testing::FakeChartService::Row> rows;
    const auto day = sys_days(2024y / March / 4);
    for (int i = 0; i < 24 * 60; ++i) {
        const double c = 2000.0 + i * 0.01;
        rows.push_back({duration_cast<milliseconds>((day + minutes(i)).time_since_epoch()).count(),
                        {c, c + 0.5, c - 0.5, c, 1.0}});
    }
    service.set_rows(rows);
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(dir / "chat.jsonl") + " --prices " + quoted(dir / "prices") +
                           " --from 2024-03-04 --to 2024-03-04 --tp 2 --group-name G --download "
                           "--service-url " +
                           service.url() + " --report " + quoted(dir / "g.xlsx") + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_TRUE(fs::exists(dir / "prices" / "xauusd_m1.csv"));
    EXPECT_NE(out.text.find("  1,440 rows  |  Loaded range: 2024-03-04 to 2024-03-04"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("  [WIN ]  2024-03-04 10:00 UTC  BUY  E=2006.00"), std::string::npos)
        << out.text;
    EXPECT_TRUE(fs::exists(dir / "g.xlsx"));
    fs::remove_all(dir);
}

TEST(CliBacktest, TradeOptionsOnTheDemo) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_options_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(examples / "demo" / "result.json") + " --prices " +
                           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
                           quoted(dir / "demo.xlsx") +
                           " --spread 0.3 --be-after 1 --risk-pct 1 --balance 10000 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("  Strategy: Close at TP2\n  Trade management: costs 0.30 pts/trade "
                            "(spread 0.30 + commission 0.00)  |  break-even after TP1  |  risk "
                            "1.00% of 10000.00 per trade\n"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("\n  [BE  ]  2024-03-"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\n  Break-even [BE]   : "), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\n  -- MONEY --\n  Net result        : "), std::string::npos)
        << out.text;
    fs::remove_all(dir);
}

TEST(CliBacktest, UsageAndInputErrors) {
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    for (const Case& c : {
             Case{"--prices x", 2, "--messages and --prices are required"},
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
        SCOPED_TRACE(c.args);
        const Output out = run(std::string(ORVEX_CLI) + " backtest " + c.args + " 2>&1");
        EXPECT_EQ(WEXITSTATUS(out.status), c.status) << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << out.text;
    }
}

} // namespace
