#include "fake_services.h"
#include "run_fakes.h"

#include "app/config/base_dir.h"
#include "run/backtest_run.h"
#include "run/run_summary.h"

#include <gtest/gtest.h>

namespace orvex::run {
namespace {

using namespace std::chrono;
using testing::FakeJournal;
using testing::FakeServices;
using testing::FakeTelegram;
using testing::RecordingUi;

engine::Timestamp at(year_month_day day, int hour, int minute) {
    return engine::Timestamp(sys_days(day) + hours(hour) + minutes(minute));
}

constexpr year_month_day MAR4 = 2024y / March / 4;
constexpr year_month_day MAR5 = 2024y / March / 5;

// One run against the fakes, on the test thread as its run thread.
struct Harness {
    std::shared_ptr<FakeJournal> journal = std::make_shared<FakeJournal>();
    std::string title = "Gold Room";
    std::vector<Message> messages;
    bool authorized = true;
    std::map<std::string, std::string> telegram_failures;
    bool create_fails = false;
    FakeServices services;
    RecordingUi ui;
    std::atomic<bool> is_running{true};
    std::atomic<bool> stop_requested{false};
    SessionHub hub{[this](const ClientSettings&) -> std::unique_ptr<TelegramClient> {
        if (create_fails) {
            throw TelegramError("Cannot load the Telegram library /opt/orvex/libtdjson.so");
        }
        ++journal->created;
        auto client = std::make_unique<FakeTelegram>(journal, title, messages);
        client->authorized = authorized;
        client->failures = telegram_failures;
        return client;
    }};
    RunInputs in;

    Harness() {
        app::set_base_dir("/opt/orvex");
        in.cfg["api_id"] = "12345";
        in.cfg["api_hash"] = "0123456789abcdef";
        in.cfg["session_name"] = "/nonexistent/orvex_session";
        in.cfg["tz_offset"] = "0";
        in.group_id = -1001234567890;
        in.tp_target = "2";
        in.date_from = MAR4;
        in.date_to = MAR5;
        services.series = {testing::minute_candles(at(MAR4, 0, 0), at(MAR4, 23, 59))};
    }

    std::string run() {
        RunContext ctx{hub, services, ui, is_running, stop_requested};
        _run_backtest(ctx, in);
        EXPECT_FALSE(is_running);
        EXPECT_EQ(ui.finished_count(), 1);
        return ui.transcript();
    }
};

std::vector<Message> small_chat() {
    return {
        {100, at(2024y / March / 3, 23, 0), "BUY 2000 SL 1990 TP 2010"},
        {101, at(MAR4, 8, 14), "  BUY 2105.50 SL 2100 TP 2110.5 TP 2115.5\n"},
        {102, at(MAR4, 9, 0), std::nullopt},
        {104, at(MAR4, 10, 0), "hello"},
        {105, at(MAR4, 11, 0), "SELL 2050 SL 2060 TP 2040"},
        {106, at(MAR4, 12, 0), "BUY 0 SL 1 TP 2"},
        {107, at(MAR4, 13, 0), "BUY 2000 SL 2000 TP 2010 TP 2020"},
        {108, at(MAR5, 9, 30), "SELL 2100 SL 2110 TP 2090"},
        {109, at(2024y / March / 6, 10, 0), "BUY 2000 SL 1990 TP 2010"},
    };
}

engine::Stats sample_stats() {
    engine::Stats s;
    s.wins = 1;
    s.losses = 1;
    s.total = 2;
    s.ambiguous = 1;
    s.fallbacks = 1;
    s.winrate = 0.5;
    s.avg_win_pts = 10;
    s.avg_loss_pts = -10;
    s.sum_pos_pts = 10;
    s.sum_neg_pts = -10;
    s.total_pts = 0;
    s.profit_factor = 1;
    s.avg_rr = 1.41;
    s.expectancy_pts = 0;
    s.max_drawdown_pts = 10;
    s.streak_wins = 1;
    s.streak_losses = 1;
    s.tp_rates.max_tp_seen = 2;
    s.tp_rates.per_tp = {{2, 3, 2.0 / 3}, {1, 2, 0.5}};
    s.tp_rates.last_tp_pct = 0.45;
    s.tp_rates.last_tp_hits = 9;
    s.tp_rates.last_tp_total = 20;
    return s;
}

TEST(BacktestRun, WholeRunTranscript) {
    Harness h;
    h.messages = small_chat();
    h.services.canned_stats = sample_stats();
    EXPECT_EQ(h.run(), R"(
Loading price data: /prices/price_data_cache  <header>
  Period: 2024-03-04 to 2024-03-05  <dim>
  Loading from disk …  <dim>
  1 file(s):  <dim>
  - xauusd_m1.csv  <dim>
  1,440 rows  |  Loaded range: 2024-03-04 to 2024-03-04  |  Resolution: ~1-Minute  <info>
  ⚠  Candles ≥ 60s — Same-candle ambiguity possible. [AMBI] trades will be marked.  <warn>
  ✓  Timezone: UTC+0  <win>
  Strategy: Close at TP2  <info>
  Batch size: 200 msgs  |  Workers: 8  <dim>

Connecting to Telegram …  <header>
Connected.  <win>
  Group: Gold Room  <info>

Loading price data: /prices/price_data_cache  <header>
  Period: 2024-03-04 to 2024-03-05  <dim>
  1 file(s):  <dim>
  - xauusd_m1.csv  <dim>
  Reading messages …  <dim>
  [WIN ]  2024-03-04 08:14 UTC  BUY  E=2105.50  SL=2100.00  RR=1.82  PnL=+10.00pts  |  → TP2 @ 2115.50  <win>
  [LOSS]  2024-03-04 11:00 UTC  SELL  E=2050.00  SL=2060.00  RR=1.00  PnL=-10.00pts  |  → [FALLBACK TP1] @ 2040.00  <loss>
  [AMBI]  2024-03-04 13:00 UTC  BUY  E=2000.00  SL=2000.00  RR=--  Win:+20.00 / Loss:+0.00pts  |  → TP2 @ 2020.00  <ambi>
  [SKIP-NODATA]  2024-03-05 09:30 UTC  SELL  – no price data after 2024-03-04  <warn>
  Telegram disconnected.  <dim>

------------------------------------------------------------  <dim>
BACKTEST RESULTS  <header>
------------------------------------------------------------  <dim>
  Messages read     : 6
  Deleted messages  : 1 (12.5%)  <warn>
  Signals found     : 5
  No price data     : 1  <warn>
  Not evaluable     : 1
  Evaluated         : 3

  -- TRADE OVERVIEW --  <header>
  Decisive trades   : 2  (1 signals used fallback TP)  <info>
  Wins              : 1  <win>
  Losses            : 1  <loss>
  Ambiguous [AMBI]  : 1  (1 ambiguous — TP & SL in same candle)  <ambi>

  -- PERFORMANCE --  <header>
  Win Rate          : 50.0%  <info>
  Avg Risk/Reward   : 1.41  <info>
  Profit Factor     : 1.00  <info>
  Expectancy        : +0.00 pts/trade  <win>

  -- POINTS (XAUUSD) --  <header>
  Avg win/trade     : +10.00 pts  <win>
  Avg loss/trade    : -10.00 pts  <loss>
  Total gains       : +10.00 pts  <win>
  Total losses      : -10.00 pts  <loss>
  Net total         : +0.00 pts  <win>
  Max Drawdown      : 10.00 pts  <loss>

  -- STREAKS --  <header>
  Longest win streak  : 1x  <win>
  Longest loss streak : 1x  <loss>

  ⚠  1 trade(s) could not be resolved ([AMBI]).
     Use tick or 1-second data.  <ambi>

  -- TP HIT RATES --  <header>
  How often each TP level was reached before SL.  <dim>
  TP1   █████████████░░░░░░░  66.7%  (2/3 signals)  <win>
  <dim>
  TP2   ██████████░░░░░░░░░░  50.0%  (1/2 signals)  <win>
  <dim>
  ──────────────────────────────────────────────  <dim>
  Last TP  █████████░░░░░░░░░░░  45.0%  (9/20 signals)  <loss>
  (Last TP = highest TP of the signal)  <dim>

  Saved: /opt/orvex/orvex_backtests/orvex_Gold Room_TP2_2024-03-04_2024-03-05.xlsx  <win>
)");
    EXPECT_EQ(h.journal->calls,
              (std::vector<std::string>{"connect", "is_authorized", "resolve_entity:-1001234567890",
                                        "iterate_messages", "disconnect"}));
    ASSERT_EQ(h.services.saved.size(), 1u);
    const ReportRequest& report = h.services.saved[0];
    EXPECT_EQ(report.total_fetched, 6);
    EXPECT_EQ(report.deleted_count, 1);
    EXPECT_DOUBLE_EQ(report.deleted_pct, 12.5);
    ASSERT_EQ(h.services.saved_results.size(), 3u);
    EXPECT_EQ(h.services.saved_results.front().msg_preview,
              "BUY 2105.50 SL 2100 TP 2110.5 TP 2115.5");
}

} // namespace
} // namespace orvex::run
