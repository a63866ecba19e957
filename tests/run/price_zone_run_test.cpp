/*
 * Runs a whole chat export over generated price candles and signals whose clocks lie two hours
 * apart, and checks that the log names the offset that makes them agree. Both generators use the
 * same price formula, so an entry price pins down one minute of the broker's clock. The fixture
 * writes the two inputs to a temporary directory, and its run helper turns a zone into settings
 * and hands back the transcript. A separate test checks the log lines about loaded price files
 * without running an export.
 */
#include "run_fakes.h"

#include "pricedata/price_state.h"
#include "run/chat_export_run.h"
#include "run/module_services.h"
#include "run/run_lines.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

namespace orvex::run {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using testing::RecordingUi;

// Broker time (UTC+2 in March) from Monday 4 March 2024 00:00 for two days: one candle a minute
// whose price climbs a quarter point a minute, so that each hour has prices of its own. One line
// in the morning cannot be read.
std::string broker_candles() {
    std::string out;
    for (int i = 0; i < 2 * 1440; ++i) {
        const int day = 4 + i / 1440;
        const double open = 2000.0 + 0.25 * i;
        char line[96];
        std::snprintf(line, sizeof line, "2024.03.%02d,%02d:%02d,%.2f,%.2f,%.2f,%.2f,5\r\n", day,
                      i % 1440 / 60, i % 60, open, open + 0.25, open, open + 0.25);
        out += line;
        if (i == 599) {
            out += "2024.03.04,99:99,2150.00,2150.25,2150.00,2150.25,5\r\n";
        }
    }
    return out;
}

// 24 BUY signals whose entry is the price that the broker's clock shows two hours after the
// message's UTC time.
std::string signals() {
    std::string out;
    const auto monday = sys_days(2024y / March / 4);
    for (int k = 0; k < 24; ++k) {
        const minutes at = hours(1) + minutes(50 * k);
        // For k = 0 the message is at 01:00 UTC and the entry is 2000 + 0.25 * 180 + 0.1 =
        // 2045.10. The extra 0.1 puts it inside the 03:00 candle, which spans 2045.00 to 2045.25.
        // The candle marked 01:00 opens at 2015.00, 30 points away, so reading the file as UTC
        // fits no signal.
        const double entry = 2000.0 + 0.25 * static_cast<double>((at + hours(2)).count()) + 0.1;
        char line[256];
        // In the raw string \n stays a backslash and an n, which JSON reads as a line break. A
        // real line break here would split the record over several lines of the .jsonl file.
        std::snprintf(
            line, sizeof line,
            R"({"id": %d, "date": %lld, "text": "XAUUSD BUY\nEntry: %.2f\nSL: %.2f\nTP1: %.2f"})",
            k + 1,
            static_cast<long long>(
                duration_cast<seconds>((monday + at).time_since_epoch()).count()),
            entry, entry - 10.0, entry + 10.0);
        out += std::string(line) + "\n";
    }
    return out;
}

class PriceZoneRun : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run side by side out of each other's files; the
        // removal below clears what an earlier process with the same id left behind.
        base_ = fs::temp_directory_path() / ("orvex_zone_run_" + std::to_string(::getpid()));
        fs::remove_all(base_);
        fs::create_directories(base_ / "prices");
        fs::create_directories(base_ / "orvex_backtests");
        // Binary mode keeps the "\r\n" endings as generated. Both streams are temporaries, so the
        // files are flushed and closed before a test body starts.
        std::ofstream(base_ / "prices" / "broker.csv", std::ios::binary) << broker_candles();
        std::ofstream(base_ / "signals.jsonl") << signals();
    }
    void TearDown() override { fs::remove_all(base_); }

    // The transcript of a run with the price files in that zone.
    std::string run(const std::string& zone) {
        RunInputs in;
        in.paths = settings::Paths::in(base_);
        in.settings.tp_target = 1;
        in.settings.date_from = 2024y / March / 4;
        in.settings.date_to = 2024y / March / 5;
        const auto tz = *base::TimeZone::parse(zone);
        in.settings.tz_offset = tz.hours();
        in.settings.tz_name = tz.id();
        ModuleServices services(fixed_prices(base_ / "prices"), prices_);
        RecordingUi ui;
        const RunReport report =
            run_chat_export(services, ui, std::stop_token(), in, base_ / "signals.jsonl");
        EXPECT_EQ(report.outcome, RunOutcome::Completed) << ui.transcript();
        tz_names_.push_back(report.report.tz_name);
        return ui.transcript();
    }

    fs::path base_;
    // Lives as long as the fixture, so the second run of a test gets the price state that the
    // first one used, under another zone.
    pricedata::PriceState prices_;
    std::vector<std::string> tz_names_;
};

