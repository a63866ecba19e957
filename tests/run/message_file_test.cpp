/*
 * Checks that read_message_file turns Telegram JSON and HTML exports and JSON Lines files into the
 * same kind of message list, and that bad input ends in a precise error or warning. The
 * MessageFile tests cover single files, dates and faults; the ChatExport tests cover folders,
 * whole accounts, damaged exports and time zones. One table of expected rows is compared with both
 * the HTML and the JSON form of a chat. Inputs come from the test data folder or are written to a
 * temporary folder first, often by altering a good export in one place.
 */
#include "run/message_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace orvex::run {
namespace {

using namespace std::chrono;

// ORVEX_TEST_DATA_DIR has to be defined by the build as a string literal.
const std::filesystem::path DATA = std::filesystem::path(ORVEX_TEST_DATA_DIR) / "run";

// Fixed to March 2024, the month of most sample messages; at() below takes a full date.
engine::Timestamp utc(int day, int hour, int minute, int second = 0) {
    return engine::Timestamp(sys_days(2024y / March / day) + hours(hour) + minutes(minute) +
                             seconds(second));
}

TEST(MessageFile, TelegramExportJoinsTextEntities) {
    const MessageFile f = read_message_file(DATA / "export_text_entities.json");
    EXPECT_EQ(f.chat_name, "Gold Room");
    ASSERT_EQ(f.messages.size(), 4u);
    // An empty text and no text are different results: the first message has "", the last one
    // std::nullopt.
    EXPECT_EQ(f.messages[0].text, "");
    EXPECT_EQ(f.messages[1].id, 11);
    EXPECT_EQ(f.messages[1].date, utc(4, 8, 14));
    EXPECT_EQ(f.messages[1].text, "XAUUSD BUY 2105.50\nTP 2115.50");
    EXPECT_EQ(f.messages[2].date, utc(4, 9, 30));
    EXPECT_EQ(f.messages[2].edited, utc(4, 9, 45));
    EXPECT_EQ(f.messages[1].edited, std::nullopt);
    EXPECT_EQ(f.messages[3].text, std::nullopt);
}

TEST(MessageFile, JsonLinesWithZonesAndUnixSeconds) {
    const MessageFile f = read_message_file(DATA / "messages.jsonl");
    // JSON Lines has no place for a chat name, so the field stays unset instead of becoming an
    // empty string.
    EXPECT_EQ(f.chat_name, std::nullopt);
    EXPECT_EQ(f.format, MessageFileFormat::JsonLines);
    ASSERT_EQ(f.messages.size(), 4u);
    EXPECT_EQ(f.messages[0].date, utc(5, 8, 14));
    EXPECT_EQ(f.messages[1].date, utc(5, 8, 34));
    EXPECT_EQ(f.messages[2].date, utc(5, 8, 14, 30));
    EXPECT_EQ(f.messages[2].text, std::nullopt);
    EXPECT_EQ(f.messages[3].reply_to, 1);
    EXPECT_EQ(f.messages[3].edited, utc(5, 9, 0));
    EXPECT_EQ(f.messages[3].forwarded_from, "Bullion Desk");
    EXPECT_EQ(f.messages[0].reply_to, std::nullopt);
    EXPECT_EQ(f.messages[0].forwarded_from, std::nullopt);
}

TEST(MessageFile, EditTimeFromEditDateThenEditedUnixtimeThenEdited) {
    const auto dir = std::filesystem::temp_directory_path() / "orvex_message_file_edits";
    std::filesystem::create_directories(dir);
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before it is read. Its first record carries three edit times five minutes apart, 08:05,
    // 08:10 and 08:15, so the time that comes back tells which key was used. The second quotes its
    // number and the third gives text without a zone, read as UTC.
    std::ofstream(dir / "edits.jsonl")
        << "{\"id\": 1, \"date\": 1709625600, \"edited\": 1709625900, \"edited_unixtime\": "
           "1709626200, \"edit_date\": 1709626500}\n"
           "{\"id\": 2, \"date\": 1709625600, \"edited\": 1709625900, \"edited_unixtime\": "
           "\"1709626200\"}\n"
           "{\"id\": 3, \"date\": 1709625600, \"edited\": \"2024-03-05T08:05:00\"}\n";
    const auto f = read_message_file(dir / "edits.jsonl");
    ASSERT_EQ(f.messages.size(), 3u);
    EXPECT_EQ(f.messages[0].edited, utc(5, 8, 15));
    EXPECT_EQ(f.messages[1].edited, utc(5, 8, 10));
    EXPECT_EQ(f.messages[2].edited, utc(5, 8, 5));
    std::filesystem::remove_all(dir);
}

TEST(MessageFile, DatesAtTheEdgesOfTheRangeAreRead) {
    const auto dir = std::filesystem::temp_directory_path() / "orvex_message_file_edges";
    std::filesystem::create_directories(dir);
    // The numbers are the first second of year 1 and the last second of year 9999, both still
    // valid. The last line holds the same instant as the second, but as a quoted number under
    // "date".
    std::ofstream(dir / "edges.jsonl") << "{\"id\": 1, \"date\": -62135596800}\n"
                                          "{\"id\": 2, \"date\": \"9999-12-31T23:59:59Z\"}\n"
                                          "{\"id\": 3, \"date\": \"253402300799\"}\n";
    const auto f = read_message_file(dir / "edges.jsonl");
    ASSERT_EQ(f.messages.size(), 3u);
    EXPECT_EQ(f.messages[0].date, engine::Timestamp(seconds(-62135596800)));
    EXPECT_EQ(f.messages[1].date, engine::Timestamp(seconds(253402300799)));
    EXPECT_EQ(f.messages[2].date, f.messages[1].date);
    std::filesystem::remove_all(dir);
}

TEST(MessageFile, BadInputGivesOneClearError) {
    const auto dir = std::filesystem::temp_directory_path() / "orvex_message_file_test";
    std::filesystem::create_directories(dir);
    // The error is only the end of the expected message, because the text before it is the path of
    // the temporary folder.
    struct Case {
        const char* content;
        const char* error;
    };
    for (const Case& c : {
             Case{"{\"id\": 1, \"date\": \"yesterday\", \"text\": \"x\"}\n",
                  "bad.jsonl:1: message 1 has no readable date"},
             Case{"\n{\"date\": 5}\n", "bad.jsonl:2: a message needs an integer \"id\""},
             Case{"{\"id\": 1,\n", "bad.jsonl:1: not a JSON line"},
             Case{"{\"messages\": 3}", "bad.jsonl: \"messages\" is not an array"},
             Case{"{\"id\": 1, \"date\": \"2024-02-30T00:00:00\"}",
                  "bad.jsonl:1: message 1 has no readable date"},
             // Dates beyond 64 bits, or beyond the year 9999 once in microseconds.
             Case{"{\"id\": 7, \"date_unixtime\": \"18446744073709551616\"}",
                  "bad.jsonl:1: message 7 has a date outside the years 1 to 9999"},
             Case{"{\"id\": 2, \"date_unixtime\": \"99999999999999999999\"}",
                  "bad.jsonl:1: message 2 has a date outside the years 1 to 9999"},
             Case{"{\"id\": 3, \"date\": 99999999999999}",
                  "bad.jsonl:1: message 3 has a date outside the years 1 to 9999"},
             Case{"{\"id\": 4, \"date\": 17095156801709627320}",
                  "bad.jsonl:1: message 4 has a date outside the years 1 to 9999"},
             Case{"{\"id\": 5, \"date\": -62135596801}",
                  "bad.jsonl:1: message 5 has a date outside the years 1 to 9999"},
             Case{"{\"id\": 6, \"date\": \"0000-12-31T23:59:59Z\"}",
                  "bad.jsonl:1: message 6 has a date outside the years 1 to 9999"},
         }) {
        SCOPED_TRACE(c.content);
        // Opening the file again empties it, so no case sees the content of the one before.
        std::ofstream(dir / "bad.jsonl") << c.content;
        try {
            read_message_file(dir / "bad.jsonl");
            // Reached only when nothing was thrown. An exception of another type is not caught
            // below and fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const MessageFileError& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with(c.error)) << e.what();
        }
    }
    EXPECT_THROW(read_message_file(dir / "missing.json"), MessageFileError);
    std::filesystem::remove_all(dir);
}

// A file large enough to be read in stretches side by side: the messages keep the file's order
// and a fault is named by its line in the file, the first one when there are several.
TEST(MessageFile, LargeJsonLinesFileKeepsItsOrderAndTheFirstFault) {
    const auto dir = std::filesystem::temp_directory_path() / "orvex_message_file_large";
    std::filesystem::create_directories(dir);
    constexpr int LINES = 120000; // about 10 MB
    // Takes the line numbers to spoil; a spoiled line is an object that is never closed.
    const auto write = [&](const std::vector<int>& faulty) {
        std::ofstream out(dir / "large.jsonl");
        for (int line = 1; line <= LINES; ++line) {
            // Checked before the blank-line rule, because 48000, one of the spoiled lines, is also
            // a multiple of 1000 and would otherwise be written blank.
            if (std::find(faulty.begin(), faulty.end(), line) != faulty.end()) {
                out << "{\"id\": " << line << ",\n";
            } else if (line % 1000 == 0) {
                out << "\n";
            } else {
                out << "{\"id\": " << line << ", \"date\": " << 1709625600 + line
                    << ", \"text\": \"XAUUSD BUY 2105.50 TP 2115.50 SL 2095.50\"}\n";
            }
        }
    };
    write({});
    const MessageFile f = read_message_file(dir / "large.jsonl");
    // 120000 lines less 120 blank ones leave 119880 messages.
    ASSERT_EQ(f.messages.size(), std::size_t{LINES - LINES / 1000});
    for (std::size_t k = 1; k < f.messages.size(); ++k) {
        // Each id is its line number, so strictly rising ids show that no stretch was swapped or
        // read twice.
        ASSERT_LT(f.messages[k - 1].id, f.messages[k].id);
    }
    for (const auto& [faulty, named] :
         {std::pair{std::vector{LINES * 2 / 5, LINES - 7}, LINES * 2 / 5},
          std::pair{std::vector{LINES - 7}, LINES - 7}}) {
        write(faulty);
        try {
            read_message_file(dir / "large.jsonl");
            ADD_FAILURE() << "no error";
        } catch (const MessageFileError& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with("large.jsonl:" + std::to_string(named) +
                                                        ": not a JSON line"))
                << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

engine::Timestamp at(int y, int mo, int d, int h, int mi) {
    // The casts are needed because month and day are built from unsigned values.
    return engine::Timestamp(
        sys_days(year(y) / month(static_cast<unsigned>(mo)) / day(static_cast<unsigned>(d))) +
        hours(h) + minutes(mi));
}

std::vector<std::int64_t> ids_of(const MessageFile& f) {
    std::vector<std::int64_t> out;
    for (const Message& m : f.messages) {
        out.push_back(m.id);
    }
    return out;
}

// A temporary folder of one test, removed at its end.
struct Scratch {
    std::filesystem::path dir;
    explicit Scratch(const std::string& name)
        : dir(std::filesystem::temp_directory_path() / ("orvex_exports_" + name)) {
        // Clears what an aborted run may have left. The name has to be unique to a test: two tests
        // sharing one would delete each other's files when run at the same time.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    // Runs on a failed ASSERT or an exception too, so the tests using this type need no cleanup at
    // their end.
    ~Scratch() { std::filesystem::remove_all(dir); }
    std::filesystem::path write(const std::string& name, const std::string& content) const {
        // Binary mode keeps line ends as given, so line and column numbers in the expected
        // warnings hold on every platform. The name may include a subfolder, but that folder must
        // exist already.
        std::ofstream(dir / name, std::ios::binary) << content;
        return dir / name;
    }
};

std::string content_of(const std::filesystem::path& file) {
    // Binary as well, so that an export read here, altered and written back differs only in the
    // altered place.
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The chat "Gold Room" as Telegram Desktop exported it on a machine in Berlin, in winter.
struct Expected {
    std::int64_t id;
    engine::Timestamp time;
    const char* text; // nullptr: no text
    std::optional<std::int64_t> reply_to;
    std::optional<std::string> forwarded_from;
    // Marks entries such as chat events, whose time the HTML form does not give.
    bool service;
};

const std::vector<Expected>& gold_room() {
    // Times are in UTC, one hour behind the Berlin clock in winter: the post at 08:14 was shown as
    // 09:14. Id 4 is missing on purpose in the sense that ids may have gaps, so rows are matched
    // by position and then compared by id.
    static const std::vector<Expected> rows{
        {1, at(2024, 3, 4, 7, 0), nullptr, {}, {}, true},
        {2, at(2024, 3, 4, 8, 14), "XAUUSD BUY 2105.50\nTP 2115.50\nSL 2100.00", {}, {}, false},
        {3, at(2024, 3, 4, 8, 20), "Entry filled & running <3 \"tight\" 'stops'", {}, {}, false},
        {5, at(2024, 3, 4, 9, 30), "Chart: gold at 2106", {}, {}, false},
        {6,
         at(2024, 3, 4, 11, 0),
         "SELL XAUUSD @ 2120\nTP1 2110\nSL 2126",
         {},
         "Bullion Desk",
         false},
        {7, at(2024, 3, 5, 8, 0), "TP hit +100 pips", 2, {}, false},
        {8, at(2024, 3, 5, 8, 5), "Next call at 14:00 \u2014 stay tuned secret", {}, {}, false},
        {9, at(2024, 3, 5, 9, 0), nullptr, {}, {}, false},
        {10, at(2024, 3, 5, 9, 10), nullptr, {}, {}, false},
        {11, at(2024, 3, 5, 9, 15), nullptr, {}, {}, true},
        {12, at(2024, 3, 5, 10, 0), "  Gold holds 2100  ", 5, {}, false},
        {13, at(2024, 3, 5, 10, 30), "#XAUUSD weekly outlook\n", {}, {}, false},
    };
    return rows;
}

// HTML writes no time for service messages: they take the time of the message before them.
void expect_gold_room(const MessageFile& f, bool html) {
    // The loop indexes both lists, so their sizes must agree first. A failed ASSERT leaves only
    // this helper, and the calling test carries on.
    ASSERT_EQ(f.messages.size(), gold_room().size());
    for (std::size_t k = 0; k < f.messages.size(); ++k) {
        const Message& m = f.messages[k];
        const Expected& e = gold_room()[k];
        SCOPED_TRACE("message " + std::to_string(e.id));
        EXPECT_EQ(m.id, e.id);
        // Treats no text and empty text alike, so this comparison does not tell them apart.
        EXPECT_EQ(m.text.value_or(""), e.text ? e.text : "");
        EXPECT_EQ(m.reply_to, e.reply_to);
        EXPECT_EQ(m.forwarded_from, e.forwarded_from);
        if (!html || !e.service) {
            EXPECT_EQ(m.date, e.time);
        } else {
            // The first message is a service message with nothing before it, so it takes the time
            // of the second: 08:14 instead of the 07:00 known from JSON.
            EXPECT_EQ(m.date, k == 0 ? f.messages[1].date : f.messages[k - 1].date);
        }
    }
    EXPECT_EQ(f.chat_name, "Gold Room");
    // A sound export gives no warnings, and its times need neither a guessed zone nor a
    // neighbour's date.
    EXPECT_TRUE(f.warnings.empty());
    EXPECT_EQ(f.local_times, 0);
    EXPECT_EQ(f.undated, 0);
}

TEST(ChatExport, HtmlOverTwoFilesReadsEveryMessageInOrder) {
    const auto folder = DATA / "exports" / "gold_room_html";
    // The folder, its first page and its second page must all lead to the whole chat, not just to
    // the page named.
    for (const auto& given : {folder, folder / "messages.html", folder / "messages2.html"}) {
        SCOPED_TRACE(given.string());
        const MessageFile f = read_message_file(given);
        expect_gold_room(f, true);
        EXPECT_EQ(f.format, MessageFileFormat::TelegramHtml);
        ASSERT_EQ(f.files.size(), 2u);
        EXPECT_EQ(f.files[1].filename(), "messages2.html");
        // The printed offset is Berlin's standard one; HTML has no edit times.
        EXPECT_EQ(f.html_offset_minutes, 60);
        // Index 10 is message 12, which does have an edit time in the JSON form of this chat.
        EXPECT_EQ(f.messages[10].edited, std::nullopt);
    }
}

TEST(ChatExport, JsonOfTheSameChatGivesTheSameMessages) {
    const MessageFile f = read_message_file(DATA / "exports" / "gold_room_json");
    expect_gold_room(f, false);
    EXPECT_EQ(f.format, MessageFileFormat::TelegramJson);
    EXPECT_EQ(f.chat_type, "private_channel");
    EXPECT_EQ(f.chat_id, 1987654321);
    EXPECT_FALSE(f.whole_account);
    EXPECT_EQ(f.messages[10].edited, at(2024, 3, 5, 10, 20));
}

TEST(ChatExport, MissingHtmlFilesAreNamed) {
    Scratch s("missing_html");
    // Only the first page is copied, so the messages of the second, from id 8 on, cannot be read.
    // The rest must still come back, with a warning instead of an error.
    std::filesystem::copy(DATA / "exports" / "gold_room_html" / "messages.html",
                          s.dir / "messages.html");
    const MessageFile first = read_message_file(s.dir);
    EXPECT_EQ(ids_of(first), (std::vector<std::int64_t>{1, 2, 3, 5, 6, 7}));
    EXPECT_EQ(first.warnings,
              std::vector<std::string>{
                  "messages2.html is missing from the export: its messages are not read."});

    // Now the other way round: the first page is removed before the second is copied, leaving
    // messages 8 to 13.
    std::filesystem::remove(s.dir / "messages.html");
    std::filesystem::copy(DATA / "exports" / "gold_room_html" / "messages2.html",
                          s.dir / "messages2.html");
    const MessageFile second = read_message_file(s.dir / "messages2.html");
    EXPECT_EQ(ids_of(second), (std::vector<std::int64_t>{8, 9, 10, 11, 12, 13}));
    EXPECT_EQ(second.warnings,
              std::vector<std::string>{
                  "messages.html is missing from the export: its messages are not read."});
}

TEST(ChatExport, WholeAccountListsItsChatsAndReadsTheChosenOne) {
    const auto file = DATA / "exports" / "whole_account" / "result.json";
    const std::vector<ExportChat> chats = list_export_chats(file);
    ASSERT_EQ(chats.size(), 3u);
    EXPECT_EQ(chats[0].name, "Gold Room");
    EXPECT_EQ(chats[0].type, "private_channel");
    EXPECT_EQ(chats[0].id, 1987654321);
    EXPECT_EQ(chats[0].messages, 3u);
    EXPECT_EQ(chats[1].name, "Desk Chat");
    EXPECT_EQ(chats[1].messages, 2u);
    EXPECT_FALSE(chats[1].left);
    EXPECT_EQ(chats[2].name, "Old Signals");
    // A chat without messages, and one the account has left, is still listed.
    EXPECT_EQ(chats[2].messages, 0u);
    EXPECT_TRUE(chats[2].left);
    // An export of a single chat has nothing to choose from and gives an empty list, not a list of
    // one.
    EXPECT_TRUE(list_export_chats(DATA / "exports" / "gold_room_json").empty());

    struct Choice {
        const char* wanted;
        const char* name;
        std::vector<std::int64_t> ids;
    };
    // A chat can be chosen by name in either case, by its plain id, or by the id with -100 in
    // front, so -1001987654321 means 1987654321. An empty chat named outright is accepted and
    // gives no messages.
    for (const Choice& c :
         {Choice{"Desk Chat", "Desk Chat", {7, 8}}, Choice{"desk chat", "Desk Chat", {7, 8}},
          Choice{"1987654321", "Gold Room", {1, 2, 3}},
          Choice{"-1001987654321", "Gold Room", {1, 2, 3}},
          Choice{"Old Signals", "Old Signals", {}}}) {
        SCOPED_TRACE(c.wanted);
        ReadOptions options;
        options.chat = c.wanted;
        const MessageFile f = read_message_file(file, options);
        EXPECT_TRUE(f.whole_account);
        EXPECT_EQ(f.chat_name, c.name);
        EXPECT_EQ(ids_of(f), c.ids);
        EXPECT_TRUE(std::none_of(f.messages.begin(), f.messages.end(),
                                 [](const Message& m) { return m.ids_per_account; }));
    }

    // Without a choice the reader refuses to pick between two chats. Old Signals is left out of
    // the offer because it holds no messages.
    try {
        read_message_file(file);
        ADD_FAILURE() << "no error";
    } catch (const ChatChoiceError& e) {
        EXPECT_EQ(std::string(e.what()),
                  file.string() + ": 2 chats of this export hold messages; choose one by name or "
                                  "id:\n  Gold Room  (id 1987654321, 3 messages)\n  Desk Chat  (id "
                                  "1777000222, 2 messages)");
        ASSERT_EQ(e.chats().size(), 2u);
        EXPECT_EQ(e.chats()[1].id, 1777000222);
    }
    // An unknown name offers all three chats, the empty one included, unlike the case above.
    ReadOptions unknown;
    unknown.chat = "Silver Room";
    try {
        read_message_file(file, unknown);
        ADD_FAILURE() << "no error";
    } catch (const ChatChoiceError& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(
            file.string() + ": no chat named \"Silver Room\" in this export; its chats:"))
            << e.what();
        EXPECT_EQ(e.chats().size(), 3u);
    }
}

TEST(ChatExport, SelectingAChatFollowsItsRules) {
    // The fields are name, type, id, message count and whether the account left the chat.
    const std::vector<ExportChat> chats{{"Gold", "private_channel", 11, 4, false},
                                        {"gold", "private_group", 12, 0, false},
                                        {"Twin", "private_group", 13, 1, false},
                                        {"Twin", "private_group", 14, 2, false}};
    const std::filesystem::path file("result.json");
    // An exact name wins over one that differs in case, even when the exact one is empty. "GOLD"
    // matches neither exactly and both loosely, so it is refused as ambiguous.
    EXPECT_EQ(select_export_chat(chats, "Gold", file), 0u);
    EXPECT_EQ(select_export_chat(chats, "gold", file), 1u);
    EXPECT_THROW(select_export_chat(chats, "GOLD", file), ChatChoiceError);
    // -100 followed by 11 is the long form of a channel's id 11.
    EXPECT_EQ(select_export_chat(chats, "-10011", file), 0u);
    EXPECT_EQ(select_export_chat(chats, "14", file), 3u);
    // A basic group has no -100 form.
    EXPECT_THROW(select_export_chat(chats, "-10012", file), ChatChoiceError);
    try {
        select_export_chat(chats, "Twin", file);
        ADD_FAILURE() << "no error";
    } catch (const ChatChoiceError& e) {
        // Only the two chats that share the name are offered, not all four.
        EXPECT_EQ(e.chats().size(), 2u);
        EXPECT_TRUE(std::string(e.what()).starts_with(
            "result.json: 2 chats of this export go by \"Twin\"; choose one by id:"));
    }
    const std::vector<ExportChat> one{{"Gold", "private_channel", 11, 4, false},
                                      {"Empty", "private_group", 12, 0, true}};
    // The one chat that holds messages is taken without asking; when none does, as below, there is
    // nothing to take and the call throws.
    EXPECT_EQ(select_export_chat(one, std::nullopt, file), 0u);
    const std::vector<ExportChat> none{{"Empty", "private_group", 12, 0, true}};
    EXPECT_THROW(select_export_chat(none, std::nullopt, file), ChatChoiceError);
}

TEST(ChatExport, DamagedFilesKeepEveryMessageBeforeTheFault) {
    // The Gold Room export cancelled inside message 6, or broken in message 3.
    const std::string json = content_of(DATA / "exports" / "gold_room_json" / "result.json");
    const std::string html = content_of(DATA / "exports" / "gold_room_html" / "messages.html");
    // Keeps the text up to and including the first occurrence of the marker, which therefore has
    // to be present.
    const auto cut = [](const std::string& text, const std::string& after) {
        return text.substr(0, text.find(after) + after.size());
    };
    std::string broken = json;
    // Drops the opening quote of message 3's text, so the value begins with a bare E and the
    // parser stops there.
    broken.replace(broken.find("\"Entry"), 1, "");
    struct Case {
        std::string name, content;
        std::vector<std::int64_t> ids;
        std::string warning;
    };
    Scratch s("damaged");
    // write() does not create folders, and one case below is written into this one.
    std::filesystem::create_directories(s.dir / "html");
    // A cut file "ends early", while broken syntax in the middle is "damaged" and adds the
    // parser's reason and that the rest is not read. In each case the unfinished message is
    // dropped: a cut inside message 6 leaves 1, 2, 3 and 5. The line and column numbers belong to
    // the sample exports, so a change to those files has to be followed here.
    for (const Case& c : {
             Case{"cut_off.json",
                  cut(json, "\"text\": \"SE"),
                  {1, 2, 3, 5},
                  "The export ends early after message 5 (cut_off.json, line 91, column 15): 4 "
                  "messages read."},
             Case{"html/messages.html",
                  cut(html, "SELL"),
                  {1, 2, 3, 5},
                  "The export ends early after message 5 (messages.html, line 187): 4 messages "
                  "read."},
             Case{"broken_middle.json",
                  broken,
                  {1, 2},
                  "The export is damaged after message 2 (broken_middle.json, line 55, column 12: "
                  "syntax error while parsing value - invalid literal; last read: '\"text\": E'): "
                  "2 messages read. The rest of the file is not read."},
         }) {
        SCOPED_TRACE(c.name);
        const MessageFile f = read_message_file(s.write(c.name, c.content));
        EXPECT_EQ(ids_of(f), c.ids);
        EXPECT_EQ(f.warnings, std::vector<std::string>{c.warning});
        EXPECT_EQ(f.messages[1].text, "XAUUSD BUY 2105.50\nTP 2115.50\nSL 2100.00");
    }
}

TEST(ChatExport, EscapedControlBytesAndUnsupportedMessagesAreRead) {
    const MessageFile f = read_message_file(DATA / "exports" / "escapes_unsupported.json");
    ASSERT_EQ(ids_of(f), (std::vector<std::int64_t>{20, 21, 22}));
    // The space after \x01 ends the escape; a hex escape takes in each hex digit that follows, so
    // a B placed directly behind it would change the character.
    EXPECT_EQ(f.messages[0].text, std::string("XAUUSD\x01 BUY 2110\x1f"));
    EXPECT_EQ(f.messages[2].text, std::string("SELL\x0b 2120"));
    // The unsupported message cannot be placed in time: it counts at its neighbour's, without
    // text.
    EXPECT_EQ(f.undated, 1);
    EXPECT_EQ(f.messages[1].text, std::nullopt);
    EXPECT_EQ(f.messages[1].date, f.messages[0].date);
    EXPECT_TRUE(f.warnings.empty());

    Scratch s("undated");
    // Ids 1, 2 and 3 have no date, an unreadable one and one of 2^64 seconds. In a JSON Lines file
    // such dates are errors, but in a chat export the messages are kept and counted as undated.
    const auto file = s.write("result.json", "{\n \"name\": \"X\",\n \"messages\": [\n"
                                             "  {\"id\": 1, \"type\": \"unsupported\"},\n"
                                             "  {\"id\": 2, \"date_unixtime\": \"soon\"},\n"
                                             "  {\"id\": 3, \"date_unixtime\": "
                                             "\"18446744073709551616\"},\n"
                                             "  {\"type\": \"message\", \"text\": \"no id\"},\n"
                                             "  {\"id\": 5, \"date_unixtime\": \"1709540040\"}\n"
                                             " ]\n}");
    const MessageFile u = read_message_file(file);
    EXPECT_EQ(ids_of(u), (std::vector<std::int64_t>{1, 2, 3, 5}));
    EXPECT_EQ(u.undated, 3);
    // No dated message comes before it, so it takes the time of message 5: 1709540040 is 08:14 on
    // 4 March 2024.
    EXPECT_EQ(u.messages[0].date, at(2024, 3, 4, 8, 14));
    // The entry without an id is dropped, not counted as undated, and the warning places it by the
    // last id read before it.
    EXPECT_EQ(u.warnings, std::vector<std::string>{
                              "1 messages without an integer \"id\" were left out, the first "
                              "after message 3."});
}

TEST(ChatExport, OldExportsReadTheirLocalTimesInTheGivenZone) {
    const auto file = DATA / "exports" / "old_export" / "result.json";
    struct Case {
        const char* zone; // nullptr: none given
        engine::Timestamp winter, summer, summer_edit;
    };
    // The clock times in the file are 09:14 in January and 10:14 in July. Berlin is one hour ahead
    // of UTC in winter and two in summer, so both become 08:14. The fixed zone +1 takes off one
    // hour all year and leaves July at 09:14. The edit time is shifted in the same way.
    for (const Case& c : {
             // Without a zone the exporting machine's clock is read as UTC.
             Case{nullptr, at(2021, 1, 15, 9, 14), at(2021, 7, 15, 10, 14),
                  at(2021, 7, 15, 10, 30)},
             Case{"Europe/Berlin", at(2021, 1, 15, 8, 14), at(2021, 7, 15, 8, 14),
                  at(2021, 7, 15, 8, 30)},
             Case{"+1", at(2021, 1, 15, 8, 14), at(2021, 7, 15, 9, 14), at(2021, 7, 15, 9, 30)},
         }) {
        SCOPED_TRACE(c.zone ? c.zone : "no zone");
        ReadOptions options;
        if (c.zone) {
            options.zone = settings::ExportZone::parse(c.zone);
            // Parsing can fail, and without this check a bad zone would look like none given and
            // test the wrong case.
            ASSERT_TRUE(options.zone);
        }
        const MessageFile f = read_message_file(file, options);
        ASSERT_EQ(f.messages.size(), 2u);
        // Counts messages, not times: the edit time is a third local time and does not raise it. A
        // given zone does not lower it either.
        EXPECT_EQ(f.local_times, 2);
        EXPECT_EQ(f.messages[0].date, c.winter);
        EXPECT_EQ(f.messages[1].date, c.summer);
        EXPECT_EQ(f.messages[1].edited, c.summer_edit);
    }
}

TEST(ChatExport, AZoneGivenForAnHtmlExportMendsItsSummerHour) {
    // A post at 08:14 UTC in July shows 10:14 on a Berlin clock, printed with the standard +01:00.
    Scratch s("summer_html");
    std::string page = content_of(DATA / "exports" / "gold_room_html" / "messages.html");
    const std::string winter = "04.03.2024 09:14:00 UTC+01:00";
    // The stamp replaced is that of message 2, at index 1; message 3 keeps its winter date.
    page.replace(page.find(winter), winter.size(), "15.07.2024 10:14:00 UTC+01:00");
    const auto file = s.write("page.html", page);
    // Taken at its word, the printed offset gives 10:14 - 1 h = 09:14, one hour late. With Berlin
    // given, July counts two hours and the result is 08:14.
    EXPECT_EQ(read_message_file(file).messages[1].date, at(2024, 7, 15, 9, 14));
    ReadOptions berlin;
    berlin.zone = settings::ExportZone::parse("Europe/Berlin");
    const MessageFile f = read_message_file(file, berlin);
    EXPECT_EQ(f.messages[1].date, at(2024, 7, 15, 8, 14));
    // The winter message must not move: there the printed offset and Berlin's real one agree.
    EXPECT_EQ(f.messages[2].date, at(2024, 3, 4, 8, 20));
    EXPECT_EQ(f.warnings, std::vector<std::string>{});
}

TEST(ChatExport, UpgradedSupergroupKeepsTheBasicGroupsShiftedIds) {
    // The negative ids come from the basic group, and the supergroup counts from 1 again. The list
    // is in time order, and both parts have gaps.
    const std::vector<std::int64_t> ids{-999999499, -999999498, -999999496, -999999495, 1, 2, 4};
    for (const char* name : {"result.json", "messages.html"}) {
        SCOPED_TRACE(name);
        const MessageFile f = read_message_file(DATA / "exports" / "upgraded_supergroup" / name);
        EXPECT_EQ(ids_of(f), ids);
        // The reply target is shifted like the ids themselves, so it still matches the message at
        // index 1.
        EXPECT_EQ(f.messages[2].reply_to, -999999498);
        EXPECT_EQ(f.messages[2].text, "in at 2031");
        EXPECT_EQ(f.messages[2].date, at(2024, 2, 1, 9, 30));
        EXPECT_EQ(f.messages[6].reply_to, 2);
        // The basic group's ids count the account's messages: no deletions can be read from them.
        for (const Message& m : f.messages) {
            EXPECT_EQ(m.ids_per_account, m.id < 0) << m.id;
        }
    }
    EXPECT_EQ(read_message_file(DATA / "exports" / "upgraded_supergroup" / "result.json").chat_type,
              "private_supergroup");
    // A basic group numbers all its messages from the account's counter.
    std::string basic = content_of(DATA / "exports" / "upgraded_supergroup" / "result.json");
    // 18 is the length of "private_supergroup". Only the chat's type changes; the ids stay as they
    // were.
    basic.replace(basic.find("private_supergroup"), 18, "private_group");
    Scratch s("basic_group");
    const MessageFile f = read_message_file(s.write("result.json", basic));
    // The type now decides for the whole chat, so messages with positive ids are marked as well.
    EXPECT_TRUE(std::all_of(f.messages.begin(), f.messages.end(),
                            [](const Message& m) { return m.ids_per_account; }));
}

TEST(ChatExport, AFileThatIsNoExportGetsOneClearLine) {
    Scratch s("not_export");
    // Each sample has its own kind of content, down to a JSON object that parses well but holds no
    // chat. All must give the same single line.
    for (const auto& [name, content] : std::vector<std::pair<std::string, std::string>>{
             {"report.pdf", "%PDF-1.7\n%\xE2\xE3\xCF\xD3\n1 0 obj\n"},
             {"prices.csv", "time,open,high,low,close\n2024-03-04 08:00,2100,2101,2099,2100\n"},
             {"page.html", "<!DOCTYPE html>\n<html><body><p>Hello</p></body></html>\n"},
             {"orvex_config.json", "{\n \"api_id\": \"12345\",\n \"tp_target\": \"2\"\n}\n"},
         }) {
        SCOPED_TRACE(name);
        const auto file = s.write(name, content);
        try {
            read_message_file(file);
            ADD_FAILURE() << "no error";
        } catch (const MessageFileError& e) {
            // Compares the whole text, so any parser detail added to the message would fail here.
            EXPECT_EQ(std::string(e.what()),
                      file.string() + ": not a Telegram chat export (JSON or HTML)");
        }
    }
    std::filesystem::create_directories(s.dir / "empty");
    try {
        read_message_file(s.dir / "empty");
        ADD_FAILURE() << "no error";
    } catch (const MessageFileError& e) {
        // Only the start is compared, which leaves the rest of the message free to change.
        EXPECT_TRUE(std::string(e.what()).starts_with((s.dir / "empty").string() +
                                                      ": this folder holds neither result.json nor "
                                                      "messages.html"))
            << e.what();
    }
    // The fault comes before any message, so there is nothing to keep: it is an error, not a
    // warning as in DamagedFilesKeepEveryMessageBeforeTheFault.
    const auto broken = s.write("result.json", "{\n \"name\": \"Gold Room\",\n \"type\": ]\n}");
    try {
        read_message_file(broken);
        ADD_FAILURE() << "no error";
    } catch (const MessageFileError& e) {
        // Column 10 is the bracket itself, counted from 1 with the leading space. The parser's own
        // wording is compared too, so a change in it shows up here.
        EXPECT_EQ(std::string(e.what()),
                  broken.string() + ": line 3, column 10: syntax error while parsing value - "
                                    "unexpected ']'; expected '[', '{', or a literal");
    }
}

} // namespace
} // namespace orvex::run
