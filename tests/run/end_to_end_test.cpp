/*
 * Runs the backtest from input files to finished report and checks what the user would see. One
 * test drives a group run with candles fetched from a local service, compares the recorded
 * transcript with the saved workbook, then repeats the run on the same price state to show that
 * nothing is reloaded. The other writes a synthetic price file and chat export, and checks that
 * the per-level figures of a single run equal those of separate runs at each target. Both work in
 * a temporary directory named after the process id, so concurrent processes do not share files.
 */
#include "feed/fake_chart_service.h"
#include "run_fakes.h"

#include "pricedata/download/auto_fetch.h"
#include "pricedata/price_state.h"
#include "report/value_forms.h"
#include "run/backtest_run.h"
#include "run/chat_export_run.h"
#include "run/message_file.h"
#include "run/module_services.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>

namespace orvex::run {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;

// Climbs two levels from the data directory, so /src/tests/data gives /src/examples/demo. A
// trailing slash in the macro would use up one of the two steps.
const fs::path DEMO =
    fs::path(ORVEX_TEST_DATA_DIR).parent_path().parent_path() / "examples" / "demo";

// The demo's candles up to the end of day, as the chart-data service would serve them.
std::vector<orvex::testing::FakeChartService::Row> demo_candles(year_month_day last_day) {
    std::ifstream in(DEMO / "xauusd_m1.csv");
    std::string line;
    std::getline(in, line);
    std::vector<orvex::testing::FakeChartService::Row> rows;
    // Exclusive bound: for 5 March it is 6 March 00:00, so the 23:59 candle of the 5th is still
    // served.
    const auto end = sys_days(last_day) + days(1);
    while (std::getline(in, line)) {
        int y, mo, d, h, mi, s;
        double o, hi, lo, c, v;
        // sscanf returns the number of fields converted, so a blank or malformed line gives
        // something other than 11 and is skipped.
        if (std::sscanf(line.c_str(), "%d-%d-%d %d:%d:%d,%lf,%lf,%lf,%lf,%lf", &y, &mo, &d, &h, &mi,
                        &s, &o, &hi, &lo, &c, &v) != 11) {
            continue;
        }
        const auto t = sys_days(year(y) / mo / d) + hours(h) + minutes(mi);
        // Stopping at the first late candle relies on the file being in ascending time order.
        if (t >= end) {
            break;
        }
        // The service takes open times as milliseconds since the Unix epoch, e.g. 1709510400000
        // for 2024-03-04 00:00.
        rows.push_back(
            {duration_cast<milliseconds>(t.time_since_epoch()).count(), {o, hi, lo, c, v}});
    }
    return rows;
}

// Reads the workbook with openpyxl, independently of the code that wrote it. The row count comes
// from the filter range: a range ending in L52 gives 52 - 2 = 50 trades, as the header is in row 2
// and the first trade in row 3. Dropping one character before the number works only while the last
// column has a single letter. The result is the count, a space, cell A3 and the newline that print
// adds.
std::string python_read_back(const fs::path& workbook) {
    const std::string command =
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "ws=wb['Trades']; print(int(ws.auto_filter.ref.split(':')[1][1:]) - 2, ws['A3'].value)\" "
        "'" +
        workbook.string() + "'";
    std::string out;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe) != nullptr) {
            out += buf;
        }
        ::pclose(pipe);
    }
    return out;
}

