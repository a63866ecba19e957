#include "feed/fake_chart_service.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <sys/wait.h>

namespace orvex {
namespace {

using namespace std::chrono;
using orvex::testing::FakeChartService;

struct Outcome {
    int status;
    std::string out, err;
};

// Runs orvex-cli with the arguments (quoted for the shell) and collects its output.
Outcome run_cli(const std::string& args, const std::filesystem::path& err_file) {
    const std::string command =
        std::string("'") + ORVEX_CLI + "' " + args + " 2>'" + err_file.string() + "'";
    FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{};
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        outcome.out.append(buffer.data(), n);
    }
    const int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream err(err_file);
    std::stringstream text;
    text << err.rdbuf();
    outcome.err = text.str();
    return outcome;
}

std::int64_t ms_of(sys_days d, minutes m) {
    return duration_cast<milliseconds>((d + m).time_since_epoch()).count();
}

TEST(DownloadCli, WritesTheCacheFileAndReportsItsContent) {
    FakeChartService service;
    const sys_days day = year{2024} / 1 / 2;
    service.set_rows({{ms_of(day, 0min), {2060, 2061, 2059.5, 2060.5, 1}},
                      {ms_of(day, 1min), {2060.5, 2062, 2060, 2061.75, 2}},
                      {ms_of(day, 2min), {2061.75, 2062, 2061, 2061.5, 3}}});
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvex_download_cli_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir);

    const auto ok = run_cli("download --from 2024-01-02 --to 2024-01-02 --out '" +
                                (dir / "cache").string() + "' --service-url " + service.url(),
                            dir / "err.txt");
    EXPECT_EQ(ok.status, 0) << ok.err;
    EXPECT_EQ(ok.out, (dir / "cache" / "xauusd_m1.csv").string() +
                          "\n3 candles from 2024-01-02 00:00:00 to 2024-01-02 00:02:00 UTC\n");
    EXPECT_TRUE(ok.err.empty()) << ok.err; // no progress when stderr is not a terminal

    // The file reads back through the price loader, unchanged.
    const auto back = run_cli("load '" + (dir / "cache").string() + "' --csv", dir / "err.txt");
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(back.out, "datetime,open,high,low,close,volume\n"
                        "2024-01-02 00:00:00,2060,2061,2059.5,2060.5,1\n"
                        "2024-01-02 00:01:00,2060.5,2062,2060,2061.75,2\n"
                        "2024-01-02 00:02:00,2061.75,2062,2061,2061.5,3\n");

    const auto empty = run_cli("download --from 2023-01-02 --to 2023-01-02 --out '" +
                                   (dir / "cache").string() + "' --service-url " + service.url(),
                               dir / "err.txt");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "orvex-cli download: No data downloaded from Dukascopy for this period.\n");

    const auto bad_date = run_cli("download --from 2024-02-30", dir / "err.txt");
    EXPECT_EQ(bad_date.status, 2);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvex
