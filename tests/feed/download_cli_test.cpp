/*
 * Runs the real orvex-cli program through the shell against a local chart-data service living in
 * the test process, and checks what a user would see. A test gives the service its rows or faults,
 * points the program at it with --service-url and at a cache folder under a random name, then
 * checks exit status and output. What landed in the cache is mostly judged by a second run with
 * load, so writer and reader are tested together. The exit statuses expected are 0 for success, 1
 * when nothing was downloaded, 2 for bad arguments and 3 when only part of the period arrived.
 */
#include "feed/fake_chart_service.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <sstream>
#include <sys/wait.h>

namespace orvex {
namespace {

using namespace std::chrono;
using orvex::testing::FakeChartService;

struct Outcome {
    // The exit code, or -1 when the shell's wait status is not a normal exit.
    int status;
    std::string out, err;
};

// Runs orvex-cli with the arguments (quoted for the shell) and collects its output.
Outcome run_cli(const std::string& args, const std::filesystem::path& err_file) {
    // Only the program and the error file are quoted here. args goes to the shell as it is, so
    // callers put their own single quotes around paths. The folder of err_file must exist, or the
    // shell fails on the redirection and never starts the program.
    const std::string command =
        std::string("'") + ORVEX_CLI + "' " + args + " 2>'" + err_file.string() + "'";
    // The pipe carries stdout alone. With stderr going to a file there is no second pipe that
    // could fill up and block the program, and stderr is not a terminal.
    FILE* pipe = popen(command.c_str(), "r");
    Outcome outcome{};
    std::array<char, 4096> buffer{};
    // Reads until end of file, when fread returns 0. The pipe has to be drained before pclose,
    // since a program with more output than the pipe holds would wait for a reader.
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
        outcome.out.append(buffer.data(), n);
    }
    const int raw = pclose(pipe);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    // Read only after pclose has waited for the command, so the text is complete. The next run's
    // redirection truncates the file, which lets a test use one path for all its runs.
    std::ifstream err(err_file);
    std::stringstream text;
    text << err.rdbuf();
    outcome.err = text.str();
    return outcome;
}

// Milliseconds since 1970 in UTC, the unit of the service's rows and of last_update: 2024-01-02
// with 1min gives 1704153660000. Hours such as 12h convert to minutes without loss.
std::int64_t ms_of(sys_days d, minutes m) {
    return duration_cast<milliseconds>((d + m).time_since_epoch()).count();
}

TEST(DownloadCli, WritesTheCacheFileAndReportsItsContent) {
    FakeChartService service;
    const sys_days day = year{2024} / 1 / 2;
    // The values are open, high, low, close and volume, in the column order of the CSV expected
    // below.
    service.set_rows({{ms_of(day, 0min), {2060, 2061, 2059.5, 2060.5, 1}},
                      {ms_of(day, 1min), {2060.5, 2062, 2060, 2061.75, 2}},
                      {ms_of(day, 2min), {2061.75, 2062, 2061, 2061.5, 3}}});
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvex_download_cli_" + std::to_string(std::random_device{}()));
    // Needed before the first run because err.txt lies in this folder. The cache folder inside it
    // is left for the download to create.
    std::filesystem::create_directories(dir);

    // The same day as --from and --to means that whole day: the end date is included.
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

    // The service answers with rows at or after the requested time, so a request for 2023 gets the
    // candles of 2024. The program has to drop them as outside the period and report no data, even
    // though the cache already holds three candles.
    const auto empty = run_cli("download --from 2023-01-02 --to 2023-01-02 --out '" +
                                   (dir / "cache").string() + "' --service-url " + service.url(),
                               dir / "err.txt");
    EXPECT_EQ(empty.status, 1);
    EXPECT_EQ(empty.err,
              "orvex-cli download: No data downloaded from Dukascopy for this period.\n");

    // The date is well formed but not in the calendar. This command and the ones below name no
    // service, as they must be turned down on their arguments alone.
    const auto bad_date = run_cli("download --from 2024-02-30", dir / "err.txt");
    EXPECT_EQ(bad_date.status, 2);
    for (const std::string args : {"download --from 2024-01-03 --to 2024-01-02",
                                   "load x --from 2024-01-03 --to 2024-01-02"}) {
        const auto reversed = run_cli(args, dir / "err.txt");
        EXPECT_EQ(reversed.status, 2) << args;
        // The match starts at the colon, after the command's name, so one text serves both
        // download and load.
        EXPECT_NE(reversed.err.find(": --from must not be after --to (see --help)"),
                  std::string::npos)
            << reversed.err;
    }
    // 1e300 is a valid floating-point number, so it is the range and not the syntax that has to
    // reject it.
    const auto far_zone = run_cli("load x --tz 1e300", dir / "err.txt");
    EXPECT_EQ(far_zone.status, 2);
    EXPECT_NE(far_zone.err.find("--tz expects a number of hours from -24 to 24, got \"1e300\""),
              std::string::npos)
        << far_zone.err;
    std::filesystem::remove_all(dir);
}

TEST(DownloadCli, RetriesAreReportedAndLeftoversOfAKilledRunDoNotMatter) {
    FakeChartService service;
    const sys_days day = year{2024} / 1 / 2;
    service.set_rows({{ms_of(day, 0min), {2060, 2061, 2059.5, 2060.5, 1}}});
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvex_download_retry_" + std::to_string(std::random_device{}()));
    std::filesystem::create_directories(dir / "cache");
    const auto cache = dir / "cache" / "xauusd_m1.csv";
    const std::string previous = "datetime,open,high,low,close,volume\n"
                                 "2023-12-01 00:00:00,2000,2001,1999,2000.5,1\n";
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // program starts.
    std::ofstream(cache) << previous;
    const std::string download = "download --from 2024-01-02 --to 2024-01-02 --out '" +
                                 (dir / "cache").string() + "' --retry-wait 1 --service-url " +
                                 service.url();

    // Killed while the service holds the request: the old file stays as it was.
    service.set_hang(true);
    // SIGKILL leaves the program no chance to tidy up. The half second gives it time to reach the
    // held request, and wait reaps it before the file is checked. system returns -1 only if no
    // shell process could be run, so the check says nothing of the killed program's own status.
    EXPECT_NE(std::system(("('" + std::string(ORVEX_CLI) + "' " + download +
                           " >/dev/null 2>&1 & pid=$!; sleep 0.5; kill -9 $pid; wait $pid) "
                           "2>/dev/null")
                              .c_str()),
              -1);
    // Affects new requests only. One already held stays blocked, with its worker thread, until the
    // service is destroyed.
    service.set_hang(false);
    std::ifstream in(cache);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), previous);

    // A half-written file of a killed run is never read as prices.
    std::ofstream(dir / "cache" / "xauusd_m1.csv.0123456789abcdef.tmp") << "datetime,open\n2024";
    // The first two requests fail and the third succeeds. Each message names the attempt about to
    // start, hence 2 and then 3.
    service.fail_next(2, "<html>502 Bad Gateway</html>");
    const auto retried = run_cli(download, dir / "err.txt");
    EXPECT_EQ(retried.status, 0) << retried.err;
    EXPECT_NE(retried.err.find("Response is not valid JSON; retrying (attempt 2 of 9)\n"),
              std::string::npos)
        << retried.err;
    EXPECT_NE(retried.err.find("; retrying (attempt 3 of 9)\n"), std::string::npos) << retried.err;
    // Loads the folder and not the file, so the leftover .tmp beside the CSV is within the
    // reader's reach.
    const auto back = run_cli("load '" + (dir / "cache").string() + "' --csv", dir / "err.txt");
    // The earlier file's candle outside the period stays.
    EXPECT_EQ(back.out, "datetime,open,high,low,close,volume\n"
                        "2023-12-01 00:00:00,2000,2001,1999,2000.5,1\n"
                        "2024-01-02 00:00:00,2060,2061,2059.5,2060.5,1\n");
    std::filesystem::remove_all(dir);
}

