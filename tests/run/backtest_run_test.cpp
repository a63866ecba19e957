/*
 * Runs whole backtests against fake services, a fake Telegram client and a recording UI, and
 * compares the log transcript, the report and the recorded calls with exact expectations. A test
 * fills in the fields of a Harness first and then calls run(), which starts the job, waits for its
 * end and returns the transcript; a change made after that call no longer reaches the run. The
 * order of a Telegram run shapes many expectations: prices are prepared once before connecting and
 * again once the group and the start date are known, then messages are read in batches and the
 * summary is written. Faults and stops are injected by step name or by callback, with the two
 * preparations told apart as 1 and 2. Further tests skip the run and call the summary writer, the
 * line builders, the file-name helpers or the settings reader directly.
 */
#include "fake_services.h"
#include "run_fakes.h"

#include "engine/record_builders.h"
#include "pricedata/candle_columns.h"
#include "run/backtest_run.h"
#include "run/report_name.h"
#include "run/run_job.h"
#include "run/run_lines.h"
#include "run/run_summary.h"
#include "signal/parse_signal.h"

#include <gtest/gtest.h>

#include <tuple>

namespace orvex::run {
namespace {

using namespace std::chrono;
using testing::FakeJournal;
using testing::FakeServices;
using testing::FakeTelegram;
using testing::RecordingUi;

// Adds the time of day to the midnight of the day on the system clock, so no time zone enters. A
// minute count of 60 or more would roll on into the next hour.
engine::Timestamp at(year_month_day day, int hour, int minute) {
    return engine::Timestamp(sys_days(day) + hours(hour) + minutes(minute));
}

// The default period of a Harness runs over these two days, but its candles cover only the first.
// A signal on MAR5 therefore falls inside the period and still lacks price data.
constexpr year_month_day MAR4 = 2024y / March / 4;
constexpr year_month_day MAR5 = 2024y / March / 5;

// One run against the fakes, on the test thread as its run thread.
struct Harness {
    // Shared with the client that the hub creates, so that the calls it records can still be read
    // here once the run has ended, whatever has become of the client by then.
    std::shared_ptr<FakeJournal> journal = std::make_shared<FakeJournal>();
    std::string title = "Gold Room";
    std::vector<Message> messages;
    bool authorized = true;
    // Maps the name of a client call, such as "connect" or "resolve_entity", to the error text
    // that this call is to fail with.
    std::map<std::string, std::string> telegram_failures;
    // Makes the creation of the client itself fail, before there is any object whose calls could
    // fail.
    bool create_fails = false;
    FakeServices services;
    RecordingUi ui;
    // The factory reads the fields at the moment the hub asks for a client, so a test may change
    // them up to run(). It captures this, so a Harness has to stay where it was constructed. The
    // settings handed in are ignored.
    SessionHub hub{[this](const ClientSettings&) -> std::unique_ptr<TelegramClient> {
        if (create_fails) {
            throw TelegramError("Cannot load the Telegram library /opt/orvex/libtdjson.so");
        }
        // Counted after the check above, so a failed creation leaves the count at 0. Tests use
        // this count to tell whether the run got as far as having a Telegram client.
        ++journal->created;
        auto client = std::make_unique<FakeTelegram>(journal, title, messages);
        client->authorized = authorized;
        client->failures = telegram_failures;
        return client;
    }};
    // The settings and paths handed to the run. Tests change them between construction and run().
    RunInputs in;
    RunReport report;
    // Declared last and so destroyed first, ahead of the hub, services, UI and report that its
    // work refers to.
    RunJob job;

    // Sets up a run that succeeds without further arranging: valid credentials by form, a two-day
    // period and one day of candles. A test then changes just what it is about.
    Harness() {
        in.paths = settings::Paths::in("/opt/orvex");
        in.settings.api_id = 12345;
        in.settings.api_hash = "0123456789abcdef";
        in.settings.session_path = "/nonexistent/orvex_session";
        in.settings.group_id = -1001234567890;
        // Shows up as "Close at TP2" in the strategy line and as TP2 in the workbook name. A
        // signal with a single TP falls back to TP1 under this target.
        in.settings.tp_target = 2;
        in.settings.date_from = MAR4;
        in.settings.date_to = MAR5;
        // One candle a minute from 00:00 to 23:59 makes the 1,440 rows of the transcript. A single
        // entry is enough for both price preparations of a run; a second entry, where a test adds
        // one, is what the second load gets.
        services.series = {testing::minute_candles(at(MAR4, 0, 0), at(MAR4, 23, 59))};
    }

    // Runs the backtest through RunJob as the program would, so that stop requests made through
    // the job arrive in the context's stop token. Meant for one call per Harness, since the count
    // of finished notices below must come to exactly 1.
    std::string run() {
        job.start(ui, [this](std::stop_token stop) {
            // The context is built inside the work because the stop token comes into being with
            // the start of the job.
            RunContext ctx{hub, services, ui, std::move(stop)};
            report = _run_backtest(ctx, in);
        });
        // The report and the transcript are written by the job's work, so they may be read only
        // after this wait.
        job.join();
        EXPECT_FALSE(job.running());
        // Holds for failed and stopped runs too, as they go through this helper as well: however a
        // run ends, the UI is told once.
        EXPECT_EQ(ui.finished_count(), 1);
        return ui.transcript();
    }
};

// One message for each way a message can end. 100 and 109 lie just outside the period; 101 wins,
// 102 has no text, 103 is absent and counts as deleted, 104 holds no signal, 105 has one TP and
// needs the fallback, 106 has an entry of 0, 107 has its stop at the entry, and 108 comes after
// the last candle.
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

// Handed out by the fake in place of computed statistics, so the figures in the summary come from
// here and not from the trades of the run. The rate of 9 in 20 for the last TP, for instance, fits
// no chat in these tests.
engine::Stats sample_stats() {
    return engine::test::StatsBuilder()
        .decided(1, 1)
        .ambiguous(1, 1)
        .averages(10, -10)
        .sums(10, -10)
        .points(0, 10)
        .ratios(1, 1.41, 0)
        .streaks(1, 1)
        .tp_rates({{2, 3, 2.0 / 3}, {1, 2, 0.5}}, 0.45, 9, 20);
}

// Pins the wording, order and tags of the whole log, so a change to any line of a normal run has
// to be made here as well. The price block appears twice, since prices are prepared again after
// the group is known; the second time it leaves out the resolution, time zone and strategy lines.
TEST(BacktestRun, WholeRunTranscript) {
    Harness h;
    h.messages = small_chat();
    h.services.canned_stats = sample_stats();
    // The line break right after the opening of the raw string stands for the blank line with
    // which the log begins. Trade 101 shows the arithmetic: a gain of 2115.50 - 2105.50 = 10
    // against a risk of 5.50 gives RR 1.82. Trade 107 has no risk to divide by, so its RR is
    // printed as "--".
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
  Signals found in 5 of 6 messages (83.3 %)  <info>
  Messages without text: 1  <dim>
  Not evaluable: 1 entry implausible  <warn>
)");
    // The order matters as much as the calls. No search for a first message appears, because the
    // start date is set.
    EXPECT_EQ(h.journal->calls,
              (std::vector<std::string>{"connect", "is_authorized", "resolve_entity:-1001234567890",
                                        "iterate_messages", "disconnect"}));
    EXPECT_EQ(h.report.outcome, RunOutcome::Completed);
    // Stops the test here if nothing was saved, as the next line takes a reference to the first
    // element.
    ASSERT_EQ(h.services.saved.size(), 1u);
    const report::ReportRequest& report = h.services.saved[0];
    // Seven messages lie in the period, 101 to 108 without 103, and message 102 has no text and is
    // left out of this count.
    EXPECT_EQ(report.total_fetched, 6);
    EXPECT_EQ(report.deleted_count, 1);
    // One id missing out of the eight from 101 to 108: 1 / 8 = 12.5%. The messages outside the
    // period do not widen the range.
    EXPECT_DOUBLE_EQ(report.deleted_pct, 12.5);
    // The win, the loss and the ambiguous trade. Ambiguous trades count as evaluated, whereas the
    // signal without prices and the implausible one do not.
    ASSERT_EQ(h.services.saved_results.size(), 3u);
    // The message was posted with two leading spaces and a trailing line break; the preview has
    // lost both.
    EXPECT_EQ(h.services.saved_results.front().msg_preview,
              "BUY 2105.50 SL 2100 TP 2110.5 TP 2115.5");
    // The results shown in the window have to be the ones written to the workbook, along with its
    // path.
    const RunResults shown = shown_results(h.report);
    EXPECT_EQ(shown.results, h.services.saved_results);
    EXPECT_EQ(shown.stats, sample_stats());
    EXPECT_EQ(shown.workbook,
              "/opt/orvex/orvex_backtests/orvex_Gold Room_TP2_2024-03-04_2024-03-05.xlsx");