// A whole run over the real parser, engine, loader, download and report writer: only Telegram
// is a fake, and the chart-data service is a local server.
TEST(EndToEnd, RunWithDownloadedPricesWritesTheWorkbook) {
    const fs::path base = fs::temp_directory_path() / ("orvex_e2e_" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left, since an old cache or
    // workbook would change the result.
    fs::remove_all(base);
    fs::create_directories(base / "orvex_backtests");

    orvex::testing::FakeChartService service;
    service.set_rows(demo_candles(2024y / March / 5));
    pricedata::DownloadOptions options;
    options.service_url = service.url();
    // Keeps the waits between download attempts from slowing the test.
    options.retry_wait = milliseconds(1);
    pricedata::PriceState prices;
    // The options and base directory are captured by value, so the fetcher can be copied into both
    // sets of services. Its third argument is not needed here.
    const PriceFetcher download = [options, base](auto from, auto to, const auto&) {
        return pricedata::_auto_fetch_csv(from, to, base / "price_data_cache", options);
    };
    ModuleServices services(download, prices);

    auto journal = std::make_shared<testing::FakeJournal>();
    const MessageFile chat = read_message_file(DEMO / "result.json");
    // The factory refers to journal and chat, so both must outlive the hub.
    SessionHub hub([&](const ClientSettings&) {
        return std::make_unique<testing::FakeTelegram>(journal, "Gold Room", chat.messages);
    });
    testing::RecordingUi ui;
    RunContext ctx{hub, services, ui, std::stop_token()};
    RunInputs in;
    in.paths = settings::Paths::in(base);
    in.settings.api_id = 12345;
    in.settings.api_hash = "0123456789abcdef";
    in.settings.group_id = -1001234567890;
    in.settings.tp_target = 2;
    in.settings.date_from = 2024y / March / 4;
    // One day beyond the served candles, so that the run also meets signals without prices.
    in.settings.date_to = 2024y / March / 6;

    EXPECT_EQ(_run_backtest(ctx, in).outcome, RunOutcome::Completed);
    const std::string out = ui.transcript();
    const fs::path cache = base / "price_data_cache";
    // Two full days of 1-minute candles make 2 x 1,440 = 2,880 rows.
    EXPECT_NE(out.find("\nLoading price data: " + cache.string() +
                       "  <header>\n"
                       "  Period: 2024-03-04 to 2024-03-06  <dim>\n"
                       "  Loading from disk \u2026  <dim>\n"
                       "  1 file(s):  <dim>\n"
                       "  - xauusd_m1.csv  <dim>\n"
                       "  2,880 rows  |  Loaded range: 2024-03-04 to 2024-03-05  |  Resolution: "
                       "~1-Minute  <info>\n"),
              std::string::npos)
        << out;
    // Signals of the day after the last candle have no price data.
    EXPECT_NE(out.find("  [SKIP-NODATA]  2024-03-06 "), std::string::npos);
    EXPECT_NE(out.find("  \u2013 no price data after 2024-03-05  <warn>"), std::string::npos);
    // Counts the trades from their result lines in the transcript; this number is then held
    // against the printed summary and the workbook.
    std::size_t trades = 0;
    for (const char* mark : {"  [WIN ]  ", "  [LOSS]  ", "  [AMBI]  "}) {
        for (auto p = out.find(mark); p != std::string::npos; p = out.find(mark, p + 1)) {
            ++trades;
        }
    }
    // Without a lower bound, the comparisons below could agree on zero trades and prove nothing.
    EXPECT_GT(trades, 10u);
    EXPECT_NE(out.find("  Evaluated         : " + std::to_string(trades) + "\n"),
              std::string::npos);
    const fs::path workbook =
        base / "orvex_backtests" / "orvex_Gold Room_TP2_2024-03-04_2024-03-06.xlsx";
    EXPECT_NE(out.find("\n  Saved: " + workbook.string() + "  <win>\n"), std::string::npos) << out;
    EXPECT_EQ(python_read_back(workbook), std::to_string(trades) + " 2024-03-04 01:28 UTC\n");

    // A second run downloads only the day the service has no candles for, which leaves the
    // file unchanged: the same price state then reads nothing again.
    ModuleServices again(download, prices);
    testing::RecordingUi ui_again;
    RunContext ctx_again{hub, again, ui_again, std::stop_token()};
    EXPECT_EQ(_run_backtest(ctx_again, in).outcome, RunOutcome::Completed);
    const std::string out_again = ui_again.transcript();
    EXPECT_NE(out_again.find("  Period: 2024-03-04 to 2024-03-06  <dim>\n"
                             "  \u2713 Cache hit \u2014 file unchanged, skipping reload.  <win>\n"
                             "  1 file(s):  <dim>\n"),
              std::string::npos)
        << out_again;
    EXPECT_NE(out_again.find("  Evaluated         : " + std::to_string(trades) + "\n"),
              std::string::npos);
    fs::remove_all(base);
}

// A channel over three months: 1-minute candles of a random walk on weekdays, and a market
// signal every few hours with three or two levels.
void write_channel(const fs::path& dir) {
    // A fixed seed repeats the same walk on each run with a given standard library.
    std::mt19937_64 rng(2024);
    std::normal_distribution<double> step(0.0, 0.35);
    std::ofstream prices(dir / "xauusd_m1.csv");
    std::ofstream chat(dir / "chat.jsonl");
    prices << "datetime,open,high,low,close,volume\n";
    double price = 2050.0;
    int id = 0;
    for (sys_days day = 2024y / January / 2; day < sys_days(2024y / April / 1); day += days(1)) {
        if (weekday(day) == Saturday || weekday(day) == Sunday) {
            continue;
        }
        for (int minute = 0; minute < 24 * 60; ++minute) {
            const double open = price;
            price += step(rng);
            // The absolute value keeps the high at or above both open and close, and the low at or
            // below both.
            const double wick = std::abs(step(rng));
            char line[128];
            std::snprintf(line, sizeof line, "%s %02d:%02d:00,%.2f,%.2f,%.2f,%.2f,1\n",
                          report::date_or(year_month_day(day), "").c_str(), minute / 60,
                          minute % 60, open, std::max(open, price) + wick,
                          std::min(open, price) - wick, price);
            prices << line;
            // Gives six signals a day, at minutes 17, 247, 477, 707, 937 and 1167; the second
            // condition drops minute 1397. The 64 weekdays make 384 signals.
            if (minute % 230 == 17 && minute < 23 * 60) {
                // Odd ids sell and even ids buy. The sign mirrors the levels: a sell at 2050.00
                // has TP1 at 2047.50 and SL at 2054.00, a buy has 2052.50 and 2046.00.
                const double sign = ++id % 2 == 0 ? 1.0 : -1.0;
                const auto level = [&](double points) {
                    return report::fixed(price + sign * points);
                };
                // The doubled backslash writes a JSON escape instead of a real line break, so each
                // message stays on one line of the file.
                std::string text = std::string("XAUUSD ") + (sign > 0 ? "BUY" : "SELL") + " NOW " +
                                   level(0.0) + "\\nTP1 " + level(2.5) + "\\nTP2 " + level(5.0);
                // Every third signal has only two levels, so the TP3 figures are also tested on
                // signals that lack that level.
                if (id % 3 != 0) {
                    text += "\\nTP3 " + level(8.0);
                }
                text += "\\nSL " + level(-4.0);
                char time[32];
                std::snprintf(time, sizeof time, "T%02d:%02d:30Z", minute / 60, minute % 60);
                chat << "{\"id\": " << id << ", \"date\": \""
                     << report::date_or(year_month_day(day), "") << time << "\", \"text\": \""
                     << text << "\"}\n";
            }
        }
    }
}

// Builds the sweep entry that a run's overall stats should match. The values are given by
// position, so their order must follow the fields of TpLevelStats.
engine::TpLevelStats level_of(int tp, const engine::Stats& s) {
    return {tp,           s.total,         s.wins,           s.losses,
            s.breakevens, s.ambiguous,     s.winrate,        s.winrate_with_be,
            s.total_pts,  s.profit_factor, s.expectancy_pts, s.max_drawdown_pts};
}

// The TP levels of one run are the runs with each TP target, figure for figure.
TEST(EndToEnd, TpLevelsAreTheRunsAtEveryTpNumber) {
    const fs::path base = fs::temp_directory_path() / ("orvex_sweep_" + std::to_string(::getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    write_channel(base);
    pricedata::PriceState prices;
    ModuleServices services(fixed_prices(base / "xauusd_m1.csv"), prices);
    engine::TradeOptions managed;
    managed.spread = 0.3;
    managed.commission = 0.1;
    managed.be_after = 1;
    managed.partials = {50, 30, 20};
    managed.trail = true;
    // The equality must hold for plain trades and also with costs, break-even, partial closes and
    // trailing switched on.
    for (const engine::TradeOptions& options : {engine::TradeOptions{}, managed}) {
        // Does one complete run at the given target over the same chat and prices. The check
        // inside is an EXPECT because ASSERT cannot be used in a lambda that returns a value.
        const auto run_at = [&](int tp) {
            RunInputs in;
            in.paths = settings::Paths::in(base);
            in.settings.tp_target = tp;
            in.settings.trade = options;
            in.report_file = base / ("tp" + std::to_string(tp) + ".xlsx");
            testing::RecordingUi ui;
            RunReport run = run_chat_export(services, ui, {}, in, base / "chat.jsonl");
            EXPECT_EQ(run.outcome, RunOutcome::Completed) << ui.transcript();
            return run;
        };
        const RunReport swept = run_at(2);
        const std::vector<engine::TpLevelStats>& sweep = swept.report.tp_sweep;
        // Ends the test here on a wrong size, before the indexing below could read past the end.
        ASSERT_EQ(sweep.size(), 3u);
        for (int tp = 1; tp <= 3; ++tp) {
            const RunReport alone = run_at(tp);
            // Levels count from 1 and the vector from 0, so TP1 is at index 0.
            EXPECT_EQ(sweep[static_cast<std::size_t>(tp - 1)], level_of(tp, alone.report.stats))
                << "TP" << tp << (options.any() ? " managed" : "");
        }
        EXPECT_GT(sweep[0].total, 200);
        // The entry for the run's own target must also equal the main stats of that same run.
        EXPECT_EQ(sweep[1], level_of(2, swept.report.stats));
        // The results prepared for display must carry the sweep unchanged.
        EXPECT_EQ(shown_results(swept).tp_sweep, sweep);
    }
    fs::remove_all(base);
}

} // namespace
} // namespace orvex::run