TEST(DownloadCli, FailedChunksAreNamedAndSetTheExitStatus) {
    FakeChartService service;
    std::vector<FakeChartService::Row> rows;
    // The end is excluded: 31 + 29 + 30 days make 90 candles, each at noon.
    for (auto t = sys_days(year{2024} / 1 / 1); t < sys_days(year{2024} / 3 / 31); t += days(1)) {
        rows.push_back({ms_of(t, 12h), {2000, 2001, 1999, 2000.5, 1}});
    }
    service.set_rows(rows);
    // The second of three chunks (2024-01-31 to 2024-03-01) never succeeds.
    service.set_override([](const FakeChartService::SeenRequest& r) -> std::optional<std::string> {
        const auto from = ms_of(sys_days(year{2024} / 1 / 31), 0min);
        const auto to = ms_of(sys_days(year{2024} / 3 / 1), 0min);
        // Chunks are 30 days long and start on 1 January, 31 January and 1 March. The upper bound
        // is excluded so that the third chunk's first request passes. The test goes by the
        // requested time and not by a count, so every retry of the chunk fails too.
        if (r.last_update >= from && r.last_update < to) {
            return "<html>500 Internal Server Error</html>";
        }
        return std::nullopt;
    });
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvex_download_failed_" + std::to_string(std::random_device{}()));
    const std::string cache = "'" + (dir / "cache").string() + "'";
    const std::string period =
        "download --from 2024-01-01 --to 2024-03-30 --retry-wait 1 --out " + cache;

    // The error file stands beside the folder, which this test does not create itself.
    const auto some = run_cli(period + " --service-url " + service.url(), dir.string() + ".err");
    EXPECT_EQ(some.status, 3);
    EXPECT_NE(some.err.find("  \u26a0  No candles downloaded for 2024-01-31 to 2024-03-01: "),
              std::string::npos)
        << some.err;
    // 30 candles up to 30 January and 30 from 1 March. The end date in the warning above is
    // therefore the first day that did arrive.
    EXPECT_NE(some.out.find("\n60 candles from 2024-01-01 12:00:00 to 2024-03-30 12:00:00 UTC\n"),
              std::string::npos)
        << some.out;

    // Everything is in the file now but the failed stretch, between the daily candles of 30
    // January and 1 March: a second run asks only for that, in two chunks.
    service.set_override(nullptr);
    // The service logs requests for its whole lifetime, so this count marks where the next run's
    // begin.
    const std::size_t before = service.requests().size();
    const auto rest = run_cli(period + " --service-url " + service.url(), dir.string() + ".err");
    EXPECT_EQ(rest.status, 0) << rest.err;
    EXPECT_TRUE(rest.err.empty()) << rest.err;
    EXPECT_NE(rest.out.find("\n90 candles from"), std::string::npos) << rest.out;
    std::vector<std::int64_t> asked;
    for (std::size_t i = before; i < service.requests().size(); ++i) {
        asked.push_back(service.requests()[i].last_update);
    }
    std::sort(asked.begin(), asked.end()); // the two chunks run in parallel
    const sys_days jan30 = year{2024} / 1 / 30;
    // The stretch opens one minute after the last candle before it, at 12:01 on 30 January. It
    // runs to noon on 1 March, just under 31 days, so a second chunk starts 30 days on, at 12:01
    // on 29 February. Equality also shows that no other request was sent.
    EXPECT_EQ(asked, (std::vector<std::int64_t>{ms_of(jan30, 12h + 1min),
                                                ms_of(jan30 + days(30), 12h + 1min)}));

    // --full asks for the whole period again.
    const std::size_t before_full = service.requests().size();
    const auto full =
        run_cli(period + " --full --service-url " + service.url(), dir.string() + ".err");
    EXPECT_EQ(full.status, 0) << full.err;
    std::set<std::int64_t> full_asked;
    for (std::size_t i = before_full; i < service.requests().size(); ++i) {
        full_asked.insert(service.requests()[i].last_update);
    }
    // The second run did not ask for this moment, so finding it shows that --full ignored what the
    // cache held. A set is enough, as order and repeats do not matter here.
    EXPECT_TRUE(full_asked.count(ms_of(sys_days(year{2024} / 1 / 1), 0min)));
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir.string() + ".err");
}

