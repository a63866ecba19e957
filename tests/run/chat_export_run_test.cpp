/*
 * Drives run_chat_export on small Telegram exports and checks the report and the printed lines,
 * then three helpers on their own: the notes on what was read, the in-memory chat client and the
 * day told by a first line. ExportRun lays a made-up two-day price cache in a temporary folder and
 * starts each run against it, with a RecordingUi whose transcript the tests search. The prices
 * must be on disk before the first run, which the constructor sees to. The helper tests build
 * their input by hand and need no prices.
 */
#include "run_fakes.h"

#include "pricedata/cache_csv.h"
#include "pricedata/price_state.h"
#include "run/chat_export_run.h"
#include "run/module_services.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <tuple>
#include <unistd.h>

namespace orvex::run {
namespace {

using namespace std::chrono;
namespace fs = std::filesystem;
using testing::RecordingUi;

const fs::path EXPORTS = fs::path(ORVEX_TEST_DATA_DIR) / "run" / "exports";

// Gold between the Gold Room's two signals: down to the buy's 2105.50 at 08:14 and up through its
// TP, then up to the forwarded sell's 2120 at 11:00 and down through its TP1.
engine::CandleSeries gold_room_prices(year_month_day first_day) {
    // Each pair holds a minute counted from midnight of first_day and the price at that minute;
    // the minutes between two pairs lie on a straight line. The last pair, 48 * 60 - 1 = 2879,
    // ends the second day, so the series has 2880 candles without a gap. The minutes must rise
    // strictly, since their difference is the divisor below.
    const engine::Timestamp start{sys_days(first_day)};
    const std::vector<std::pair<int, double>> path{{0, 2108.0},       {8 * 60 + 14, 2105.5},
                                                   {9 * 60, 2116.0},  {11 * 60, 2120.0},
                                                   {12 * 60, 2109.0}, {48 * 60 - 1, 2109.0}};
    engine::CandleSeries::Columns c;
    for (std::size_t k = 0; k + 1 < path.size(); ++k) {
        const auto [from, p0] = path[k];
        const auto [to, p1] = path[k + 1];
        // A stretch leaves out its end minute because the next stretch begins there; only the last
        // one takes it in. Otherwise the minutes of the inner pairs would appear twice in the time
        // column.
        for (int m = from; m < to || (k + 2 == path.size() && m == to); ++m) {
            // At minute 247, halfway to 08:14, this gives 2108.0 - 2.5 * 247 / 494 = 2106.75. The
            // product is a double before the division, so nothing is cut to whole numbers.
            const double price = p0 + (p1 - p0) * (m - from) / (to - from);
            c.time.push_back(start + minutes(m));
            // The last close in the column is still the previous minute's here, so a candle opens
            // where the one before it closed; the first opens at its own price. The close must
            // therefore be appended after the open, high and low.
            c.open.push_back(c.close.empty() ? price : c.close.back());
            // The margin of 0.1 reaches beyond both ends of the body: at 08:14 the price is 2105.5
            // and the low 2105.4, so the buy's level is passed and not just met.
            c.high.push_back(std::max(price, c.open.back()) + 0.1);
            c.low.push_back(std::min(price, c.open.back()) - 0.1);
            c.close.push_back(price);
            c.volume.push_back(1.0);
        }
    }
    return engine::CandleSeries(std::move(c));
}

// Runs over the two days from first_day, with those prices.
struct ExportRun {
    // The process id keeps test programs that run at the same time apart. Objects within one
    // process share the folder, so only one may exist at a time.
    fs::path dir = fs::temp_directory_path() / ("orvex_export_run_" + std::to_string(::getpid()));
    year_month_day first_day;
    // Kept for all runs of one object, while each run builds its own ModuleServices.
    pricedata::PriceState prices;

    // Leftovers of an earlier process with the same id go first. The stream closes at the end of
    // the constructor, which puts the whole cache on disk before run() can read it.
    explicit ExportRun(year_month_day first = 2024y / March / 4) : first_day(first) {
        fs::remove_all(dir);
        fs::create_directories(dir / "prices");
        std::ofstream out(dir / "prices" / "xauusd_m1.csv", std::ios::binary);
        pricedata::write_cache_csv(out, gold_room_prices(first_day));
    }
    ~ExportRun() { fs::remove_all(dir); }

