/*
 * Checks how saved chats become messages, both from one JSON document holding a whole chat and
 * from files with one JSON object per line. Two tests read stored files and compare ids, texts and
 * dates, keeping absent values apart from empty ones. The other two write small files to a
 * temporary folder, one to try the first and last accepted second, the other to pin down the error
 * text for bad input.
 */
#include "run/message_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvex::run {
namespace {

using namespace std::chrono;

const std::filesystem::path DATA = std::filesystem::path(ORVEX_TEST_DATA_DIR) / "run";

// The expected dates of the stored files all lie in March 2024, so a day is enough: utc(4, 8, 14)
// is 2024-03-04 08:14:00.
engine::Timestamp utc(int day, int hour, int minute, int second = 0) {
    return engine::Timestamp(sys_days(2024y / March / day) + hours(hour) + minutes(minute) +
                             seconds(second));
}

TEST(MessageFile, TelegramExportJoinsTextEntities) {
    const MessageFile f = read_message_file(DATA / "export_text_entities.json");
    EXPECT_EQ(f.chat_name, "Gold Room");
    // ASSERT ends the test on a wrong count, before the indexes below could read past the end.
    ASSERT_EQ(f.messages.size(), 4u);
    // An empty text is still a text, unlike the absent one of the last message, and the reader has
    // to keep the two apart.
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
    EXPECT_EQ(f.chat_name, std::nullopt);
    ASSERT_EQ(f.messages.size(), 3u);
    EXPECT_EQ(f.messages[0].date, utc(5, 8, 14));
    EXPECT_EQ(f.messages[1].date, utc(5, 8, 34));
    EXPECT_EQ(f.messages[2].date, utc(5, 8, 14, 30));
    EXPECT_EQ(f.messages[2].text, std::nullopt);
}

TEST(MessageFile, DatesAtTheEdgesOfTheRangeAreRead) {
    const auto dir = std::filesystem::temp_directory_path() / "orvex_message_file_edges";
    std::filesystem::create_directories(dir);
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // it is read. The first date is 0001-01-01 00:00:00 in seconds since 1970, and the third is
    // the last second of 9999, given as a string of digits.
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
    // The range cases overflow in different ways: 18446744073709551616 is 2^64 and fits no 64-bit
    // integer, 17095156801709627320 fits only an unsigned one, and 99999999999999 fits until it is
    // multiplied by 1,000,000 for microseconds. The value -62135596801 is one second before year
    // 1.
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
             Case{"{\"messages\": [{\"id\": 7, \"date_unixtime\": \"18446744073709551616\"}]}",
                  "bad.jsonl: message 7 has a date outside the years 1 to 9999"},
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
        // Opening for output empties the file, so nothing of the previous case remains.
        std::ofstream(dir / "bad.jsonl") << c.content;
        try {
            read_message_file(dir / "bad.jsonl");
            ADD_FAILURE() << "no error";
        } catch (const MessageFileError& e) {
            // Only the end is compared, because the path of the temporary folder can stand in
            // front and differs between machines.
            EXPECT_TRUE(std::string(e.what()).ends_with(c.error)) << e.what();
        }
    }
    // A file that is not there gives the same exception type as bad content, so a caller can
    // handle both in one place.
    EXPECT_THROW(read_message_file(dir / "missing.json"), MessageFileError);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace orvex::run