TEST(DownloadCli, EveryChunkFailingIsNamedChunkByChunkBeforeTheError) {
    FakeChartService service;
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvex_download_all_failed_" + std::to_string(std::random_device{}()));
    struct Case {
        const char* name;
        const char* period;
        FakeChartService::Override answer;
        // Each text is looked for from where the one before was found, which is how the order is
        // checked.
        std::vector<std::string> lines; // on stderr, in this order
    };
    const auto jan2 = ms_of(sys_days(year{2024} / 1 / 2), 0min);
    const Case cases[] = {
        {"the same old page",
         "--from 2024-01-02 --to 2024-01-02",
         [&](const FakeChartService::SeenRequest& r) -> std::optional<std::string> {
             // Wrapped in the request's own callback, so it parses as a proper page of two
             // candles, at 00:00 and 00:01. It is the same page whatever time is asked for, so the
             // follow-up request from 00:01 brings nothing new. The chunk then counts as failed,
             // and its two candles are not kept.
             return r.jsonp + "([[" + std::to_string(jan2) + ",1,2,0.5,1.5,3],[" +
                    std::to_string(jan2 + 60000) + ",1,2,0.5,1.5,3]]);";
         },
         {"  \u26a0  No candles downloaded for 2024-01-02 to 2024-01-02: The chart-data service "
          "returned the same data again for the request from 2024-01-02T00:01:00",
          "orvex-cli download: No data downloaded from Dukascopy for this period.\n"}},
        {"every request refused",
         "--from 2024-01-01 --to 2024-02-15",
         [](const FakeChartService::SeenRequest&) -> std::optional<std::string> {
             return "<html>503 Service Unavailable</html>";
         },
         {"  \u26a0  No candles downloaded for 2024-01-01 to 2024-01-31: ",
          "  \u26a0  No candles downloaded for 2024-01-31 to 2024-02-15: ",
          "orvex-cli download: No data downloaded from Dukascopy for this period.\n"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service.set_override(c.answer);
        const auto failed =
            run_cli(std::string("download ") + c.period + " --retry-wait 1 --out '" +
                        (dir / "cache").string() + "' --service-url " + service.url(),
                    dir.string() + ".err");
        // 1 and not 3, because no chunk succeeded.
        EXPECT_EQ(failed.status, 1);
        std::size_t at = 0;
        for (const std::string& line : c.lines) {
            at = failed.err.find(line, at);
            // Fatal, since npos would be no useful start for the next search.
            ASSERT_NE(at, std::string::npos) << line << "\nin\n" << failed.err;
        }
    }
    // The folder may not exist after failed downloads; remove_all then simply removes nothing.
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir.string() + ".err");
}

// Two downloads into one cache at once, January and March: both read the empty cache before
// either writes, and both months stay.
TEST(DownloadCli, TwoDownloadsIntoOneCacheKeepBothPeriods) {
    FakeChartService service;
    std::vector<FakeChartService::Row> rows;
    for (const unsigned month : {1u, 3u}) {
        for (auto t = sys_days(year{2024} / month / 1); t <= sys_days(year{2024} / month / last);
             t += days(1)) {
            rows.push_back({ms_of(t, 12h), {2000, 2001, 1999, 2000.5, 1}});
        }
    }
    service.set_rows(rows);
    // Set before the programs start: the first request waits until a second is in flight, or for
    // five seconds at most.
    service.hold_until_in_flight(2);
    const auto dir = std::filesystem::temp_directory_path() /
                     ("orvex_download_together_" + std::to_string(std::random_device{}()));
    const std::string common =
        "download --out '" + (dir / "cache").string() + "' --service-url " + service.url();
    // Both programs run in the background of one shell. A bare wait returns 0 whatever their exit
    // statuses, so a failed download shows only in the row count below.
    const std::string command = "'" + std::string(ORVEX_CLI) + "' " + common +
                                " --from 2024-01-01 --to 2024-01-31 >/dev/null 2>&1 & '" +
                                std::string(ORVEX_CLI) + "' " + common +
                                " --from 2024-03-01 --to 2024-03-31 >/dev/null 2>&1 & wait";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(service.max_in_flight(), 2);
    const auto back = run_cli("load '" + (dir / "cache").string() + "'", dir.string() + ".err");
    // 31 candles of January and 31 of March. If one download had overwritten the other's result,
    // only 31 would be left.
    EXPECT_NE(back.out.find("\"rows\": 62"), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("\"first\": \"2024-01-01 12:00:00\""), std::string::npos) << back.out;
    EXPECT_NE(back.out.find("\"last\": \"2024-03-31 12:00:00\""), std::string::npos) << back.out;
    std::filesystem::remove_all(dir);
    std::filesystem::remove(dir.string() + ".err");
}

} // namespace
} // namespace orvex