TEST_F(PriceZoneRun, TheEntriesTellTheZoneOfTheCandles) {
    const std::string utc = run("0");
    EXPECT_NE(utc.find("  - broker.csv: 2,880 candles, 1 line could not be read (first: line 601: "
                       "2024.03.04,99:99,2150.00,2150.25,2150.00,2150.25,5)  <warn>"),
              std::string::npos)
        << utc;
    const std::string warning =
        "  \u26a0  The signals' entry prices fit these candles best if the files are in UTC+2 (24 "
        "of 24 fit, against 0 at UTC+0): set the time-zone offset (--tz 2).  <warn>";
    const auto at = utc.find(warning);
    // Stops the test when the warning is absent, because the order checks below compare against
    // its position.
    ASSERT_NE(at, std::string::npos) << utc;
    // Once the messages are known, before the summary.
    EXPECT_LT(utc.find("Reading messages"), at);
    EXPECT_LT(at, utc.find("BACKTEST RESULTS"));

    // Athens is at UTC+2 on these March days, so candles and entries agree and the hint must not
    // appear.
    const std::string athens = run("Europe/Athens");
    EXPECT_NE(athens.find("  \u2713  Timezone: Europe/Athens  <win>"), std::string::npos);
    EXPECT_EQ(athens.find("fit these candles best"), std::string::npos) << athens;
    // A plain offset leaves the reported zone name empty; a named zone is reported by its name.
    // The entries follow the order of the two runs.
    EXPECT_EQ(tz_names_, (std::vector<std::string>{"", "Europe/Athens"}));
}

TEST(LoadLines, AFileWithSomethingToSaySaysItOnItsLine) {
    pricedata::FileReport ticks{"ticks.csv", 4137, 3, "line 17: 2024.01.02\t25:00:00"};
    ticks.notes = {"day and month fit either order in every date: read day first (…)"};
    ticks.from_ticks = true;
    pricedata::FileReport empty{"export.csv", 0, 0, ""};
    empty.no_candles = "no column of times found (first line: Stamp;Open)";
    // A file with nothing to report gets its bare name. Unreadable lines add a count and the first
    // example, a note gets an indented line of its own under its file, and a reason for having no
    // candles takes the place of the count.
    const std::vector<LogLine> want = {
        {"  3 file(s):", Tag::Dim},
        {"  - plain.csv", Tag::Dim},
        {"  - ticks.csv: 4,137 candles, 3 lines could not be read (first: line 17: "
         "2024.01.02\t25:00:00)",
         Tag::Warn},
        {"    ticks.csv: day and month fit either order in every date: read day first (…)",
         Tag::Info},
        {"  - export.csv: no candles: no column of times found (first line: Stamp;Open)",
         Tag::Warn},
    };
    EXPECT_EQ(lines::files({"plain.csv", "ticks.csv", "export.csv"},
                           {{"plain.csv", 10, 0, ""}, ticks, empty}),
              want);
    EXPECT_EQ(lines::loaded_range(4137, 2024y / January / 2, 2024y / January / 3, 60.0, true).text,
              "  4,137 rows  |  Loaded range: 2024-01-02 to 2024-01-03  |  Resolution: ~1-Minute, "
              "built from ticks");
}

} // namespace
} // namespace orvex::run