    // Every message of the period, in the order read, with the verdict on it.
    using engine::Verdict;
    std::vector<std::tuple<std::int64_t, Verdict, std::string>> verdicts;
    for (const engine::MessageVerdict& m : report.messages) {
        // A trade is described by its outcome and a rejected signal by its reason. A verdict that
        // carries neither, such as NoText, gives an empty string.
        std::string detail = m.result   ? std::string(engine::to_text(*m.result))
                             : m.reason ? std::string(engine::to_text(*m.reason))
                                        : "";
        verdicts.emplace_back(m.id, m.verdict, detail);
    }
    EXPECT_EQ(verdicts, (std::vector<std::tuple<std::int64_t, Verdict, std::string>>{
                            {101, Verdict::Trade, "WIN"},
                            {102, Verdict::NoText, ""},
                            {104, Verdict::NoSignal, ""},
                            {105, Verdict::Trade, "LOSS"},
                            {106, Verdict::NotEvaluable, "entry implausible"},
                            {107, Verdict::Trade, "AMBIGUOUS"},
                            {108, Verdict::NoPriceData, ""},
                        }));
    EXPECT_EQ(report.messages[0].text, "BUY 2105.50 SL 2100 TP 2110.5 TP 2115.5");
    EXPECT_EQ(report.messages[0].time, at(MAR4, 8, 14));
    // A signal without price data keeps what was parsed from it, while message 104 at index 2,
    // which holds no signal, has nothing there. The assertion comes first because the next line
    // dereferences the value.
    ASSERT_TRUE(report.messages[6].signal);
    EXPECT_EQ(report.messages[6].signal->direction, signal::Direction::Sell);
    EXPECT_FALSE(report.messages[2].signal);
}

// n messages with text, one a minute from 2024-03-04 00:00, all BUY signals that win.
std::vector<Message> buy_signals(int n) {
    std::vector<Message> out;
    for (int i = 0; i < n; ++i) {
        out.push_back({1000 + i, at(MAR4, 0, 0) + minutes(i), "BUY 2000 SL 1990 TP 2010 TP 2020"});
    }
    return out;
}

// Counts occurrences, not lines: a part that stands twice in one line counts twice. The search
// resumes one character after each hit, so overlapping hits count as well, and an empty part would
// match at every position.
std::size_t count_lines(const std::string& transcript, const std::string& part) {
    std::size_t n = 0;
    for (auto pos = transcript.find(part); pos != std::string::npos;
         pos = transcript.find(part, pos + 1)) {
        ++n;
    }
    return n;
}

TEST(BacktestRun, BatchesOfTwoHundredWithProgressLines) {
    Harness h;
    h.messages = buy_signals(450);
    h.services.canned_stats = sample_stats();
    const std::string out = h.run();
    // 450 messages make batches of 200, 200 and 50, and the partial last one is handed to the UI
    // like the others.
    EXPECT_EQ(h.ui.batches(), 3);
    EXPECT_EQ(count_lines(out, "[WIN ]"), 450u);
    EXPECT_NE(out.find("  \u2026 200 messages, 200 trades so far  <dim>\n"), std::string::npos);
    EXPECT_NE(out.find("  \u2026 400 messages, 400 trades so far  <dim>\n"), std::string::npos);
    // Progress is reported after each full batch only, here at 200 and 400. The last 50 messages
    // add no third line.
    EXPECT_EQ(count_lines(out, "trades so far"), 2u);
    // The last partial batch's lines are followed directly by the disconnect.
    EXPECT_NE(out.find("TP2 @ 2020.00  <win>\n  Telegram disconnected."), std::string::npos);
    EXPECT_NE(out.find("  Messages read     : 450\n"), std::string::npos);
    EXPECT_EQ(h.services.saved_results.size(), 450u);
}

TEST(BacktestRun, MessagesReadInPartAreCountedAfterTheSavedLine) {
    Harness h;
    h.messages = buy_signals(2);
    // One byte over the limit, and nothing but line breaks, so the message cannot add a signal to
    // the two before it. What it tests is the count of messages cut short.
    h.messages.push_back(
        {2000, at(MAR4, 9, 0), std::string(signal::MAX_PARSED_BYTES + 1, '\n'), std::nullopt});
    h.services.canned_stats = sample_stats();
    const std::string out = h.run();
    EXPECT_NE(out.find("  Read in part: 1 message(s) longer than 64 KiB, far beyond Telegram's "
                       "limit of 4,096 characters; only their first 64 KiB were read for a "
                       "signal.  <warn>\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(h.report.counts.read_in_part, 1);
}

// An edit counts when it is later than the posting and the message holds a signal. Messages 0 and
// 2 qualify; message 3 has an edit time equal to its posting, and message 2000 was edited but is
// no signal.
TEST(BacktestRun, EditedSignalsCountedAfterTheSavedLine) {
    Harness h;
    h.messages = buy_signals(5);
    h.messages[0].edited = h.messages[0].date + minutes(3);
    h.messages[2].edited = h.messages[2].date + hours(2);
    h.messages[3].edited = h.messages[3].date; // not after posting
    h.messages.push_back({2000, at(MAR4, 9, 0), "no signal", at(MAR4, 10, 0)});
    h.services.canned_stats = sample_stats();
    const std::string out = h.run();
    EXPECT_NE(out.find(".xlsx  <win>\n  Signals found in 5 of 6 messages (83.3 %)  <info>\n"
                       "  Edited after posting: 2 signal(s); their latest text was used.  <dim>\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(h.services.saved_results.size(), 5u);
    std::vector<bool> edited;
    for (const engine::MessageVerdict& m : h.services.saved.at(0).messages) {
        edited.push_back(m.edited);
    }
    // The mark on a single message is wider than the count in the log: the edited message without
    // a signal is marked too, which makes three marks against two counted signals.
    EXPECT_EQ(edited, (std::vector<bool>{true, false, true, false, false, true}));
}

TEST(BacktestRun, RepliesClaimAndEditsAfterTheResultAreCounted) {
    Harness h;
    h.messages = buy_signals(3); // each decided by the candle of an hour later
    // The deciding candle opens 60 minutes after posting and lasts until minute 61. An edit at
    // minute 61 is past its end and counts as made after the result.
    h.messages[0].edited = h.messages[0].date + minutes(61);
    // One second before the deciding candle closes. At that point the trade does not yet count as
    // decided, so this edit is an ordinary one. Together with the line above it pins the boundary
    // to the second.
    h.messages[1].edited = h.messages[1].date + minutes(60) + seconds(59);
    // Appends a reply posted at 03:00 plus the given minutes, well after the signals, and links it
    // to the message it answers. The order of the calls is the order in which the run reads the
    // replies.
    const auto reply = [&](std::int64_t id, int minute, const char* text, std::int64_t to) {
        h.messages.push_back({id, at(MAR4, 3, minute), text});
        h.messages.back().reply_to = to;
    };
    reply(2000, 0, "TP1 hit \u2705", 1000);
    reply(2001, 1, "SL hit", 1001);
    reply(2002, 2, "Closed in profit", 1002);
    // Answers reply 2000, which is not a signal, so it yields no claim: three claims come out of
    // four replies.
    reply(2003, 3, "TP2 done", 2000); // to a reply
    // The verdict on a claim comes from the fake here, so this test covers how claims are
    // collected and counted, not how they are judged against candles.
    h.services.claim_verdict = engine::ClaimVerdict::Confirmed;
    h.services.canned_stats = sample_stats();
    const std::string out = h.run();
    EXPECT_NE(out.find("  Edited after posting: 2 signal(s); their latest text was used.  <dim>\n"
                       "  Edited after the trade was decided: 1 signals \u2014 the text used may "
                       "not be what was first posted.  <warn>\n"
                       "  Claims in replies: 1 TP hits claimed, 1 confirmed by the candles, 0 "
                       "contradicted; 1 stops claimed; 0 signals claimed as wins are losses on "
                       "the candles.  <info>\n"),
              std::string::npos)
        << out;
    // Two signals were edited, but only the first one after its trade was decided.
    EXPECT_EQ(h.report.counts.edited_after_result, 1);
    const report::ReportRequest& saved = h.services.saved.at(0);
    // "Closed in profit" is among the three claims, yet the log counts one TP hit and one stop, so
    // it is kept as a claim of its own kind.
    ASSERT_EQ(saved.claims.size(), 3u);
    EXPECT_EQ(saved.claims[2].reply_id, 2002);
    EXPECT_EQ(saved.claims[2].verdict, engine::ClaimVerdict::Confirmed); // the BUY won
    EXPECT_EQ(h.report.report.claims, saved.claims);
    std::vector<bool> marked;
    for (const engine::TradeResult& t : saved.results) {
        marked.push_back(t.edited_after_result);
    }
    // The mark has to reach both the trade results here and the message verdicts below, since the
    // report carries the two lists separately.
    EXPECT_EQ(marked, (std::vector<bool>{true, false, false}));
    EXPECT_TRUE(saved.messages[0].edited_after_result);
    EXPECT_EQ(saved.messages[3].reply_to, 1000);
}

// Runs the same chat with the option off and on. The forwarded signal is counted and reported in
// both runs; what changes is whether it becomes a trade.
TEST(BacktestRun, ForwardedSignalsAreMarkedAndLeftOutWhenAsked) {
    for (const bool skip : {false, true}) {
        SCOPED_TRACE(skip ? "skip forwarded" : "count forwarded");
        Harness h;
        h.messages = buy_signals(3);
        h.messages[1].forwarded_from = "Bullion Desk";
        // A forwarded message without a signal. It checks that the count of forwarded signals
        // stays at 1 although two messages were forwarded.
        h.messages.push_back({2000, at(MAR4, 9, 0), "no signal"});
        h.messages.back().forwarded_from = "";
        h.in.settings.skip_forwarded = skip;
        h.services.canned_stats = sample_stats();
        const std::string out = h.run();
        // With the option on, the forwarded signal also leaves the number of signals found, so the
        // share falls from 3 of 4 messages (75%) to 2 of 4 (50%).
        EXPECT_NE(out.find(skip ? "  Signals found     : 2\n" : "  Signals found     : 3\n"),
                  std::string::npos)
            << out;
        EXPECT_NE(out.find(skip ? "  Signals found in 2 of 4 messages (50.0 %)  <info>\n"
                                  "  Forwarded from elsewhere: 1 signal(s); left out of the "
                                  "results.  <dim>\n"
                                : "  Signals found in 3 of 4 messages (75.0 %)  <info>\n"
                                  "  Forwarded from elsewhere: 1 signal(s); counted as the chat's "
                                  "own calls.  <dim>\n"),
                  std::string::npos)
            << out;
        EXPECT_EQ(h.services.saved_results.size(), skip ? 2u : 3u);
        const auto& verdicts = h.services.saved.at(0).messages;
        ASSERT_EQ(verdicts.size(), 4u);
        EXPECT_EQ(verdicts[1].forwarded_from, "Bullion Desk");
        // Leaving a signal out does not drop its message: it stays in the list, at its place, with
        // a verdict that says why there is no trade.
        EXPECT_EQ(verdicts[1].verdict, skip ? engine::Verdict::Forwarded : engine::Verdict::Trade);
        EXPECT_EQ(verdicts[0].forwarded_from, std::nullopt);
        EXPECT_EQ(verdicts[3].forwarded_from, "");
        EXPECT_EQ(h.report.counts.forwarded, 1);
    }
}

// Deleted messages are derived from gaps in the ids. The range from 100 to 110 holds 11 ids, of
// which 102, 105 and 108 are missing: 3 / 11 = 27.3%.
TEST(BacktestRun, DeletedMessagesFromIdGaps) {
    Harness h;
    for (const int id : {100, 101, 103, 104, 106, 107, 109}) {
        h.messages.push_back({id, at(MAR4, 1, id - 100), "no signal"});
    }
    // Has no text and so is not among the 7 messages read, but its id still belongs to the range.
    // Without it the range would end at 109 and the share would be 3 of 10.
    h.messages.push_back({110, at(MAR4, 2, 0), std::nullopt});
    const std::string out = h.run();
    EXPECT_NE(out.find("  Messages read     : 7\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  Deleted messages  : 3 (27.3%)  <warn>"), std::string::npos) << out;
    EXPECT_NE(out.find("  No evaluable results.  <warn>\n  Tip: Check your date range.  <warn>\n"),
              std::string::npos);
    // Without a report the messages are still accounted for.
    EXPECT_TRUE(out.ends_with("  Signals found in 0 of 7 messages (0.0 %)  <info>\n"
                              "  Messages without text: 1  <dim>\n"))
        << out;
    // With no evaluable trade there is nothing to put in a workbook, so the save is not even asked
    // for.
    EXPECT_TRUE(h.services.saved.empty());
}

// Without a start date the run asks Telegram for the group's first message and takes its day. That
// is possible only after connecting, which is why the first preparation prints no period.
TEST(BacktestRun, NoStartDateTakesTheFirstMessage) {
    Harness h;
    h.in.settings.date_from.reset();
    h.in.settings.date_to.reset();
    h.messages = {{5, at(MAR4, 7, 0), "BUY 2000 SL 1990 TP 2010"}};
    const std::string out = h.run();
    // The first and the last occurrence being the same means that the line is there exactly once,
    // or not at all; the next check rules out the latter.
    EXPECT_EQ(out.find("  Period: "), out.rfind("  Period: ")) << "only the second preparation";
    EXPECT_NE(out.find("  No start date set \u2014 finding first message in group \u2026  <dim>\n"
                       "  First message found: 2024-03-04  <dim>\n"
                       "\nLoading price data: /prices/price_data_cache  <header>\n"
                       "  Period: 2024-03-04 to ?  <dim>\n"),
              std::string::npos)
        << out;
    // Two downloads, of which the second one starts at the day that was found.
    ASSERT_EQ(h.services.fetched_from.size(), 2u);
    EXPECT_EQ(h.services.fetched_from[1], MAR4);
    // An open end appears as "?" in the log and as "today" in the file name.
    EXPECT_TRUE(h.services.saved[0].path.string().ends_with("_TP2_2024-03-04_today.xlsx"));
}

// A chat export's run names the export where a Telegram run connects, and prepares the prices
// once, from the start its first message fixes.
TEST(BacktestRun, AChatExportIsNamedAndItsPricesArePreparedOnce) {
    Harness h;
    h.in.settings.date_from.reset();
    h.messages = small_chat();
    // The last number is simply printed as the size of the export. It need not match the nine
    // messages that the fake provides.
    h.in.chat_export = ExportSource{"result.json", "Gold Room", 320};
    const std::string out = h.run();
    EXPECT_TRUE(out.starts_with("\nReading chat export: result.json \u2014 Gold Room, 320 "
                                "messages  <header>\n"
                                "  First message found: 2024-03-03  <dim>\n"
                                "\nLoading price data: /prices/price_data_cache  <header>\n"
                                "  Period: 2024-03-03 to 2024-03-05  <dim>\n"))
        << out;
    // An export needs no connection, so none of the Telegram steps may be mentioned, not even the
    // disconnect at the end.
    for (const char* telegram : {"Connecting to Telegram", "Connected.", "Telegram disconnected",
                                 "finding first message"}) {
        EXPECT_EQ(out.find(telegram), std::string::npos) << telegram;
    }
    // A single download, from the day of message 100, which is the first of the chat and was
    // posted on March 3. A Telegram run would have prepared its prices twice.
    EXPECT_EQ(h.services.fetched_from,
              (std::vector<std::optional<year_month_day>>{2024y / March / 3}));
    EXPECT_EQ(h.report.outcome, RunOutcome::Completed);
    EXPECT_NE(out.find("  [WIN ]  2024-03-04 08:14 UTC"), std::string::npos) << out;
}

// The download's retries show in its progress line, with the progress they happened at.
TEST(BacktestRun, DownloadRetriesShowInTheProgressLine) {
    Harness h;
    h.messages = buy_signals(1);
    const std::string retry = "Chart data from 2024-03-04T00:00:00Z: timed out; retrying (attempt "
                              "2 of 11)";
    // The callback gets the number of the download, counted from 1. The retry is raised in the
    // first one and after a progress report, because the retry line repeats the progress reached
    // so far.
    h.services.on_fetch_control = [&](int n, const FetchControl& control) {
        if (n == 1) {
            control.progress(1, 3, 1000);
            control.on_retry(retry);
        }
    };
    h.run();
    const std::vector<Progress> reports = h.ui.progress_reports();
    ASSERT_GE(reports.size(), 2u);
    // The retry becomes a report of its own: the text of the earlier progress line with the retry
    // added behind it, and the warning tag in place of the usual one.
    EXPECT_EQ(reports[1].line,
              (LogLine{"  Downloading candles: 1 of 3 chunks, 1000 candles received  |  " + retry,
                       Tag::Warn}));
    EXPECT_EQ(reports[1].stage, Stage::Download);
}

// With options beyond the specified ones in force the workbook's name says which, so that runs
// of different settings keep their own files; with none it stays as specified.
TEST(ReportName, TheSuffixNamesTheOptionsInForce) {
    // Each case gives a set of trade options and the exact suffix they must produce. Default
    // options give no suffix.
    struct Case {
        engine::TradeOptions trade;
        const char* suffix;
    };
    engine::TradeOptions be;
    be.be_after = 1;
    // The offset has no part of its own in the name; it is added to the break-even part, as in
    // "_BE1+0.5".
    engine::TradeOptions be_offset = be;
    be_offset.be_offset = 0.5;
    // Turns on one option after another to fix the order of the parts: break-even, partial closes,
    // trailing stop, spread, commission, risk, balance. Names change for the same settings if that
    // order changes.
    engine::TradeOptions all;
    all.be_after = 2;
    all.partials = {50, 50};
    all.trail = true;
    all.spread = 0.3;
    all.commission = 0.1;
    all.risk_pct = 1;
    all.balance = 10000;
    engine::TradeOptions costs;
    costs.spread = 0.25;
    for (const Case& c : {Case{{}, ""}, Case{be, "_BE1"}, Case{be_offset, "_BE1+0.5"},
                          Case{costs, "_S0.25"}, Case{all, "_BE2_P50-50_TS_S0.3_C0.1_R1_B10000"}}) {
        settings::RunSettings s;
        s.trade = c.trade;
        EXPECT_EQ(settings_suffix(s), c.suffix);
    }
    // The reading of the messages and the sources' clocks, after the trade options.
    settings::RunSettings sources;
    sources.trade = costs;
    sources.recognition = signal::Recognition::Extended;
    EXPECT_EQ(settings_suffix(sources), "_S0.25_ext");
    sources.pip_size = 0.1;
    sources.skip_forwarded = true;
    sources.tz_offset = 2;
    // The slash in the zone's name becomes a hyphen, since a slash in a file name would be taken
    // for a folder.
    sources.export_zone = settings::ExportZone::parse("Europe/Berlin");
    EXPECT_EQ(settings_suffix(sources), "_S0.25_ext_pip0.1_nofwd_tz+2_ezEurope-Berlin");
    sources.follow_ups = true;
    EXPECT_EQ(settings_suffix(sources), "_S0.25_ext_pip0.1_nofwd_tz+2_ezEurope-Berlin_fu");
    // Ends with a whole run, to show that the suffix really reaches the path of the saved
    // workbook, between the dates and the extension.
    Harness h;
    h.messages = buy_signals(1);
    h.in.settings.trade = be;
    h.in.settings.trade.partials = {50, 50};
    h.in.settings.trade.spread = 0.3;
    h.run();
    ASSERT_EQ(h.services.saved.size(), 1u);
    EXPECT_EQ(h.services.saved[0].path.filename(),
              "orvex_Gold Room_TP2_2024-03-04_2024-03-05_BE1_P50-50_S0.3.xlsx");
}

// A stop during a download makes the download fail, and the run has to present this as an abort
// and not as an error. Both downloads are tried, since the second one happens with a connection
// open that must also be closed.
TEST(BacktestRun, StopDuringADownloadEndsTheRunThere) {
    for (const int stopped_fetch : {1, 2}) {
        SCOPED_TRACE(stopped_fetch);
        Harness h;
        h.messages = buy_signals(3);
        bool stop_reached_the_download = false;
        h.services.on_fetch_control = [&](int n, const FetchControl& control) {
            if (n == stopped_fetch) {
                // Asks for the stop from inside the download, while the run is waiting for it. The
                // next line checks that the token given to the download sees the request at once.
                h.job.request_stop();
                stop_reached_the_download = control.stop.stop_requested();
                // A download cut short fails.
                throw std::runtime_error("Download stopped.");
            }
        };
        const std::string out = h.run();
        EXPECT_TRUE(stop_reached_the_download);
        EXPECT_EQ(out.find("Error: "), std::string::npos) << out;
        const std::string abort_line = "\n[!] BACKTEST ABORTED. No results saved.  <loss>\n";
        if (stopped_fetch == 1) {
            // The whole transcript is compared here: a stop in the first download leaves no other
            // line behind.
            EXPECT_EQ(out, abort_line) << "the first download is the run's first step";
        } else {
            // The second download comes after "Connected.": that run says it disconnected.
            EXPECT_TRUE(out.ends_with(
                "  Group: Gold Room  <info>\n  Telegram disconnected.  <dim>\n" + abort_line))
                << out;
        }
        // The client is created after the first download, so a run stopped there has none, while
        // one stopped in the second download has exactly one.
        EXPECT_EQ(h.journal->created, stopped_fetch == 1 ? 0 : 1) << "no Telegram after a stop";
        EXPECT_EQ(h.services.evaluations(), 0);
        EXPECT_TRUE(h.services.saved.empty());
        EXPECT_EQ(h.report.outcome, RunOutcome::Aborted);
    }
}

// Progress reports are thinned out by time, but the last chunk is reported even though it follows
// at once, so that the display does not end short of 3 of 3.
TEST(BacktestRun, ProgressOfTheDownloadAndOfTheReading) {
    Harness h;
    h.messages = buy_signals(3);
    h.services.on_fetch_control = [](int, const FetchControl& control) {
        control.progress(1, 3, 1000);
        control.progress(2, 3, 2000); // too soon after the first: left out
        control.progress(3, 3, 2500);
    };
    h.run();
    const std::vector<Progress> reports = h.ui.progress_reports();
    // Two reports from each of the two downloads, then at least one from the reading. The indexes
    // used below rest on this order.
    ASSERT_GE(reports.size(), 5u);
    // Both downloads of the run report their first and their last chunk.
    for (std::size_t i : {0u, 2u}) {
        EXPECT_EQ(reports[i].line.text,
                  "  Downloading candles: 1 of 3 chunks, 1000 candles received");
        EXPECT_EQ(reports[i + 1].line.text,
                  "  Downloading candles: 3 of 3 chunks, 2500 candles received");
        EXPECT_EQ(reports[i + 1].done, 3u);
        EXPECT_EQ(reports[i + 1].total, 3u);
    }
    // The reading counts the period's days: 2024-03-04 of 2024-03-04 to 2024-03-05.
    const Progress& last = reports.back();
    EXPECT_EQ(last.stage, Stage::Messages);
    EXPECT_EQ(last.line, (LogLine{"  Reading messages: 3 read, up to 2024-03-04", Tag::Dim}));
    // Progress through the messages is measured in days of the period, not in messages, because
    // the days are known in advance. All three messages are of March 4, the first of two days,
    // hence 1 of 2.
    EXPECT_EQ(last.done, 1u);
    EXPECT_EQ(last.total, 2u);
}

// A batch is shown as a whole or not at all. The stop comes at the fifth evaluation of the first
// batch of 200, so no trade lines and no batch reach the UI.
TEST(BacktestRun, StopDuringBatchDropsIt) {
    Harness h;
    h.messages = buy_signals(250);
    h.services.on_evaluate = [&](int n) {
        if (n == 5) {
            h.job.request_stop();
        }
    };
    const std::string out = h.run();
    EXPECT_EQ(count_lines(out, "[WIN ]"), 0u);
    EXPECT_EQ(h.ui.batches(), 0);
    // Only an upper bound, since several workers share a batch and some may finish an evaluation
    // after the stop was requested.
    EXPECT_LT(h.services.evaluations(), 200);
    EXPECT_TRUE(out.ends_with("  Telegram disconnected.  <dim>\n"
                              "\n[!] BACKTEST ABORTED. No results saved.  <loss>\n"))
        << out;
    // The trades already evaluated must not turn up in the report of an aborted run either.
    EXPECT_TRUE(h.report.report.results.empty());
}

// The notice has to stand between the connecting line and "Connected.", so that it is already on
// screen if connecting with that session fails.
TEST(BacktestRun, TheSessionOfAMovedProgramFolderIsNamedWhenConnecting) {
    Harness h;
    h.messages = buy_signals(1);
    h.in.settings.session_path = "/opt/orvex/sessions/orvex_session";
    h.in.settings.session_moved_from = "/home/old/orvex/sessions/orvex_session";
    EXPECT_NE(h.run().find("\nConnecting to Telegram \u2026  <header>\n"
                           "  The ORVEX folder has moved: using the session in "
                           "/opt/orvex/sessions/orvex_session (the settings name "
                           "/home/old/orvex/sessions/orvex_session, which is gone).  <info>\n"
                           "Connected."),
              std::string::npos)
        << h.ui.transcript();
    EXPECT_EQ(h.report.outcome, RunOutcome::Completed);
}

// Breaks one step of the run after another, in the order in which they happen, and checks how the
// log ends. A failure before the connection is made prints no disconnect line; a later one does,
// after the error.
TEST(BacktestRun, FailuresEndTheRun) {
    struct Case {
        const char* name;
        // Applied after the messages are set, so a case can also replace or clear them.
        std::function<void(Harness&)> arrange;
        // The end of the transcript, from just before the failure. Because it must be the end, it
        // also proves that nothing more was done afterwards.
        std::string tail;
        // True when a client was created, even if it then failed to connect.
        bool telegram_contacted;
    };
    const std::string disconnected = "  Telegram disconnected.  <dim>\n";
    const std::vector<Case> cases = {
        {"first download",
         [](Harness& h) { h.services.failures["fetch1"] = "No data downloaded."; },
         "Error: No data downloaded.  <loss>\n", false},
        {"client creation", [](Harness& h) { h.create_fails = true; },
         "\nConnecting to Telegram \u2026  <header>\n"
         "Error: Cannot load the Telegram library /opt/orvex/libtdjson.so  <loss>\n",
         false},
        {"first load",
         [](Harness& h) { h.services.failures["load1"] = "No CSV/TXT files found in folder: /x"; },
         "CSV Error: No CSV/TXT files found in folder: /x  <loss>\n", false},
        {"first series empty",
         [](Harness& h) { h.services.series = {std::make_shared<engine::CandleSeries>()}; },
         "  No candles found in the selected period.  <loss>\n", false},
        // Never connected: nothing to say of a disconnect.
        {"connect", [](Harness& h) { h.telegram_failures["connect"] = "Connection lost"; },
         "\nConnecting to Telegram \u2026  <header>\nError: Connection lost  <loss>\n", true},
        {"cancelled login", [](Harness& h) { h.authorized = false; },
         "\nConnecting to Telegram \u2026  <header>\nError: Login cancelled.  <loss>\n", true},
        {"resolve", [](Harness& h) { h.telegram_failures["resolve_entity"] = "Chat not found"; },
         "Connected.  <win>\nError: Chat not found  <loss>\n" + disconnected, true},
        {"first message",
         [](Harness& h) {
             // The first message is looked up only when no start date is set, so the failure could
             // not happen otherwise.
             h.in.settings.date_from.reset();
             h.telegram_failures["first_message"] = "Timed out";
         },
         "\u2026  <dim>\nError: Timed out  <loss>\n" + disconnected, true},
        {"second download", [](Harness& h) { h.services.failures["fetch2"] = "Download failed"; },
         "  Group: Gold Room  <info>\nError: Download failed  <loss>\n" + disconnected, true},
        {"second load", [](Harness& h) { h.services.failures["load2"] = "Bad file"; },
         "  Period: 2024-03-04 to 2024-03-05  <dim>\nError: Bad file  <loss>\n" + disconnected,
         true},
        {"second series empty",
         [](Harness& h) { h.services.series.push_back(std::make_shared<engine::CandleSeries>()); },
         "  No candles found in the selected period.  <loss>\n" + disconnected, true},
        {"reading messages", [](Harness& h) { h.telegram_failures["iterate_messages"] = "FLOOD"; },
         "  Reading messages \u2026  <dim>\nError: FLOOD  <loss>\n" + disconnected, true},
        {"processing a batch", [](Harness& h) { h.services.failures["evaluate"] = "engine broke"; },
         "  Reading messages \u2026  <dim>\nError: engine broke  <loss>\n" + disconnected, true},
        {"disconnect only",
         [](Harness& h) {
             // A failing disconnect does not fail the run: the summary still follows. Clearing the
             // messages keeps that summary short, and the expected text is its first line.
             h.telegram_failures["disconnect"] = "gone";
             h.messages.clear();
         },
         "  Reading messages \u2026  <dim>\n\n" + std::string(60, '-') + "  <dim>\n", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.messages = buy_signals(3);
        c.arrange(h);
        const std::string out = h.run();
        // The one case in which the run goes on, so its text stands in the middle of the log and
        // the checks for a failed run do not apply.
        if (std::string(c.name) == "disconnect only") {
            EXPECT_NE(out.find(c.tail), std::string::npos) << out;
        } else {
            EXPECT_TRUE(out.ends_with(c.tail)) << out;
            EXPECT_TRUE(h.services.saved.empty());
            EXPECT_EQ(h.report.outcome, RunOutcome::Failed);
        }
        // The left side turns the number of clients into a yes or no, to match the case's flag.
        EXPECT_EQ(h.journal->created > 0, c.telegram_contacted);
    }
}

// What leaves the run in its report: the settings in force with the start it used, the counts,
// the download, the save and how the run ended.
TEST(BacktestRun, ReportHoldsWhatTheRunProduced) {
    const std::filesystem::path book =
        "/opt/orvex/orvex_backtests/orvex_Gold Room_TP2_2024-03-04_2024-03-05.xlsx";
    Harness whole;
    whole.messages = small_chat();
    // One chunk of the download fails. The run still completes, but the failure has to be kept in
    // the report.
    whole.services.failed_chunks = {{{at(MAR4, 0, 0), at(MAR4, 1, 0)}, "Response is not valid"}};
    whole.run();
    const RunReport& done = whole.report;
    EXPECT_EQ(done.outcome, RunOutcome::Completed);
    EXPECT_EQ(done.failure, "");
    // The report carries the settings of the run, so it can be read without the inputs.
    EXPECT_EQ(done.settings.group_id, whole.in.settings.group_id);
    EXPECT_EQ(done.settings.date_from, MAR4);
    EXPECT_EQ(done.report.group_name, "Gold Room");
    EXPECT_EQ(done.report.total_fetched, 6);
    // Five signals, of which one has no price data and one is not evaluable, which leaves the
    // three results checked below.
    EXPECT_EQ(done.counts, (RunCounts{5, 1, 1, 0}));
    // One more than the six fetched: the message without text has its own entry in this list,
    // although it is not counted as read.
    EXPECT_EQ(done.report.messages.size(), 7u);
    EXPECT_EQ(done.report.results.size(), 3u);
    ASSERT_TRUE(done.download);
    EXPECT_EQ(done.download->folder, "/prices/price_data_cache");
    EXPECT_EQ(done.download->failed.size(), 1u);
    EXPECT_EQ(done.saved, (report::SaveResult{report::SaveStatus::Saved, book}));

    Harness found;
    found.messages = buy_signals(3);
    found.in.settings.date_from.reset();
    found.run();
    EXPECT_EQ(found.report.outcome, RunOutcome::Completed);
    // The start in the reported settings is the one the run worked with, not the unset one it was
    // given.
    EXPECT_EQ(found.report.settings.date_from, MAR4) << "the start of the group's first message";
    EXPECT_EQ(found.report.report.date_from, MAR4);

    struct Case {
        const char* name;
        std::function<void(Harness&)> arrange;
        // The bare error text. The log adds a prefix that depends on the step, such as "CSV
        // Error:" or "Error:", and the report must not contain it.
        const char* failure;
        const char* line; // the failure's line in the terminal
    };
    const std::vector<Case> cases = {
        {"first load",
         [](Harness& h) { h.services.failures["load1"] = "No CSV/TXT files found in folder: /x"; },
         "No CSV/TXT files found in folder: /x",
         "CSV Error: No CSV/TXT files found in folder: /x  <loss>\n"},
        {"no candles",
         [](Harness& h) { h.services.series = {std::make_shared<engine::CandleSeries>()}; },
         "No candles found in the selected period.",
         "  No candles found in the selected period.  <loss>\n"},
        {"resolve", [](Harness& h) { h.telegram_failures["resolve_entity"] = "Chat not found"; },
         "Chat not found", "Error: Chat not found  <loss>\n"},
        {"inside the summary", [](Harness& h) { h.services.failures["stats"] = "stats broke"; },
         "stats broke", "Error: stats broke  <loss>\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        h.messages = buy_signals(3);
        c.arrange(h);
        const std::string out = h.run();
        EXPECT_EQ(h.report.outcome, RunOutcome::Failed);
        EXPECT_EQ(h.report.failure, c.failure);
        EXPECT_NE(out.find(c.line), std::string::npos) << out;
        // No save took place, which differs from a save that was tried and failed. This holds even
        // for the case that breaks in the summary, when the trades are already evaluated.
        EXPECT_FALSE(h.report.saved);
    }
}

// Covers the label for each candle length and the notice on ambiguity that follows from it. The
// two are chosen separately: 29.9 seconds is already called "~1-Minute" but still counts as high
// resolution, while 60 brings the warning.
TEST(BacktestRun, ResolutionAndTimezoneLines) {
    struct Case {
        double candle_secs;
        double tz;
        std::string lines;
    };
    const std::string hi = "  \u2713  High-resolution data \u2014 ambiguity negligible.  <info>\n";
    const auto warn = [](const char* secs) {
        return std::string("  \u26a0  Candles \u2265 ") + secs +
               "s \u2014 Same-candle ambiguity possible. [AMBI] trades will be marked.  <warn>\n";
    };
    // The zone is shown in whole hours cut towards zero, so 2.5 becomes UTC+2 and -3.7 becomes
    // UTC-3. Candle lengths lose their fraction too: 3600.5 is printed as 3600.
    for (const Case& c : {
             Case{1.0, 0,
                  "Resolution: ~Tick/1-Second  <info>\n" + hi + "  \u2713  Timezone: UTC+0"},
             Case{29.9, 2.5, "Resolution: ~1-Minute  <info>\n" + hi + "  \u2713  Timezone: UTC+2"},
             Case{60.0, 0,
                  "Resolution: ~1-Minute  <info>\n" + warn("60") + "  \u2713  Timezone: UTC+0"},
             Case{300.0, -3.7,
                  "Resolution: ~5-Minute  <info>\n" + warn("300") + "  \u2713  Timezone: UTC-3"},
             Case{900.0, 0,
                  "Resolution: ~15-Minute  <info>\n" + warn("900") + "  \u2713  Timezone: UTC+0"},
             Case{3600.5, 0,
                  "Resolution: ~3600s candles  <info>\n" + warn("3600") +
                      "  \u2713  Timezone: UTC+0"},
         }) {
        SCOPED_TRACE(c.candle_secs);
        Harness h;
        h.services.candle_secs = c.candle_secs;
        h.in.settings.tz_offset = c.tz;
        // The lines under test come from the first preparation. Failing the second download ends
        // the run right after the group line and saves reading messages.
        h.services.failures["fetch2"] = "stop here";
        const std::string out = h.run();
        EXPECT_NE(out.find(c.lines), std::string::npos) << out;
    }
}

// Options in force are gathered in a single line right below the strategy. Nothing is said about
// break-even, as it is not turned on.
TEST(BacktestRun, TradeOptionsLineFollowsTheStrategy) {
    Harness h;
    h.in.settings.trade.spread = 0.3;
    h.in.settings.trade.commission = 0.1;
    h.in.settings.trade.partials = {50, 30, 20};
    h.in.settings.trade.trail = true;
    // Without a break-even TP the offset applies to the trailing stop, which is why it appears
    // there as "+0.50 pts".
    h.in.settings.trade.be_offset = 0.5;
    h.in.settings.trade.risk_pct = 1.0;
    h.in.settings.trade.balance = 10000.0;
    h.services.failures["fetch2"] = "stop here";
    EXPECT_NE(
        h.run().find("  Strategy: Close at TP2  <info>\n"
                     "  Trade management: spread 0.30 pts (bid/ask)  |  commission 0.10 "
                     "pts/trade  |  partial closes 50/30/20 %  |  trailing stop +0.50 pts  |  "
                     "risk 1.00% of 10000.00 per trade  <info>\n"
                     "  Batch size:"),
        std::string::npos);
    // An option on its own gives a line without separators, and a zero offset is left out.
    engine::TradeOptions be;
    be.be_after = 2;
    EXPECT_EQ(lines::trade_options(be)->text, "  Trade management: break-even after TP2");
}

// The line is built from the stored result alone. The ratio shows it: the prices would give 6.5 /
// 4.5 = 1.44, but the stored 1.25 is printed.
TEST(BacktestRun, BreakEvenTradeLine) {
    engine::TradeResult r;
    r.result = engine::Outcome::BreakEven;
    r.direction = signal::Direction::Sell;
    r.msg_time = at(MAR4, 8, 14);
    r.entry = 2105.5;
    r.sl = 2110.0;
    r.rr = 1.25;
    r.tp_num = 2;
    r.tp_used = 2099.0;
    r.pnl_pts = 0.5;
    const LogLine line = lines::trade(r);
    EXPECT_EQ(line.text, "  [BE  ]  2024-03-04 08:14 UTC  SELL  E=2105.50  SL=2110.00  RR=1.25  "
                         "PnL=+0.50pts  |  \u2192 TP2 @ 2099.00");
    EXPECT_EQ(line.tag, Tag::Be);
}

// On a cache hit the notice takes the place of "Loading from disk". It is expected once because
// the run is made to fail before its second load.
TEST(BacktestRun, CacheHitLine) {
    Harness h;
    h.services.hit = true;
    h.services.failures["fetch2"] = "stop here";
    const std::string out = h.run();
    EXPECT_EQ(count_lines(out, "  \u2713 Cache hit \u2014 file unchanged, skipping reload.  <win>"),
              1u);
    EXPECT_EQ(count_lines(out, "Loading from disk"), 0u);
}

// Every faulty field adds its message, in the order id, hash, group, so that the user sees them
// together and not one at a time. An empty group id has a message different from that of an
// unreadable one.
TEST(RunSettings, StartChecks) {
    struct Case {
        const char* api_id;
        const char* api_hash;
        const char* group_id;
        std::vector<std::string> errors;
    };
    const std::string id = "API ID is missing or not a number.";
    const std::string hash = "API Hash is missing or invalid.";
    const std::string none = "No Group ID entered.";
    const std::string nan = "Group ID must be a number.";
    // The cases sit on the limits. A hash of ten characters passes and one of nine fails. The nine
    // umlauts take 18 bytes in UTF-8, so counting bytes would let them through. A plus sign is
    // accepted in a group id, a space inside it is not, and a number too large for 64 bits is
    // treated as no number.
    for (const Case& c : {
             Case{"12345", "0123456789", "", {none}},
             Case{"12a", "012345678", "-100abc", {id, hash, nan}},
             Case{"12345", "0123456789", "-1001234567890", {}},
             Case{"12345", "0123456789", "+42", {}},
             Case{"",
                  "\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4\u00e4",
                  "1 2",
                  {id, hash, nan}},
             Case{"1", "0123456789", "99999999999999999999", {nan}},
         }) {
        SCOPED_TRACE(c.group_id);
        settings::Config cfg;
        cfg["api_id"] = c.api_id;
        cfg["api_hash"] = c.api_hash;
        cfg["group_id"] = c.group_id;
        EXPECT_EQ(settings::read_run_settings(cfg, settings::Paths::in("/opt/orvex")).errors,
                  c.errors);
    }
    EXPECT_EQ(settings::parse_group_id("-1001234567890"), -1001234567890);
    // Characters that cannot stand in a Windows file name each become an underscore, while spaces
    // and the length of the name stay as they are.
    EXPECT_EQ(safe_group_name("A/B: signals?"), "A_B_ signals_");
    EXPECT_EQ(safe_group_name("a\\b*c\"d<e>f|g"), "a_b_c_d_e_f_g");
}

TEST(RunSettings, TradeOptionsFromTheSettingsFile) {
    // Reads the settings anew on each call, so the same config can be changed and checked again.
    const auto read = [](const settings::Config& cfg) {
        return settings::read_run_settings(cfg, settings::Paths::in("/opt/orvex"));
    };
    settings::Config cfg;
    cfg["api_id"] = "12345";
    cfg["api_hash"] = "0123456789";
    cfg["group_id"] = "-100";
    cfg["spread"] = "0.25";
    cfg["be_after"] = "1";
    cfg["partials"] = "50,50";
    // A real boolean, whereas the numeric options are stored as text and have to be parsed.
    cfg["trail"] = true;
    EXPECT_TRUE(read(cfg).errors.empty());
    const engine::TradeOptions o = read(cfg).settings.trade;
    EXPECT_EQ(o.spread, 0.25);
    EXPECT_EQ(o.be_after, 1);
    EXPECT_EQ(o.partials, (std::vector<double>{50, 50}));
    EXPECT_TRUE(o.trail);
    // Position sizing needs a risk per trade, and none is set here.
    EXPECT_FALSE(o.sized());

    // The faults are added to the valid config from above, so the spread and the trailing stop
    // remain in force and must not cause messages of their own.
    cfg["commission"] = "-1";
    // 50 + 40 leaves 10 percent of the position without an exit; the message names the sum that
    // was reached.
    cfg["partials"] = "50,40";
    cfg["be_after"] = "11";
    // A risk in percent has nothing to refer to without a balance, so the two belong together.
    cfg["risk_pct"] = "2";
    EXPECT_EQ(read(cfg).errors, (std::vector<std::string>{
                                    "The commission must be 0 or more points.",
                                    "The break-even TP number must be from 1 to 10.",
                                    "The partial-close shares must sum to 100 (they sum to 90).",
                                    "A risk per trade needs a starting balance.",
                                }));
}

// Calls the summary writer directly with made-up statistics, which reaches combinations that a run
// could hardly be steered into. Each case lists text that must appear and text that must not.
TEST(RunSummary, EdgeCases) {
    struct Case {
        const char* name;
        std::function<void(engine::Stats&, SummaryInputs&, FakeServices&)> arrange;
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    // A single empty result is enough to get past the "No evaluable results" exit. The figures
    // printed come from the canned statistics, not from this result.
    const auto one_result = [](SummaryInputs& in) { in.report.results.resize(1); };
    const std::vector<Case> cases = {
        {"only ambiguous",
         [&](engine::Stats& s, SummaryInputs& in, FakeServices&) {
             one_result(in);
             s.ambiguous = 1;
             // Infinity is what a profit factor becomes when there are no losses to divide by; the
             // log has to print it as "inf".
             s.profit_factor = std::numeric_limits<double>::infinity();
         },
         {"  Decisive trades   : 0  <info>", "  Win Rate          : 0.0%  <info>",
          "  Avg Risk/Reward   : --  <info>", "  Profit Factor     : inf  <info>",
          "  Expectancy        : +0.00 pts/trade  <win>",
          "  Ambiguous [AMBI]  : 1  (1 ambiguous \u2014 TP & SL in same candle)  <ambi>",
          "\n  \u26a0  1 trade(s) could not be resolved ([AMBI]).\n     Use tick or 1-second data. "
          " <ambi>"},
         {"TP HIT RATES"}},
        {"losing run",
         [&](engine::Stats& s, SummaryInputs& in, FakeServices&) {
             one_result(in);
             s.expectancy_pts = -2.5;
             s.total_pts = -5;
             s.profit_factor = 0.25;
         },
         {"  Expectancy        : -2.50 pts/trade  <loss>",
          "  Net total         : -5.00 pts  <loss>", "  Profit Factor     : 0.25  <info>"},
         {"Ambiguous", "fallback"}},
        {"hit bars and ten levels",
         [&](engine::Stats& s, SummaryInputs& in, FakeServices&) {
             one_result(in);
             s.tp_rates.max_tp_seen = 10;
             // Starts with ten levels without a rate and then fills in five of them. Levels
             // without a rate are left out of the log, which is why TP5 must not appear.
             s.tp_rates.per_tp.assign(10, {0, 0, std::nullopt});
             s.tp_rates.per_tp[0] = {10, 10, 1.0};
             s.tp_rates.per_tp[1] = {7, 10, 0.7};
             s.tp_rates.per_tp[2] = {5, 10, 0.5};
             // Just below one half, and tagged as a loss, while the 50% of the level before is
             // still tagged as a win.
             s.tp_rates.per_tp[3] = {9, 20, 0.45};
             // A rate of zero is not the same as no rate: three signals had a tenth TP and none
             // reached it, so the level is listed with an empty bar.
             s.tp_rates.per_tp[9] = {0, 3, 0.0};
         },
         {"  TP1   " + hit_bar(1.0) + "  100.0%  (10/10 signals)  <win>\n  <dim>",
          "  TP2   " + hit_bar(0.7) + "  70.0%  (7/10 signals)  <win>",
          "  TP3   " + hit_bar(0.5) + "  50.0%  (5/10 signals)  <win>",
          "  TP4   " + hit_bar(0.45) + "  45.0%  (9/20 signals)  <loss>",
          "  TP10  " + hit_bar(0.0) + "  0.0%  (0/3 signals)  <loss>",
          "  Last TP  " + hit_bar(std::nullopt) + "  0.0%  (0/0 signals)  <loss>"},
         {"  TP5 "}},
        {"no results after data end",
         [](engine::Stats&, SummaryInputs& in, FakeServices&) { in.counts.no_price_data = 4; },
         {"  No price data     : 4  <warn>\n  Not evaluable     : 0\n  Evaluated         : 0\n"
          "  No evaluable results.  <warn>\n  Tip: Check your date range.  <warn>\n"
          "  \u2192 Price data ends on 2024-03-04. Download newer data.  <warn>\n"},
         {"Saved", "-- TRADE OVERVIEW"}},
        {"locked",
         [&](engine::Stats&, SummaryInputs& in, FakeServices& f) {
             one_result(in);
             // The answer of the save decides the closing lines. A locked file gets advice to
             // close it, other failures just name the path. With no dates set, that path contains
             // "all" and "today".
             f.save_answer = report::SaveStatus::Locked;
         },
         {"\n  [ERROR] File is still open \u2014 close Excel and try again:  <loss>\n"
          "  /opt/orvex/orvex_backtests/orvex_G_TP3_all_today.xlsx  <loss>\n"},
         {"Saved"}},
        {"not saved",
         [&](engine::Stats&, SummaryInputs& in, FakeServices& f) {
             one_result(in);
             f.save_answer = report::SaveStatus::Failed;
         },
         {"\n  [ERROR] Could not save: /opt/orvex/orvex_backtests/orvex_G_TP3_all_today.xlsx  "
          "<loss>\n"},
         {"Saved"}},
        {"none deleted",
         [](engine::Stats&, SummaryInputs&, FakeServices&) {},
         {"  Deleted messages  : 0 (0.0%)  <dim>"},
         {}},
        {"all trade options off",
         [&](engine::Stats&, SummaryInputs& in, FakeServices&) { one_result(in); },
         {"  Losses            : 0  <loss>\n\n  -- PERFORMANCE --"},
         {"BE", "MONEY"}},
        {"an option on without BE trades",
         [&](engine::Stats& s, SummaryInputs& in, FakeServices&) {
             one_result(in);
             // Any trade option in force brings in the break-even line and the second win rate,
             // even when no trade ended at break-even.
             in.report.trade.spread = 0.2;
             s.wins = 3;
             s.total = 3;
             s.winrate = 1.0;
             s.winrate_with_be = 1.0;
         },
         {"  Losses            : 0  <loss>\n  Break-even [BE]   : 0  (net +0.00 pts)  <be>\n",
          "  Win Rate          : 100.0%  <info>\n  Win Rate incl. BE : 100.0%  <info>\n"},
         {"MONEY"}},
        {"break-even trades and risk sizing",
         [&](engine::Stats& s, SummaryInputs& in, FakeServices&) {
             one_result(in);
             in.report.trade.be_after = 1;
             in.report.trade.risk_pct = 1.0;
             in.report.trade.balance = 5000.0;
             s.breakevens = 4;
             s.be_pts = -1.25;
             s.winrate_with_be = 0.25;
             s.max_drawdown_pts = -12.0;
             // The money block appears when the statistics carry these values. The return is a
             // fraction, so -0.0151 is printed as -1.5%.
             s.money = engine::MoneyStats{-75.5, -0.0151, -320.25};
         },
         {"  Break-even [BE]   : 4  (net -1.25 pts)  <be>", "  Win Rate incl. BE : 25.0%  <info>",
          "  Max Drawdown      : -12.00 pts  <loss>\n\n  -- MONEY --  <header>\n"
          "  Net result        : -75.50  <loss>\n  Return on balance : -1.5%  <loss>\n"
          "  Account drawdown  : -320.25  <loss>\n\n  -- STREAKS --"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices services;
        SummaryInputs in;
        in.reports = "/opt/orvex/orvex_backtests";
        in.report.group_name = "G";
        in.report.tp_target = 3;
        in.data_end_date = MAR4;
        engine::Stats stats;
        // The case has to change the statistics before the next line copies them into the fake;
        // later changes would not be seen.
        c.arrange(stats, in, services);
        services.canned_stats = stats;
        RecordingUi ui;
        write_run_summary(in, services, ui);
        const std::string out = ui.transcript();
        for (const auto& p : c.present) {
            EXPECT_NE(out.find(p), std::string::npos) << p << "\n" << out;
        }
        for (const auto& a : c.absent) {
            EXPECT_EQ(out.find(a), std::string::npos) << a << "\n" << out;
        }
    }
    // Repeats a string because the block characters take several bytes in UTF-8, which the fill
    // constructor of std::string cannot repeat.
    const auto cells = [](const char* cell, int n) {
        std::string out;
        for (int k = 0; k < n; ++k) {
            out += cell;
        }
        return out;
    };
    // The bar has 20 cells, each worth 5%: 0.7 fills 14 of them and leaves 6, and 0.45 fills 9.
    EXPECT_EQ(hit_bar(0.7), cells("\u2588", 14) + cells("\u2591", 6));
    EXPECT_EQ(hit_bar(0.5), cells("\u2588", 10) + cells("\u2591", 10));
    EXPECT_EQ(hit_bar(0.45), cells("\u2588", 9) + cells("\u2591", 11));
    EXPECT_EQ(hit_bar(1.0), cells("\u2588", 20));
}

// What the window shows depends on the save in one point: the results stay visible when the file
// was locked or could not be written, but a workbook is offered only if it was saved.
TEST(RunSummary, ResultsTheWindowShowsAfterTheSave) {
    struct Case {
        const char* name;
        std::size_t results;
        report::SaveStatus save_answer;
        std::optional<std::filesystem::path> workbook;
        const char* line_before; // the last line of the save, or of the block without results
    };
    const std::filesystem::path file = "/opt/orvex/orvex_backtests/orvex_G_TP3_all_today.xlsx";
    const std::vector<Case> cases = {
        {"saved", 2, report::SaveStatus::Saved, file,
         "\n  Saved: /opt/orvex/orvex_backtests/orvex_G_TP3_all_today.xlsx"},
        {"locked", 2, report::SaveStatus::Locked, std::nullopt,
         "  /opt/orvex/orvex_backtests/orvex_G_TP3_all_today.xlsx"},
        {"not saved", 2, report::SaveStatus::Failed, std::nullopt,
         "\n  [ERROR] Could not save: /opt/orvex/orvex_backtests/orvex_G_TP3_all_today.xlsx"},
        {"no results", 0, report::SaveStatus::Saved, std::nullopt, "  Tip: Check your date range."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServices services;
        services.save_answer = c.save_answer;
        services.canned_stats = sample_stats();
        SummaryInputs in;
        in.reports = "/opt/orvex/orvex_backtests";
        in.report.group_name = "G";
        in.report.tp_target = 3;
        in.counts.edited = 1;
        in.report.results.resize(c.results);
        RecordingUi ui;
        RunReport run;
        // The answer of the save and the report are put together by hand here, as a whole run
        // would do, because shown_results draws on both.
        run.saved = write_run_summary(in, services, ui);
        run.report = in.report;
        const RunResults shown = shown_results(run);
        EXPECT_EQ(shown.results.size(), c.results);
        EXPECT_EQ(shown.workbook, c.workbook);
        const std::vector<LogLine> written = ui.lines();
        const auto before = std::find_if(written.begin(), written.end(),
                                         [&](const LogLine& l) { return l.text == c.line_before; });
        // Both assertions guard the line below, which reads the element after the one found.
        ASSERT_NE(before, written.end());
        ASSERT_NE(before + 1, written.end());
        // The lines that account for the messages follow.
        EXPECT_EQ((before + 1)->text.rfind("  Signals found in ", 0), 0u) << (before + 1)->text;
    }
}

} // namespace
} // namespace orvex::run

namespace orvex::run {
namespace {

TEST(BacktestRun, DownloadGapsAndHolesAreNamed) {
    const std::string loading = "\nLoading price data: /prices/price_data_cache  <header>\n";
    // A chunk that covers most of a month and failed. Its reason is to be quoted in the log word
    // for word.
    const pricedata::FailedChunk failed{{at(2024y / March / 1, 0, 0), at(2024y / March / 31, 0, 0)},
                                        "Response is not valid JSON"};
    const std::string failed_line = "  \u26a0  No candles downloaded for 2024-03-01 to 2024-03-31: "
                                    "Response is not valid JSON  <warn>\n";

    {
        SCOPED_TRACE("failed chunk, after each download");
        Harness h;
        h.messages = buy_signals(1);
        h.services.failed_chunks = {failed};
        const std::string out = h.run();
        // The failure is named ahead of the loading block, and again before the second one, since
        // each of the two downloads reports its own failures.
        EXPECT_TRUE(out.starts_with(failed_line + loading)) << out;
        EXPECT_NE(out.find("  Group: Gold Room  <info>\n" + failed_line + loading),
                  std::string::npos)
            << out;
    }
    {
        SCOPED_TRACE("every chunk failed, the cached candles cover the period");
        Harness h;
        h.services.failed_chunks = {failed};
        // Nothing was downloaded at all, but the cache covers the period. One line then replaces
        // the list of failed chunks, and the run goes on to loading.
        h.services.cached_only = true;
        EXPECT_TRUE(h.run().starts_with("  \u26a0  No candles downloaded (Response is not valid "
                                        "JSON); going on with the cached candles, which cover the "
                                        "period.  <warn>\n" +
                                        loading));
    }
    {
        SCOPED_TRACE("service unreachable");
        Harness h;
        // With the service out of reach the run ends before any loading, and the cause is given in
        // a line of its own above the general error.
        h.services.unreachable = "Could not resolve host: freeserv.dukascopy.com";
        EXPECT_EQ(h.run(), "  Cannot reach the chart-data service: Could not resolve host: "
                           "freeserv.dukascopy.com  <loss>\n"
                           "Error: No data downloaded from Dukascopy for this period.  <loss>\n");
    }
    {
        SCOPED_TRACE("two weeks without candles, named once");
        Harness h;
        h.messages = buy_signals(1);
        h.in.settings.date_to = 2024y / March / 22;
        // Works on a copy of the columns, to which the later days can be appended without touching
        // the series they came from.
        auto with_hole = std::make_shared<engine::CandleSeries::Columns>(
            testing::minute_candles(at(MAR4, 0, 0), at(MAR4, 23, 59))->columns());
        const auto after =
            testing::minute_candles(at(2024y / March / 18, 0, 0), at(2024y / March / 22, 23, 59));
        // The later candles must go behind the earlier ones, as the hole is found between
        // neighbours in time: from March 4, 23:59 to March 18, 00:00.
        pricedata::detail::append_columns(*with_hole, after->columns());
        h.services.series = {std::make_shared<engine::CandleSeries>(*with_hole)};
        const std::string out = h.run();
        const std::string hole = "  \u26a0  No candles from 2024-03-04 23:59 to 2024-03-18 00:00 "
                                 "UTC: trades in this stretch lack price data.  <warn>\n";
        const std::string block = "  1 file(s):  <dim>\n  - xauusd_m1.csv  <dim>\n" + hole;
        const auto first = out.find(block);
        EXPECT_NE(first, std::string::npos) << out;
        // Looks for the hole again behind the first block. The second preparation loads the same
        // series, and repeating the warning there would tell the user nothing new.
        EXPECT_EQ(out.find(hole, first + block.size()), std::string::npos) << out;
    }
}

} // namespace
} // namespace orvex::run