    RunReport run(const fs::path& file, RecordingUi& ui) {
        ModuleServices services(fixed_prices(dir / "prices"), prices);
        RunInputs in;
        in.paths = settings::Paths::in(dir);
        in.settings.tp_target = 1;
        in.settings.date_from = first_day;
        // With the following day as the last one, the range covers the same 48 hours as the
        // candles.
        in.settings.date_to = sys_days(first_day) + days(1);
        // Named after the input so that two runs of one test keep separate workbooks, such as
        // gold_room_html.xlsx and result.json.xlsx.
        in.report_file = dir / (file.filename().string() + ".xlsx");
        return run_chat_export(services, ui, std::stop_token(), in, file);
    }
};

TEST(ChatExportRun, HtmlAndJsonExportsOfOneChatGiveTheSameTrades) {
    ExportRun r;
    RecordingUi html_ui, json_ui;
    const RunReport html = r.run(EXPORTS / "gold_room_html", html_ui);
    const RunReport json = r.run(EXPORTS / "gold_room_json" / "result.json", json_ui);
    ASSERT_EQ(html.outcome, RunOutcome::Completed) << html_ui.transcript();
    ASSERT_EQ(json.outcome, RunOutcome::Completed) << json_ui.transcript();
    // The tuples are compared field by field without a tolerance, profits included, which can hold
    // because both runs work on the same candles.
    const auto trades = [](const RunReport& report) {
        std::vector<std::tuple<engine::Timestamp, signal::Direction, engine::Outcome, double>> out;
        for (const engine::TradeResult& t : report.report.results) {
            out.emplace_back(t.msg_time, t.direction, t.result, t.pnl_pts);
        }
        return out;
    };
    ASSERT_EQ(trades(html).size(), 2u) << html_ui.transcript();
    EXPECT_EQ(trades(html), trades(json));
    EXPECT_EQ(std::get<2>(trades(html)[0]), engine::Outcome::Win);
    const auto verdicts = [](const RunReport& report) {
        std::vector<std::tuple<std::int64_t, engine::Verdict, std::optional<std::string>>> out;
        for (const engine::MessageVerdict& m : report.report.messages) {
            out.emplace_back(m.id, m.verdict, m.forwarded_from);
        }
        return out;
    };
    EXPECT_EQ(verdicts(html), verdicts(json));
    // The fifth message keeps the name it was forwarded from.
    EXPECT_EQ(std::get<2>(verdicts(html)[4]), "Bullion Desk");
    EXPECT_EQ(html.counts.forwarded, 1);

    // Only HTML lacks edits and summer hours; the lines follow the report's.
    const std::string out = html_ui.transcript();
    const auto note = out.find("  HTML exports do not record edits; their times carry the standard "
                               "offset of the machine that made them (UTC+01:00)");
    ASSERT_NE(note, std::string::npos) << out;
    // For an absent line find gives npos, the largest value, so these comparisons fail for a
    // missing line as well as for one printed after the note.
    EXPECT_LT(out.find("  Saved: "), note);
    EXPECT_LT(out.find("  Forwarded from elsewhere: 1 signal(s)"), note);
    EXPECT_EQ(json_ui.transcript().find("HTML exports"), std::string::npos);
}

// The folder is given, yet the error names the result.json inside it. The run fails and lists the
// chats instead of picking one; the text is compared up to the first chat of the list.
TEST(ChatExportRun, WholeAccountExportWithoutAChoiceEndsWithTheChats) {
    ExportRun r;
    RecordingUi ui;
    const RunReport report = r.run(EXPORTS / "whole_account", ui);
    EXPECT_EQ(report.outcome, RunOutcome::Failed);
    EXPECT_NE(
        ui.transcript().find("Error: " + (EXPORTS / "whole_account" / "result.json").string() +
                             ": 2 chats of this export hold messages; choose one by name or "
                             "id:\n  Gold Room  (id 1987654321, 3 messages)"),
        std::string::npos)
        << ui.transcript();
}

// The basic group's shifted ids count the account's messages: only the supergroup's own ids tell
// of deleted messages, and a basic group's tell nothing.
TEST(ChatExportRun, DeletedMessagesOfUpgradedAndBasicGroups) {
    // Replaces the default of 4 March, so that the candles and the date range both begin on 1
    // February.
    ExportRun r(2024y / February / 1);
    RecordingUi upgraded_ui;
    r.run(EXPORTS / "upgraded_supergroup" / "result.json", upgraded_ui);
    // One deleted message at 25.0% means that four ids were expected and three of them are there.
    EXPECT_NE(upgraded_ui.transcript().find("  Deleted messages  : 1 (25.0%)  <warn>\n"),
              std::string::npos)
        << upgraded_ui.transcript();

    std::string basic;
    {
        std::ifstream in(EXPORTS / "upgraded_supergroup" / "result.json", std::ios::binary);
        basic.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // 18 is the length of "private_supergroup". Only its first occurrence changes and the messages
    // stay as they are, so the chat's type alone turns the count into n/a.
    basic.replace(basic.find("private_supergroup"), 18, "private_group");
    // The unnamed stream closes at the end of this statement, so the copy is complete when the run
    // opens it.
    std::ofstream(r.dir / "basic.json", std::ios::binary) << basic;
    RecordingUi basic_ui;
    r.run(r.dir / "basic.json", basic_ui);
    EXPECT_NE(basic_ui.transcript().find("  Deleted messages  : n/a  <dim>\n"), std::string::npos)
        << basic_ui.transcript();
}

// Each case sets only the fields its notes depend on and leaves the others at their defaults. The
// whole list of lines is compared, so an extra note, another order or another tag fails too.
TEST(ChatExportRun, NotesOnTheExportRead) {
    const auto zone = settings::ExportZone::parse("Europe/Berlin");
    struct Case {
        const char* what;
        MessageFile file;
        std::optional<settings::ExportZone> zone;
        std::vector<LogLine> lines;
    };
    MessageFile cut;
    cut.warnings = {"The export ends early after message 5 (result.json, line 91, column 15): 4 "
                    "messages read."};
    cut.undated = 2;
    MessageFile old;
    old.local_times = 3;
    MessageFile html;
    html.format = MessageFileFormat::TelegramHtml;
    // -300 / 60 = -5, which the note below prints as UTC-05:00.
    html.html_offset_minutes = -300;
    MessageFile channel;
    channel.whole_account = true;
    channel.chat_type = "public_channel";
    channel.chat_name = "Gold Room";
    channel.messages.resize(2);
    // Differs from the channel in its type only, which shows that the type decides whether the
    // note appears.
    MessageFile group = channel;
    group.chat_type = "private_supergroup";
    const std::string give = "--export-tz ZONE or the Group tab's Export zone.";
    // Without a zone the notes on times are warnings that ask for one; with a zone they just
    // report how the times were read and are dimmed.
    for (const Case& c : std::vector<Case>{
             {"a cut file with undated messages",
              cut,
              std::nullopt,
              {{"  The export ends early after message 5 (result.json, line 91, column 15): 4 "
                "messages read.",
                Tag::Warn},
               {"  2 message(s) without a readable date cannot be placed in time: counted as "
                "messages without text at the time of the message before them.",
                Tag::Warn}}},
             {"local times without a zone",
              old,
              std::nullopt,
              {{"  The export has no UTC times (Telegram Desktop before 3.7.6 wrote the local "
                "time of the machine that made it): 3 time(s) were read as UTC. Give that "
                "machine's zone with " +
                    give,
                Tag::Warn}}},
             {"local times in a zone",
              old,
              zone,
              {{"  The export has no UTC times: its 3 local time(s) were read in Europe/Berlin.",
                Tag::Dim}}},
             {"HTML",
              html,
              std::nullopt,
              {{"  HTML exports do not record edits; their times carry the standard offset of "
                "the machine that made them (UTC-05:00), so in a zone with summer time its "
                "summer posts are an hour late. Give that zone with " +
                    give,
                Tag::Warn}}},
             {"HTML in a zone",
              html,
              zone,
              {{"  HTML exports do not record edits; their times were read in Europe/Berlin.",
                Tag::Dim}}},
             {"a channel of a whole-account export",
              channel,
              std::nullopt,
              {{"  \"Gold Room\" holds 2 post(s): a whole-account export keeps only your own "
                "messages of public channels. Export the channel with \"Export chat history\" in "
                "its menu in Telegram Desktop.",
                Tag::Warn}}},
             {"a group of a whole-account export", group, std::nullopt, {}},
         }) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(lines::export_notes(c.file, c.zone), c.lines);
    }
}

// The day is told only by a first line of JSON lines; exports and other files tell none.
// A chat large enough to be held in several parts is served whole and in id order, from the start
// asked for, to the run's client and to one made while it reads.
TEST(MemoryChat, LargeChatIsServedWholeInIdOrder) {
    constexpr std::int64_t COUNT = 600000;
    const engine::Timestamp day0{sys_days(2024y / 3 / 1)};
    std::vector<Message> messages;
    // Appended from the newest to the oldest, so the rising order checked below cannot come from
    // the input. Message N carries the time day0 + N seconds, which turns a start time into the
    // first id to expect.
    for (std::int64_t id = COUNT; id >= 1; --id) {
        messages.push_back({.id = id, .date = day0 + seconds(id), .text = std::to_string(id)});
    }
    using Range = std::pair<std::int64_t, std::int64_t>;
    const ClientFactory factory = memory_client_factory("Big", std::move(messages));
    const auto client = factory({});
    EXPECT_EQ(client->first_message(0)->id, 1);
    const auto read = [&](TelegramClient& c, std::optional<engine::Timestamp> start) {
        // Zero stands for no message yet, since ids begin at 1. After the first message, expected
        // grows by one per call whatever id arrives, so a gap, a repeat or a swap clears in_order
        // for good. From 300000 it climbs to 600000, and the returned pair holds the first id and
        // the last expected one.
        std::int64_t first = 0, expected = 0;
        bool in_order = true;
        const auto outcome = c.iterate_messages(0, start, [&](const Message& m) {
            first = first == 0 ? m.id : first;
            expected = expected == 0 ? m.id : expected + 1;
            in_order = in_order && m.id == expected && m.text == std::to_string(m.id);
            return true;
        });
        EXPECT_TRUE(in_order);
        EXPECT_EQ(outcome.last_date, day0 + seconds(COUNT));
        return Range(first, expected);
    };
    // Made after the first client has answered a call and before either reads the chat through.
    const auto second = factory({});
    EXPECT_EQ(read(*client, day0 + seconds(300000)), Range(300000, COUNT));
    EXPECT_EQ(read(*second, std::nullopt), Range(1, COUNT));
}

TEST(FirstLineDay, OnlyAJsonLineTellsIt) {
    const fs::path dir =
        fs::temp_directory_path() / ("orvex_first_line_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto file = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return dir / name;
    };
    // 1709542800 is 2024-03-04 09:00 UTC. The second line's date of 0 would give 1970-01-01, so
    // the expected day can come from the first line only.
    EXPECT_EQ(first_line_day(file("lines.jsonl", "{\"id\": 7, \"date\": 1709542800, \"text\": "
                                                 "\"x\"}\n{\"id\": 8, \"date\": 0}\n")),
              std::optional(2024y / March / 4));
    // The blank first line is followed by a valid message, which must not be used. A folder and a
    // path with nothing there give nullopt too; the folder is itself a case, so it is removed only
    // after the loop.
    for (const fs::path& other :
         {file("export.json", "{\n \"name\": \"G\",\n \"messages\": []\n}\n"),
          file("page.html", "<!DOCTYPE html>\n<html></html>\n"), file("empty.jsonl", ""),
          file("blank.jsonl", "\n{\"id\": 1, \"date\": 0}\n"), dir, dir / "missing.jsonl"}) {
        EXPECT_EQ(first_line_day(other), std::nullopt) << other;
    }
    fs::remove_all(dir);
}

} // namespace
} // namespace orvex::run
