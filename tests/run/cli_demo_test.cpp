/*
 * Starts the built orvex-cli as a child process through the shell and checks its exit status, its
 * text and the workbook and JSON document it leaves. Many tests use the demo export and candles
 * and so share their figures: 94 signals in 307 messages with text. Python one-liners open the
 * written documents again, apart from the program's own code. Tests that write anything use a
 * temporary folder named by their own prefix and the process id. The comparison test also runs
 * single backtests, because each ranked row is held against the channel's own run.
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

// The lines after "Saved:" that account for the demo's messages, and what extended recognition
// reads in them.
const std::string DEMO_ACCOUNTED =
    "  Signals found in 94 of 307 messages (30.6 %)\n"
    "  Messages without text: 13\n"
    "  Extended recognition reads 36 more signals here (130 in all); with it the net is "
    "\u221218.21 pts instead of +7.85 pts. Strategy tab, or --recognition extended.\n";

// The expected text is put together from the stored summary, the Saved line with this run's path
// and the lines that account for the messages. It is compared with the end of the output only, so
// progress lines printed before the summary may change freely.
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
                                 "\n  Saved: " + report.string() + "\n" + DEMO_ACCOUNTED;
    // Guards the subtraction below: with a shorter output the unsigned difference would wrap to a
    // huge position and substr would throw instead of showing a failed comparison.
    ASSERT_GE(out.text.size(), expected.size());
    EXPECT_EQ(out.text.substr(out.text.size() - expected.size()), expected);
    // Escape and "[" begin a terminal colour sequence; the output goes to a pipe here, so none may
    // appear.
    EXPECT_EQ(out.text.find("\033["), std::string::npos) << "no colours when not a terminal";

    // The workbook, read back by an independent reader.
    const Output book = run("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook("
                            "sys.argv[1]); ws=wb['Trades']; print(wb.sheetnames, "
                            "int(ws.auto_filter.ref.split(':')[1][1:]) - 2, "
                            "ws['B2'].value)\" " +
                            quoted(report));
    // The sheet has a title row and a header row, so the last row of the filter minus 2 is the
    // number of trades: 94 trades end in row 96. The one-liner drops a single column letter before
    // the row number, which works as long as the last column is Z or earlier.
    EXPECT_EQ(book.text, "['Dashboard', 'Trades', 'Equity', 'Monthly', 'Messages', 'TP levels', "
                         "'Hours & weekdays'] 94 Dir\n");

    // One Messages row per message of the export, and the verdicts add up to the terminal's
    // counts: the messages read are those with text; a message without a signal that extended
    // recognition reads says so.
    const Output messages =
        run("/usr/bin/python3 -c \"import collections,json,openpyxl,sys; "
            "ws=openpyxl.load_workbook(sys.argv[1])['Messages']; "
            "rows=list(ws.iter_rows(min_row=3,values_only=True)); "
            "c=collections.Counter(r[2] for r in rows); "
            "c['no signal']+=c['signal in extended recognition']; "
            "print(len(json.load(open(sys.argv[2]))['messages']), len(rows), ws.auto_filter.ref, "
            "*(c[v] for v in ('trade','not evaluable','no price data','no signal','no text')), "
            "sorted(set(r[1] for r in rows)) == sorted(r[1] for r in rows))\" " +
            quoted(report) + " " + quoted(examples / "demo" / "result.json"));
    // Reads the number after the first occurrence of the label, whose padding must match the
    // output exactly; -1 stands for a missing label. stol skips leading blanks and stops at the
    // first character that is not a digit, so "1,440" would be read as 1. The demo's counts stay
    // below a thousand.
    const auto count = [&](const std::string& label) {
        const auto at = out.text.find(label);
        return at == std::string::npos ? -1 : std::stol(out.text.substr(at + label.size()));
    };
    const long read = count("  Messages read     : ");
    const long signals = count("  Signals found     : ");
    const long trades = count("  Evaluated         : ");
    const long not_evaluable = count("  Not evaluable     : ");
    const long no_data = count("  No price data     : ");
    const long no_text = count("  Messages without text: ");
    // The terminal counts the 36 signals that only extended recognition reads as messages without
    // a signal: 307 - 94 = 213. The one-liner adds their own verdict to "no signal" for the same
    // reason.
    const long no_signal = read - signals;
    // Messages read are those with text, so the empty ones come on top: 307 + 13 = 320.
    const long total = read + no_text;
    // A signal ends in exactly one of the three groups, so they must add up to all signals.
    EXPECT_EQ(trades + not_evaluable + no_data, signals);
    // Two header rows put the last message in row total + 2, here A2:L322. The closing True says
    // that no value of the second column occurs twice: a set of them is as long as the full list.
    EXPECT_EQ(messages.text, std::to_string(total) + " " + std::to_string(total) + " A2:L" +
                                 std::to_string(total + 2) + " " + std::to_string(trades) + " " +
                                 std::to_string(not_evaluable) + " " + std::to_string(no_data) +
                                 " " + std::to_string(no_signal) + " " + std::to_string(no_text) +
                                 " True\n");
    EXPECT_EQ(total, 320);
    fs::remove_all(dir);
}

// A Telegram Desktop export whose replies claim results and whose signals were edited, one after
// its trade was decided, on the demo's candles.
TEST(CliBacktest, RepliesClaimsAndEditsOfATelegramExport) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_replies_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The workbook and the JSON document come from the same run, so the two readings below
    // describe the same claims.
    const fs::path book = dir / "replies.xlsx";
    const Output out =
        run(std::string(ORVEX_CLI) + " backtest --messages " +
            quoted(fs::path(ORVEX_TEST_DATA_DIR) / "run" / "replies_export.json") + " --prices " +
            quoted(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
            quoted(book) + " --json " + quoted(dir / "replies.json") + " 2>&1");
    // Stops here on failure, since the checks below would otherwise read documents that may not
    // have been written.
    ASSERT_EQ(out.status, 0) << out.text;
    // These three lines must close the output in this order. Three replies claim a win on signal
    // 10, which lost, yet the last figure counts it once, because it counts signals and not
    // replies.
    EXPECT_TRUE(out.text.ends_with(
        "  Edited after posting: 2 signal(s); their latest text was used.\n"
        "  Edited after the trade was decided: 1 signals \u2014 the text used may not be what "
        "was first posted.\n"
        "  Claims in replies: 3 TP hits claimed, 1 confirmed by the candles, 2 contradicted; 1 "
        "stops claimed; 1 signals claimed as wins are losses on the candles.\n"))
        << out.text;

    // The BUY of 01:28 lost at 04:25 and was edited at 04:40; the SELL of 04:28 won at 05:18.
    // Replies to chatter, to a reply and to a message not in the file claim nothing.
    const Output doc =
        run("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
            "print([(c['reply_id'], c['signal_id'], c['claimed'], c['verdict']) for c in "
            "d['claims']]); print([t['edited_after_result'] for t in d['trades']], "
            "[(m['id'], m['reply_to']) for m in d['messages'] if m['edited_after_result']])\" " +
            quoted(dir / "replies.json"));
    // The columns are the reply, the signal it answers, the claim and the verdict. Signal 10 hit
    // its stop, so the claims of TP 1, +20 pips and profit are contradicted and the SL claim is
    // confirmed. The second line shows that only the first trade was edited after its result, and
    // that its message 10 is no reply itself.
    EXPECT_EQ(doc.text, "[(11, 10, 'TP 1', 'contradicted'), (13, 12, 'TP 3', 'confirmed'), "
                        "(14, 12, 'profit', 'confirmed'), (17, 10, 'SL', 'confirmed'), (18, 10, "
                        "'+20 pips', 'contradicted'), (20, 10, 'profit', 'contradicted')]\n"
                        "[True, False] [(10, None)]\n");

    // The workbook: the Claims sheet after the others, the marks on the Trades and Messages
    // sheets.
    const Output sheets =
        run("/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
            "c=wb['Claims']; t=wb['Trades']; m=wb['Messages']; print(wb.sheetnames); "
            "print([c.cell(2, k).value for k in range(1, 8)], c.auto_filter.ref); "
            "print([c.cell(r, k).value for k in (2, 3, 4, 5, 6) for r in (3, 8)]); "
            "print(t['Q2'].value, t['Q3'].value, t['Q4'].value, m['J3'].value, m['J5'].value)\" " +
            quoted(book));
    // Six claims under a title and a header row fill rows 3 to 8, hence A2:G8. The third printed
    // line walks column by column and takes rows 3 and 8 in each, so it alternates between the
    // first claim and the last. Q4 is empty because the second trade had no edit after its result.
    EXPECT_EQ(sheets.text,
              "['Dashboard', 'Trades', 'Equity', 'Monthly', 'Messages', 'TP levels', 'Hours & "
              "weekdays', 'Claims']\n"
              "['Reply time (UTC)', 'Reply ID', 'Signal ID', 'Signal time (UTC)', 'Claimed', "
              "'Verdict', 'Reply'] A2:G8\n"
              "[11, 20, 10, 10, '2024-03-04 01:28 UTC', '2024-03-04 01:28 UTC', 'TP 1', 'profit', "
              "'contradicted', 'contradicted']\n"
              "Edited \u270e after the result None \u270e edited after the result \u270e edited\n");
    fs::remove_all(dir);
}

// Replies that close half a trade, then the rest, and cancel a limit order before it fills:
// followed with --follow-ups only. A reply to a reply manages nothing.
TEST(CliBacktest, InstructionsInRepliesAreFollowedWithTheOption) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_follow_ups_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // The option is appended directly to the command, so it must bring its own leading blank. Both
    // runs write the same two files; the JSON document is therefore read back inside the lambda,
    // before the next run replaces it. The pair holds the terminal text and the printed trades
    // with the reasons.
    const auto backtest = [&](const std::string& option) {
        const Output out =
            run(std::string(ORVEX_CLI) + " backtest --messages " +
                quoted(fs::path(ORVEX_TEST_DATA_DIR) / "run" / "follow_ups.jsonl") + " --prices " +
                quoted(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "xauusd_m1.csv") + " --report " +
                quoted(dir / "follow_ups.xlsx") + " --json " + quoted(dir / "follow_ups.json") +
                option + " 2>&1");
        EXPECT_EQ(out.status, 0) << out.text;
        const Output doc =
            run("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); "
                "print([(t['result'], t['pnl_pts'], t['hit_candle'], t['exit_price']) for t in "
                "d['trades']], [(m['id'], m['reason']) for m in d['messages'] if m['reason']])\" " +
                quoted(dir / "follow_ups.json"));
        return std::pair(out.text, doc.text);
    };
    // The part of the trade's line that both runs share. The ratio comes from the target of
    // 2190.00: (2190.00 - 2144.40) / (2144.40 - 2100.00) = 45.60 / 44.40 = 1.03. Only the profit
    // after it depends on the option.
    const std::string trade =
        "  [LOSS]  2024-03-05 10:00 UTC  BUY  E=2144.40  SL=2100.00  RR=1.03  PnL=";
    const auto [plain, plain_doc] = backtest("");
    // No --tp is given, so the strategy is Close at TP10 and this signal falls back to its TP1.
    // Without the instructions the trade runs on to its stop: 2100.00 - 2144.40 = -44.40.
    EXPECT_NE(plain.find(trade + "-44.40pts  |  \u2192 [FALLBACK TP1] @ 2190.00\n"),
              std::string::npos)
        << plain;
    EXPECT_EQ(plain.find("Follow-ups"), std::string::npos) << plain;
    EXPECT_EQ(plain.find("Instructions in replies"), std::string::npos) << plain;
    // The limit order of message 4 ends by running out of time here; with the option its reason
    // becomes "cancelled".
    EXPECT_EQ(plain_doc, "[('LOSS', -44.4, '2024-03-11 21:36:00', 2100.0)] [(4, 'limit order not "
                         "filled within 480 minutes')]\n");

    // Half closed at the 10:06 open (2144.20), the rest at the 10:09 open (2144.53).
    const auto [followed, followed_doc] = backtest(" --follow-ups");
    // The follow-ups line must stand directly under the strategy, so both are searched as one
    // text.
    EXPECT_NE(followed.find("  Strategy: Close at TP10\n  Follow-ups: the instructions in replies "
                            "to the signals are followed.\n"),
              std::string::npos)
        << followed;
    // The trade appears twice: first with the result it has without the instructions, then under
    // the heading as followed. The two changed signals are the trade closed in parts and the
    // cancelled order. One search for the whole block also fixes the order of its lines.
    EXPECT_NE(followed.find(trade +
                            "-44.40pts  |  \u2192 [FALLBACK TP1] @ 2190.00\n"
                            "  Instructions in replies changed 2 signal(s); as followed:\n" +
                            trade +
                            "-0.04pts  |  \u2192 [FALLBACK TP1] @ 2190.00\n"
                            "  [CANC]  2024-03-05 12:00 UTC  BUY  \u2013 cancelled in a reply\n"),
              std::string::npos)
        << followed;
    EXPECT_NE(followed.find("  Not evaluable: 1 cancelled\n"), std::string::npos) << followed;
    // Each half counts with its share: 0.5 * (2144.20 - 2144.40) + 0.5 * (2144.53 - 2144.40) =
    // -0.10 + 0.065 = -0.035, which the terminal rounds to -0.04. The exit price and the candle
    // are those of the last part.
    EXPECT_EQ(followed_doc,
              "[('LOSS', -0.035, '2024-03-05 10:09:00', 2144.53)] [(4, 'cancelled')]\n");
    fs::remove_all(dir);
}

// Checks that the monthly table closes the output and that the JSON document agrees with it and
// with itself. Several figures are worked out again in Python from the single trades, so a total
// that drifts from its trades is caught.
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
    // All trades close in March 2024, so the month, the year and the overall total show the same
    // figures. They also agree within the row: 57 + 37 = 94 trades, 57 / 94 = 60.6%, and -10.36 +
    // 18.21 = +7.85.
    const std::string table = "\n  Saved: " + (dir / "demo.xlsx").string() + "\n" + DEMO_ACCOUNTED +
                              "\n  MONTHLY  (by close, UTC; profits in pts)\n"
                              "  Month       Trades  Wins Losses   BE Ambig Win rate       Net     "
                              "PF     Best    Worst   "
                              "BUY net  SELL net\n"
                              "  2024-03         94    57     37    0     0    60.6%     +7.85   "
                              "1.03    +6.49    -9.24    "
                              "-10.36    +18.21\n"
                              "  2024 total      94    57     37    0     0    60.6%     +7.85   "
                              "1.03    +6.49    -9.24    "
                              "-10.36    +18.21\n"
                              "  Total           94    57     37    0     0    60.6%     +7.85   "
                              "1.03    +6.49    -9.24    "
                              "-10.36    +18.21\n";
    // Keeps the subtraction in the next line from wrapping below zero.
    ASSERT_GE(out.text.size(), table.size());
    EXPECT_EQ(out.text.substr(out.text.size() - table.size()), table);

    // The document, read back by an independent reader: the trades, the statistics and the
    // monthly rows agree with each other.
    const Output doc = run(
        "/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); t=d['trades']; "
        "m=d['monthly']; print(len(t), d['statistics']['total'], m['overall']['all']['trades'], "
        "round(sum(x['pnl_pts'] for x in t if x['result'] in ('WIN','LOSS')), 3), "
        "round(d['statistics']['total_pts'], 3), [r['month'] for r in m['months']], "
        "t[0]['hit_candle'], t[0]['rr'] is not None, len(d['messages']), "
        "sum(v['verdict'] == 'trade' for v in d['messages']), d['messages'][1])\" " +
        quoted(dir / "demo.json"));
    // Beyond the results block: BE as decided, the account drawdown, R, the interval,
    // every TP number and the hours and weekdays, each adding up to the trades.
    const Output more =
        run("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); t=d['trades']; "
            "s=d['statistics']; w=s['wilson']; sw=d['tp_sweep']; "
            "print(s['be_count'], s['account_drawdown_pts'], round(s['max_drawdown_pts'], 2), "
            "round(w[0], 4), round(w[1], 4), round(s['expectancy_r'], 4), "
            "round(sum(x['pnl_pts'] / abs(x['entry'] - x['sl']) for x in t) / len(t), 4), "
            "[x['tp'] for x in sw], "
            "sw[1]['total'] == s['total'] and sw[1]['total_pts'] == s['total_pts'], "
            "sum(h['trades'] for h in d['hours']), sum(x['trades'] for x in d['weekdays']), "
            "d['weekdays'][0]['weekday'], t[0]['exit_price'], t[0]['duration_min'], "
            "'pnl_money' in t[0], 'money' in s, d['monthly']['overall']['all']['be_count'])\" " +
            quoted(dir / "demo.json"));
    // 0.5053 and 0.6991 are the 95% Wilson interval for 57 wins in 94 trades. The expectancy in R
    // appears twice because the second value is the mean of each trade's profit over its distance
    // from entry to stop. The entry at index 1 of the sweep is TP 2, the target of this run, so it
    // must repeat the run's own totals. The first trade took 177 minutes, from 01:28 to 04:25.
    // Without position sizing there are no money fields.
    EXPECT_EQ(more.text, "0 -48.79 -48.52 0.5053 0.6991 0.0201 0.0201 [1, 2, 3] True 94 94 Monday "
                         "2144.5 177.0 False False 0\n");
    // The trades' profits add up to the 7.845 of the statistics, which the terminal shows as
    // +7.85. The message at index 1 is the signal of the first trade, printed whole, so a renamed,
    // added or reordered field of a message shows up here.
    EXPECT_EQ(doc.text,
              "94 94 94 7.845 7.845 ['2024-03'] 2024-03-04 04:25:00 True 320 94 {'id': 2, "
              "'msg_time': '2024-03-04 01:28 UTC', 'verdict': 'trade', 'result': 'LOSS', "
              "'reason': None, 'direction': 'BUY', 'entry': None, 'sl': 2144.5, 'tp_list': "
              "[2156.5, 2159.5], 'edited': False, 'edited_after_result': False, 'reply_to': None, "
              "'forwarded_from': None, 'text': '🟢 BUY GOLD 2153.5-2151.5\\nTake "
              "profit 1: 2156.5\\nTake profit 2: 2159.5\\nStop loss: 2144.5'}\n");
    fs::remove_all(dir);
}

// The price folder does not exist at the start. The run has to fetch the candles from a local fake
// service, store them there and then evaluate the signal on them.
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
    // One candle per minute, rising by 0.01. At 10:00, minute 600, the price is 2000 + 6.00 =
    // 2006.00, the signal's entry. TP2 at 2010 is reached when the high, 0.5 above, gets there, at
    // about minute 950 or 15:50. No later low falls under 2005.50, so the stop at 1996 is out of
    // reach and the trade must win.
    for (int i = 0; i < 24 * 60; ++i) {
        const double c = 2000.0 + i * 0.01;
        rows.push_back({duration_cast<milliseconds>((day + minutes(i)).time_since_epoch()).count(),
                        {c, c + 0.5, c - 0.5, c, 1.0}});
    }
    // The rows have to be in place before the program starts, since it asks for them during its
    // run. The service is a local object and stays alive until the test ends.
    service.set_rows(rows);
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(dir / "chat.jsonl") + " --prices " + quoted(dir / "prices") +
                           " --from 2024-03-04 --to 2024-03-04 --tp 2 --group-name G --download "
                           "--service-url " +
                           service.url() + " --report " + quoted(dir / "g.xlsx") + " 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    EXPECT_TRUE(fs::exists(dir / "prices" / "xauusd_m1.csv"));
    // 24 * 60 = 1,440 rows: every candle of the day was stored and loaded again.
    EXPECT_NE(out.text.find("  1,440 rows  |  Loaded range: 2024-03-04 to 2024-03-04"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("  [WIN ]  2024-03-04 10:00 UTC  BUY  E=2006.00"), std::string::npos)
        << out.text;
    EXPECT_TRUE(fs::exists(dir / "g.xlsx"));
    fs::remove_all(dir);
}

// Gives the bare command without redirection, so that callers can add options, send the output
// elsewhere or put it in the background.
std::string demo_backtest(const fs::path& report) {
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    return std::string(ORVEX_CLI) + " backtest --messages " +
           quoted(examples / "demo" / "result.json") + " --prices " +
           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " + quoted(report);
}

// Looks at the folder itself and not below it. The order of a directory listing is not defined, so
// the result suits comparison with an empty list or a single name; more names would need sorting
// first.
std::vector<std::string> temp_files(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() == ".tmp") {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// Runs the demo with a spread, break-even and position sizing together, and looks for the traces
// each one leaves in the terminal text and the document.
TEST(CliBacktest, TradeOptionsOnTheDemo) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_options_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    const Output out = run(std::string(ORVEX_CLI) + " backtest --messages " +
                           quoted(examples / "demo" / "result.json") + " --prices " +
                           quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
                           quoted(dir / "demo.xlsx") + " --json " + quoted(dir / "demo.json") +
                           " --spread 0.3 --be-after 1 --risk-pct 1 --balance 10000 2>&1");
    EXPECT_EQ(out.status, 0) << out.text;
    // All options in force are repeated on one line directly under the strategy, with the amounts
    // in fixed decimals: 0.3 becomes 0.30 and 1 becomes 1.00%.
    EXPECT_NE(out.text.find("  Strategy: Close at TP2\n  Trade management: spread 0.30 pts "
                            "(bid/ask)  |  break-even after TP1  |  risk 1.00% of 10000.00 per "
                            "trade\n"),
              std::string::npos)
        << out.text;
    EXPECT_NE(out.text.find("\n  [BE  ]  2024-03-"), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\n  Break-even [BE]   : "), std::string::npos) << out.text;
    EXPECT_NE(out.text.find("\n  -- MONEY --\n  Net result        : "), std::string::npos)
        << out.text;
    // With sizing the document carries the money figures, and the BE count.
    const Output money =
        run("/usr/bin/python3 -c \"import json,sys; d=json.load(open(sys.argv[1])); t=d['trades']; "
            "s=d['statistics']; print(round(sum(x['pnl_money'] or 0 for x in t), 2) == "
            "round(s['money']['net'], 2), list(s['money']), s['be_count'] == "
            "sum(x['result'] == 'BE' for x in t) > 0)\" " +
            quoted(dir / "demo.json"));
    // The first True says that the trades' money results add up to the net to the cent; a trade
    // without an amount counts as 0. The last comes from a chained comparison: the count must
    // equal the trades marked BE and be above zero, so a run without any break-even would fail.
    EXPECT_EQ(money.text, "True ['net', 'return_on_balance', 'account_drawdown'] True\n");
    fs::remove_all(dir);
}

// The demo in both recognitions: the standard run's gap line and document foretell the
// extended run, which marks the signals only it reads.
TEST(CliBacktest, ExtendedRecognitionOnTheDemo) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_extended_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path examples = ORVEX_EXAMPLES_DIR;
    // The name separates the outputs of the runs, so that both documents still exist when they are
    // read back.
    const auto backtest = [&](const std::string& name, const std::string& options) {
        return run(std::string(ORVEX_CLI) + " backtest --messages " +
                   quoted(examples / "demo" / "result.json") + " --prices " +
                   quoted(examples / "demo" / "xauusd_m1.csv") + " --tp 2 --report " +
                   quoted(dir / (name + ".xlsx")) + " --json " + quoted(dir / (name + ".json")) +
                   options + " 2>&1");
    };
    const Output standard = backtest("standard", "");
    const Output extended = backtest("extended", " --recognition extended --pip-size 1");
    ASSERT_EQ(extended.status, 0) << extended.text;
    EXPECT_NE(extended.text.find("  Signals found     : 130\n"), std::string::npos);
    EXPECT_NE(extended.text.find("  Net total         : -18.21 pts\n"), std::string::npos);
    EXPECT_NE(extended.text.find("  Signals found in 130 of 307 messages (42.3 %)\n"),
              std::string::npos);
    // The hint about signals that only extended recognition reads makes no sense once that
    // recognition is in force.
    EXPECT_EQ(extended.text.find("Extended recognition reads"), std::string::npos);

    // The "and" before round passes a null net through as None, where round itself would fail. The
    // index 9 of a row is column J, whose header in row 2 is printed as well.
    const auto read_back = [&](const std::string& name) {
        return run("/usr/bin/python3 -c \"import collections,json,openpyxl,sys; "
                   "d=json.load(open(sys.argv[1])); r=d['recognition']; "
                   "ws=openpyxl.load_workbook(sys.argv[2])['Messages']; "
                   "print(r['in_force'], r['standard_signals'], r['extended_signals'], "
                   "r['extended_net_pts'] and round(r['extended_net_pts'], 3), "
                   "round(d['statistics']['total_pts'], 3), "
                   "dict(collections.Counter(m['mark'] for m in d['messages'] if 'mark' in m)), "
                   "ws['J2'].value, sum(1 for v in ws.iter_rows(min_row=3,values_only=True) "
                   "if v[9] == 'extended'))\" " +
                   quoted(dir / (name + ".json")) + " " + quoted(dir / (name + ".xlsx")));
    };
    // The standard run foretells -18.207 points for the extended one, and the reading below finds
    // exactly that as the extended run's own total. 94 signals and the 36 marked ones make the
    // 130.
    EXPECT_EQ(read_back("standard").text,
              "standard 94 130 -18.207 7.845 {'signal in extended recognition': 36} Edited 0\n");
    // With extended recognition in force there is no other net to foretell, so that field is null.
    // Column J is now headed Marks and carries "extended" for the same 36 messages.
    EXPECT_EQ(read_back("extended").text,
              "extended 94 130 None -18.207 {'extended': 36} Marks 36\n");

    // Each entry is an option and a bad value. The message must name the option, which is cut off
    // at the blank: "--pip-size 0" looks for "--pip-size expects".
    for (const std::string bad : {"--recognition wide", "--pip-size 0", "--pip-size x"}) {
        const Output out = backtest("bad", " " + bad);
        // The status is the one wait gives, with the exit code packed inside, so a code other than
        // 0 has to be taken out with WEXITSTATUS.
        EXPECT_EQ(WEXITSTATUS(out.status), 2) << bad;
        EXPECT_NE(out.text.find(bad.substr(0, bad.find(' ')) + " expects"), std::string::npos)
            << out.text;
    }
    fs::remove_all(dir);
}

// A failed save changes the exit code to 1 and replaces the Saved line, but the summary before it
// stays word for word the same.
TEST(CliBacktest, ReportNotWrittenExitsOneAfterTheSameLines) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_rep_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // A folder where the report should go: the save fails even for root.
    fs::create_directories(dir / "taken.xlsx");
    const Output out = run(demo_backtest(dir / "taken.xlsx") + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(out.status), 1) << out.text;
    const std::string summary = slurp(fs::path(ORVEX_TEST_DATA_DIR) / "run" / "demo_summary.txt");
    EXPECT_NE(out.text.find(summary +
                            "\n  [ERROR] Could not save: " + (dir / "taken.xlsx").string() + "\n"),
              std::string::npos)
        << out.text;
    // The failed save must also take its temporary file away.
    EXPECT_TRUE(temp_files(dir).empty());

    // A folder that does not exist yet is created.
    const Output nested = run(demo_backtest(dir / "new" / "sub" / "r.xlsx") + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(nested.status), 0) << nested.text;
    EXPECT_TRUE(fs::exists(dir / "new" / "sub" / "r.xlsx"));
    fs::remove_all(dir);
}

// Kills the program at several moments and checks that the report's name never leads to a
// half-written workbook. A last run, left alone, then clears up.
TEST(CliBacktest, KilledWhileWritingKeepsTheOldReportAndTheNextRunClearsItsLeftovers) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_kill_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path report = dir / "r.xlsx";
    std::ofstream(report) << "previous";
    // How far the program gets within each delay depends on the machine. The check in the loop
    // holds for any moment, so it does not matter whether a run dies while reading, while writing
    // or has already finished.
    for (const char* delay : {"0.05", "0.15", "0.3", "0.5"}) {
        std::string killed = demo_backtest(report);
        // $! is the program just put in the background. kill -9 cannot be caught, so the program
        // has no chance to tidy up. wait returns once it is gone, which keeps it from touching the
        // report while it is read. The brackets let the shell's own message about the killed job
        // be thrown away.
        killed += " >/dev/null 2>&1 & pid=$!; sleep ";
        killed += delay;
        run("(" + killed + "; kill -9 $pid; wait $pid) 2>/dev/null");
        const std::string now = slurp(report);
        // Either the old report, whole, or a whole new one (a workbook is a zip archive).
        EXPECT_TRUE(now == "previous" || now.starts_with("PK")) << delay;
    }
    // A leftover of a process that is gone goes; one of a running process stays.
    const std::string gone = ".~r.xlsx.999999999.0badcafe.tmp";
    // This test's own process id belongs to a running process for the whole test. The id in the
    // other name lies above the highest that Linux hands out, so no process can have it.
    const std::string alive = ".~r.xlsx." + std::to_string(::getpid()) + ".0badcafe.tmp";
    std::ofstream(dir / gone) << "x";
    std::ofstream(dir / alive) << "x";
    const Output out = run(demo_backtest(report) + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(out.status), 0) << out.text;
    // The single name left also shows that nothing remains of the runs killed above.
    EXPECT_EQ(temp_files(dir), std::vector<std::string>{alive});
    fs::remove_all(dir);
}

// A full disk: a small file system of its own, where mounting one is allowed (root). The
// report and the --json document both keep their earlier files.
TEST(CliBacktest, FullDiskKeepsThePreviousReport) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_full_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // Mounting is tried only as root. If it fails the folder is removed again and the test is
    // skipped, since without a size limit there would be no full disk to test.
    if (::geteuid() != 0 ||
        run("mount -t tmpfs -o size=64k orvex_full " + quoted(dir) + " 2>&1").status != 0) {
        fs::remove_all(dir);
        GTEST_SKIP() << "cannot mount a small file system here";
    }
    const fs::path report = dir / "r.xlsx";
    const fs::path json = dir / "r.json";
    // Both files are written before the disk is filled; afterwards there would be no room for
    // them.
    std::ofstream(report) << "previous";
    std::ofstream(json) << "previous";
    // Asks for 200 KB on a disk of 64 KB, so dd stops with an error once the space is used up.
    // That is intended, and its status is not looked at.
    run("dd if=/dev/zero of=" + quoted(dir / "filler") + " bs=1k count=200 2>/dev/null");
    const Output out = run(demo_backtest(report) + " --json " + quoted(json) + " 2>&1");
    // From here on only EXPECT is used, so a failed check does not leave the test early and the
    // disk is still unmounted at the end.
    EXPECT_EQ(WEXITSTATUS(out.status), 1) << out.text;
    EXPECT_NE(out.text.find("[ERROR] Could not save: " + report.string()), std::string::npos)
        << out.text;
    // The document is attempted even though the workbook has already failed, and its message
    // carries the system's reason.
    EXPECT_NE(out.text.find("Could not write " + json.string() + ": No space left on device"),
              std::string::npos)
        << out.text;
    EXPECT_EQ(slurp(report), "previous");
    EXPECT_EQ(slurp(json), "previous");
    EXPECT_TRUE(temp_files(dir).empty());
    // Must come before remove_all: a mount point cannot be removed while something is mounted on
    // it.
    run("umount " + quoted(dir));
    fs::remove_all(dir);
}

// 1,100,000 messages, more than the Messages sheet's 1,048,574 rows under its headers: the rest
// go on "Messages (2)" and the run ends with its Saved line. About 8 s in the release build; the
// sanitizer build would take minutes, and the row limit is tested small in report_test.
TEST(CliBacktest, MoreMessagesThanASheetHoldsGoOnOnASecondSheet) {
#ifdef ORVEX_SANITIZED
    GTEST_SKIP() << "a million messages take too long under the sanitizers";
#endif
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_million_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    {
        // The inner block closes the stream, so the last buffered lines are on disk before the
        // program opens the file.
        std::ofstream out(dir / "messages.jsonl");
        const long start = 1709542800; // 2024-03-04 09:00 UTC, in the demo's candles
        // Four messages share each second, so 1,100,000 of them span 275,000 seconds, a little
        // over three days, within the demo's candles. Every thousandth is a signal, which makes
        // 1,100 signals; the others only fill the sheet.
        for (long i = 0; i < 1'100'000; ++i) {
            out << "{\"id\": " << i + 1 << ", \"date\": " << start + i / 4 << ", \"text\": \""
                << (i % 1000 == 0 ? "XAUUSD BUY 2150\\nTP 2160\\nSL 2140" : "good morning")
                << "\"}\n";
        }
    }
    const fs::path report = dir / "r.xlsx";
    const Output out =
        run(std::string(ORVEX_CLI) + " backtest --messages " + quoted(dir / "messages.jsonl") +
            " --prices " + quoted(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "xauusd_m1.csv") +
            " --tp 1 --report " + quoted(report) + " 2>&1");
    // Shows at most the first 2000 characters on failure, because the output may be very long.
    EXPECT_EQ(WEXITSTATUS(out.status), 0) << out.text.substr(0, 2000);
    EXPECT_NE(out.text.find("  Saved: " + report.string()), std::string::npos);
    // Reads the names and the size straight from the XML inside the zip archive, without loading a
    // million rows. The sixth sheet is the second one of messages: 1,100,000 - 1,048,574 = 51,426
    // rows and two header rows give 51,428.
    const Output sheets =
        run("/usr/bin/python3 -c \"import re,sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
            "print(re.findall(r'<sheet name=.([^\\\"]+)', z.read('xl/workbook.xml').decode())); "
            "print(re.search(r'<dimension ref=.A1:[A-Z]+([0-9]+)', "
            "z.read('xl/worksheets/sheet6.xml').decode()).group(1))\" " +
            quoted(report));
    // The names as the workbook's XML holds them.
    EXPECT_EQ(sheets.text, "['Dashboard', 'Trades', 'Equity', 'Monthly', 'Messages', "
                           "'Messages (2)', 'TP levels', 'Hours &amp; weekdays']\n51428\n");
    fs::remove_all(dir);
}

TEST(CliBacktest, UsageAndInputErrors) {
    // The arguments go to the shell as they stand, and the message need only occur somewhere in
    // the output.
    struct Case {
        std::string args;
        int status;
        std::string message;
    };
    // Exit code 2 stands for a wrong command line, 1 for input that cannot be opened. The path
    // under /nonexistent shows the order: where the options are bad as well, the program must end
    // with 2 and name the option, which it could not do if it had tried to open the messages
    // first. For the shares, 50 + 30 = 80 is reported; 2024-02-30 fails because that February has
    // 29 days.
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
             Case{"--messages /nonexistent/m.json --prices p --spread 1e308", 2,
                  "The spread must be at most 1,000 points."},
             Case{"--messages /nonexistent/m.json --prices p --balance 1e308 --risk-pct 1", 2,
                  "The starting balance must be at most 1,000,000,000,000."},
             Case{"--messages /nonexistent/m.json --prices p --from 2024-03-02 --to 2024-03-01", 2,
                  "--from must not be after --to"},
             // The report is always the workbook: another name is refused, not written to.
             Case{"--messages /nonexistent/m.json --prices p --report r.csv", 2,
                  "--report must name an .xlsx file (the workbook), got \"r.csv\""},
             Case{"--messages m --prices p --export-tz Mars/Olympus", 2,
                  "--export-tz expects hours from UTC, like -5 or +5.5, or a zone name, like "
                  "Europe/Berlin; got \"Mars/Olympus\""},
             Case{"--group -1001 --chat Gold", 2, "--chat goes with --messages"},
         }) {
        // Names the arguments in each failure, as all cases share the same two checks.
        SCOPED_TRACE(c.args);
        const Output out = run(std::string(ORVEX_CLI) + " backtest " + c.args + " 2>&1");
        EXPECT_EQ(WEXITSTATUS(out.status), c.status) << out.text;
        EXPECT_NE(out.text.find(c.message), std::string::npos) << out.text;
    }
}

// A whole-account export names its chats and how to choose one; HTML is read from its folder.
TEST(CliBacktest, ChatExportsAsTelegramDesktopWritesThem) {
    const fs::path exports = fs::path(ORVEX_TEST_DATA_DIR) / "run" / "exports";
    const std::string prices =
        " --prices " + quoted(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "xauusd_m1.csv");
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_exports_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    // Both successful runs below write this one workbook; only their text is checked.
    const std::string report = " --report " + quoted(dir / "r.xlsx");

    const Output choose = run(std::string(ORVEX_CLI) + " backtest --messages " +
                              quoted(exports / "whole_account") + prices + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(choose.status), 2) << choose.text;
    // The whole output is compared, so nothing else may be printed before the program gives up.
    // The last sentence, which explains --chat, belongs to the command line.
    EXPECT_EQ(choose.text,
              "orvex-cli backtest: " + (exports / "whole_account" / "result.json").string() +
                  ": 2 chats of this export hold messages; choose one by name or "
                  "id:\n  Gold Room  (id 1987654321, 3 messages)\n  Desk Chat  (id "
                  "1777000222, 2 messages)\nChoose the chat with --chat, e.g. "
                  "orvex-cli backtest --messages ... --chat \"Gold Room\"\n");

    // The chat is chosen by its id here, and the heading still shows its name.
    const Output chosen =
        run(std::string(ORVEX_CLI) + " backtest --messages " + quoted(exports / "whole_account") +
            prices + report + " --chat 1777000222 2>&1");
    EXPECT_EQ(chosen.status, 0) << chosen.text;
    EXPECT_NE(chosen.text.find("\nReading chat export: whole_account \u2014 Desk Chat, "),
              std::string::npos)
        << chosen.text;

    // The folder itself is passed as the messages. Giving a zone changes the note on times, and
    // --skip-forwarded adds to the line on forwarded signals that they were left out.
    const Output html =
        run(std::string(ORVEX_CLI) + " backtest --messages " + quoted(exports / "gold_room_html") +
            prices + report + " --export-tz Europe/Berlin --skip-forwarded 2>&1");
    EXPECT_EQ(html.status, 0) << html.text;
    EXPECT_NE(html.text.find("\nReading chat export: gold_room_html \u2014 Gold Room, "),
              std::string::npos)
        << html.text;
    EXPECT_NE(html.text.find("  Forwarded from elsewhere: 1 signal(s); left out of the results.\n"),
              std::string::npos)
        << html.text;
    // Its one reply claims a target of the signal that could not be evaluated.
    EXPECT_TRUE(html.text.ends_with(
        "  HTML exports do not record edits; their times were read in Europe/Berlin.\n"
        "  Claims in replies: 1 TP hits claimed, 0 confirmed by the candles, 0 contradicted; 0 "
        "stops claimed; 0 signals claimed as wins are losses on the candles.\n"))
        << html.text;
    fs::remove_all(dir);
}

} // namespace

// The value after "label :" in a summary block.
std::string summary_value(const std::string& text, const std::string& label) {
    // Takes the first place where the label stands after two blanks and gives back an empty string
    // if there is none. The search for the colon skips the padding, and the value ends at the next
    // blank or line break, so a unit after it is dropped: "+7.85 pts" gives "+7.85".
    const auto at = text.find("  " + label);
    if (at == std::string::npos) {
        return "";
    }
    const auto colon = text.find(": ", at);
    const auto end = text.find_first_of(" \n", colon + 2);
    return text.substr(colon + 2, end - colon - 2);
}

// The blank-separated fields of the ranking row of a channel.
std::vector<std::string> ranking_row(const std::string& text, const std::string& channel) {
    // The search begins at the table's title, so the same name in earlier lines is not taken. If
    // the title or the channel is missing the result is empty, and callers have to check that
    // before they use an index.
    const auto table = text.find("CHANNEL RANKING");
    const auto at = text.find(" " + channel + " ", table);
    if (table == std::string::npos || at == std::string::npos) {
        return {};
    }
    // Goes back from the name to the start of its line, because the rank stands before the name.
    const auto begin = text.rfind('\n', at) + 1;
    std::istringstream line(text.substr(begin, text.find('\n', at) - begin));
    std::vector<std::string> fields;
    // Splitting at blanks also splits a name: "Gold Room" fills two fields and "few" one, which
    // moves all later columns by one.
    for (std::string f; line >> f;) {
        fields.push_back(f);
    }
    return fields;
}

// The order on the command line differs from the expected ranking: the Gold Room comes first there
// and the small channel second, so the order cannot just be that of the input.
TEST(CliCompare, RanksTheDemoChannelsLikeTheirSingleRunsAndWritesTheWorkbook) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_cmp_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path demo = fs::path(ORVEX_EXAMPLES_DIR) / "demo";
    const std::string prices = " --prices " + quoted(demo / "xauusd_m1.csv") + " --tp 2";
    // A third channel with the Gold Room's first signal only: too few trades to rank.
    std::ofstream(dir / "few.jsonl")
        << "{\"id\": 1, \"date\": \"2024-03-04T01:28:00Z\", \"text\": \"BUY GOLD 2153.5-2151.5\\n"
           "Take profit 1: 2156.5\\nTake profit 2: 2159.5\\nStop loss: 2144.5\"}\n";

    const fs::path book = dir / "compare.xlsx";
    const Output out =
        run(std::string(ORVEX_CLI) + " compare --messages " + quoted(demo / "result.json") +
            " --messages " + quoted(dir / "few.jsonl") + " --messages " +
            quoted(demo / "bullion_desk.json") + prices + " --report " + quoted(book) + " 2>&1");
    ASSERT_EQ(out.status, 0) << out.text;
    EXPECT_NE(out.text.find("\n  Saved: " + book.string() + "\n"), std::string::npos) << out.text;

    // Each ranked row agrees with the channel's own backtest.
    for (const char* file : {"result.json", "bullion_desk.json"}) {
        // The compared file's name is part of the workbook's, so the two single runs do not
        // overwrite each other's report.
        const fs::path single_book = dir / (std::string(file) + ".xlsx");
        const Output single =
            run(std::string(ORVEX_CLI) + " backtest --messages " + quoted(demo / file) + prices +
                " --report " + quoted(single_book) + " 2>&1");
        ASSERT_EQ(single.status, 0) << single.text;
        // Only the last word of the name is searched, as a word between blanks. Both names have
        // two words, so rank and name take fields 0 to 2 and the figures begin at field 3.
        const std::string name = file == std::string("result.json") ? "Room" : "Desk";
        const std::vector<std::string> row = ranking_row(out.text, name);
        // Makes sure the row was found and is complete before the fields are read by index.
        ASSERT_EQ(row.size(), 13u) << out.text;
        // The fields are compared as printed text, so both commands must also round and sign their
        // figures in the same way.
        EXPECT_EQ(row[3], summary_value(single.text, "Messages read")) << name;
        EXPECT_EQ(row[4], summary_value(single.text, "Signals found")) << name;
        EXPECT_EQ(row[5], summary_value(single.text, "Decisive trades")) << name;
        EXPECT_EQ(row[6], summary_value(single.text, "Win Rate")) << name;
        EXPECT_EQ(row[7], summary_value(single.text, "Profit Factor")) << name;
        EXPECT_EQ(row[8], summary_value(single.text, "Expectancy")) << name;
    }
    // Ranked by expectancy; the small channel after the note, unranked.
    EXPECT_EQ(ranking_row(out.text, "Desk").front(), "1");
    EXPECT_EQ(ranking_row(out.text, "Room").front(), "2");
    const auto note =
        out.text.find("Fewer than 30 decided trades: the sample is too small to rank.");
    ASSERT_NE(note, std::string::npos) << out.text;
    EXPECT_GT(out.text.find(" few ", note), note);
    EXPECT_EQ(ranking_row(out.text, "few").front(), "-");
    // The name has one word, so this index is one column further than in the rows above: it holds
    // the decided trades and not the signals. With 1 the channel is far below the 30 needed for a
    // rank.
    EXPECT_EQ(ranking_row(out.text, "few")[4], "1");

    // The workbook, read back by an independent reader.
    const Output sheets = run(
        "/usr/bin/python3 -c \"import openpyxl,sys; wb=openpyxl.load_workbook(sys.argv[1]); "
        "ws=wb['Comparison']; print(wb.sheetnames); "
        "print([[ws.cell(r, c).value for c in (1, 2, 5)] for r in (3, 4, 5)]); "
        "print(sorted(type(c).__name__ for c in ws._charts), "
        "[int(wb[n].auto_filter.ref.split(':')[1][1:]) - 2 for n in wb.sheetnames[1:-1]], "
        "ws['H3'].value > ws['H4'].value); c=wb['Equity curves']; "
        "print([c.cell(r, 1).value for r in (2, 3, 4)], [c.cell(3, k).value for k in (2, 3, 4)], "
        "ws['J4'].value)\" " +
        quoted(book));
    // The curves start at 0 for every channel; the drawdown is the account's.
    EXPECT_EQ(sheets.text,
              "['Comparison', '1. Bullion Desk', '2. Gold Room', '3. few', 'Equity curves']\n"
              "[[1, 'Bullion Desk', 82], [2, 'Gold Room', 94], ['–', 'few', 1]]\n"
              "['BarChart', 'LineChart'] [82, 94, 1] True\n"
              "['Trade #', 0, 1] [0, 0, 0] -48.79\n")
        << sheets.text;

    // The runs' own workbooks went to the program folder, as a backtest's do.
    for (const std::string name : {"Gold Room", "Bullion Desk", "few"}) {
        // Each name holds the channel, the target and the range, whose open end is written as
        // "today". They lie outside the temporary folder, so remove_all below would not reach
        // them.
        fs::remove(fs::path(ORVEX_CLI).parent_path() / "orvex_backtests" /
                   ("orvex_" + name + "_TP2_2024-03-04_today.xlsx"));
    }
    fs::remove_all(dir);
}

namespace {

// Missing days are a warning and no error: the run still ends with exit code 0 and names the
// stretch under the price file it concerns.
TEST(CliBacktest, PriceFolderWithATwoWeekHoleIsNamed) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_cli_hole_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "prices");
    // The demo prices of 4 and 15 March only: 5 to 14 March are missing.
    std::ifstream in(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "xauusd_m1.csv");
    std::ofstream out(dir / "prices" / "xauusd_m1.csv");
    for (std::string line; std::getline(in, line);) {
        // Lines that do not begin with a day of March 2024 are kept too, so a header line survives
        // the filter.
        if (!line.starts_with("2024-03-") || line.starts_with("2024-03-04") ||
            line.starts_with("2024-03-15")) {
            out << line << "\n";
        }
    }
    // The stream lives until the end of the test, so without this the last lines could still be in
    // its buffer when the program reads the prices.
    out.close();
    const Output result =
        run(std::string(ORVEX_CLI) + " backtest --messages " +
            quoted(fs::path(ORVEX_EXAMPLES_DIR) / "demo" / "result.json") + " --prices " +
            quoted(dir / "prices") + " --from 2024-03-04 --to 2024-03-15 --report " +
            quoted(dir / "r.xlsx") + " 2>&1");
    EXPECT_EQ(WEXITSTATUS(result.status), 0) << result.text;
    // The two times are the last candle before the hole and the first one after it. The warning
    // must follow directly under the name of the price file, so both are searched as one text.
    EXPECT_NE(result.text.find("  - xauusd_m1.csv\n"
                               "  \u26a0  No candles from 2024-03-04 23:59 to 2024-03-15 00:00 "
                               "UTC: trades in this stretch lack price data.\n"),
              std::string::npos)
        << result.text;
    fs::remove_all(dir);
}

} // namespace
