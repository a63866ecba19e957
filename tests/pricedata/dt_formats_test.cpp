/*
 * Checks the readers of date-time text, from one strict format to a lenient general parser.
 * DtFormat matches a single format, with or without a cached date; the combined and split parsers
 * try several formats in turn; the validators only judge how a field looks; the general parser
 * also understands UTC offsets. Results pass through one helper that turns them into text, so a
 * refused input compares as nullopt and an accepted one as a readable time.
 */
#include "pricedata/cache_csv.h"
#include "pricedata/csv/dt_formats.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvex::pricedata {
namespace {

// The UTC reading of a local date-time, so that results compare as readable text.
std::optional<std::string> text(std::optional<LocalDateTime> t) {
    if (!t) {
        return std::nullopt;
    }
    // The count since the epoch is carried over with no zone shift, so the text shows the very
    // clock time the parser produced. A fraction appears only when it is not zero.
    return format_timestamp(engine::Timestamp{t->time_since_epoch()});
}

struct MatchCase {
    const char* format;
    const char* input;
    std::optional<std::string> want;
};

TEST(DtFormat, FollowsTheDirectiveRules) {
    // Fields are greedy but give digits back when the rest would fail. In 2024111 the month takes
    // 11 and leaves 1 for the day, so the result is 1 November, not 11 January.
    const MatchCase cases[] = {
        {"%Y-%m-%d %H:%M:%S", "2024-01-02 09:30:05", "2024-01-02 09:30:05"},
        // one-digit fields, and several blanks for one
        {"%Y.%m.%d %H:%M:%S", "2024.1.5 9:30:00", "2024-01-05 09:30:00"},
        {"%Y-%m-%d %H:%M", "2024-01-02 \t 09:30", "2024-01-02 09:30:00"},
        // two digits only when the rest still matches: 0930 is 09:03:00 under %H%M%S
        {"%Y%m%d %H%M%S", "20240102 0930", "2024-01-02 09:03:00"},
        {"%Y%m%d %H%M", "20240102 0930", "2024-01-02 09:30:00"},
        // 13 is no month, so the month takes "1" and "3" must be the next literal
        {"%m/%d/%Y %H:%M", "13/01/2024 10:00", std::nullopt},
        {"%Y%m%d %H%M%S", "2024111 000000", "2024-11-01 00:00:00"},
        // fractions of one to six digits
        {"%Y.%m.%d %H:%M:%S.%f", "2024.01.02 10:00:00.5", "2024-01-02 10:00:00.500000"},
        {"%Y-%m-%d %H:%M:%S.%f", "2024-01-02 10:00:00.123456", "2024-01-02 10:00:00.123456"},
        {"%Y-%m-%d %H:%M:%S.%f", "2024-01-02 10:00:00.1234567", std::nullopt},
        // whole text consumed, ranges and real dates
        {"%Y-%m-%d %H:%M", "2024-01-02 10:00:00", std::nullopt},
        {"%Y-%m-%d %H:%M:%S", "2024-01-02 00:00:60", std::nullopt},
        {"%Y-%m-%d %H:%M:%S", "2024-02-30 00:00:00", std::nullopt},
        {"%Y-%m-%d %H:%M:%S", "2024-02-29 00:00:00", "2024-02-29 00:00:00"},
        {"%Y-%m-%d %H:%M:%S", "2023-02-29 00:00:00", std::nullopt},
        {"%Y-%m-%d %H:%M:%S", "24-01-02 00:00:00", std::nullopt},
        {"%Y-%m-%d %H:%M:%S", "2024-01-02T00:00:00", std::nullopt},
        {"%d.%m.%Y %H:%M", "31.12.2023 23:59", "2023-12-31 23:59:00"},
        {"%Y-%m-%d %H:%M:%S", "", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(text(DtFormat(c.format).match(c.input)), c.want) << c.format << " / " << c.input;
    }
}

// Rows read one after another through the cached date: each reading equals the uncached one,
// whatever the row before it was.
TEST(DtFormat, CachedDateReadsLikeTheFullMatch) {
    struct Row {
        const char* input;
        std::optional<std::string> want;
    };
    struct Sequence {
        const char* format;
        std::vector<Row> rows;
    };
    // Refused rows stand between good ones on purpose: a bad time must not spoil the remembered
    // date, and 30 February must not replace 3 January for the row after it. Rows such as 9:5:1 or
    // a doubled blank keep the date but not the usual width of the time, and must still read as
    // they would without a cache.
    const Sequence sequences[] = {
        {"%Y-%m-%d %H:%M:%S",
         {{"2024-01-02 09:30:05", "2024-01-02 09:30:05"},
          {"2024-01-02 23:59:59", "2024-01-02 23:59:59"},
          {"2024-01-02 24:00:00", std::nullopt},
          {"2024-01-02 09:60:00", std::nullopt},
          {"2024-01-02 09:3a:00", std::nullopt},
          {"2024-01-02 09-30-00", std::nullopt},
          {"2024-01-02\t09:30:00", "2024-01-02 09:30:00"},
          {"2024-01-02T09:30:00", std::nullopt},
          {"2024-01-02 9:5:1", "2024-01-02 09:05:01"},
          {"2024-01-02 ", std::nullopt},
          {"2024-01-02", std::nullopt},
          {"2024-01-02 00:00:00x", std::nullopt},
          {"2024-01-03 00:00:00", "2024-01-03 00:00:00"},
          {"2024-02-30 00:00:00", std::nullopt},
          {"2024-01-03 00:00:01", "2024-01-03 00:00:01"}}},
        {"%Y.%m.%d %H:%M:%S.%f",
         {{"2024.01.02 10:00:00.5", "2024-01-02 10:00:00.500000"},
          {"2024.01.02 10:00:01.25", "2024-01-02 10:00:01.250000"},
          {"2024.01.02 10:00:01.", std::nullopt},
          {"2024.01.02 10:00:01.1234567", std::nullopt}}},
        {"%Y%m%d %H%M%S",
         {{"20240102 093000", "2024-01-02 09:30:00"},
          {"20240102 0930", "2024-01-02 09:03:00"},
          {"20240102  093001", "2024-01-02 09:30:01"}}},
        {"%d.%m.%Y %H:%M",
         {{"31.12.2023 23:59", "2023-12-31 23:59:00"},
          {"31.12.2023 00:00", "2023-12-31 00:00:00"},
          {"01.01.2024 00:00", "2024-01-01 00:00:00"}}},
    };
    for (const auto& seq : sequences) {
        const DtFormat format(seq.format);
        // Declared outside the row loop, since a cache made anew for each row would never be
        // reused and the test would prove nothing. Each format gets its own, and the format itself
        // stays const.
        DtFormat::DayCache cache;
        for (const auto& r : seq.rows) {
            EXPECT_EQ(text(format.match(r.input, cache)), r.want) << seq.format << " / " << r.input;
        }
    }
}

TEST(DtFormat, CombinedAndSplitParsersTryTheTablesInOrder) {
    EXPECT_EQ(text(_parse_combined_dt("  2024.1.5 9:30:00 ")), "2024-01-05 09:30:00");
    EXPECT_EQ(text(_parse_combined_dt("2024-01-02 00:00:60")), std::nullopt);
    EXPECT_EQ(text(_parse_combined_dt("01/02/2024 10:00")), "2024-01-02 10:00:00");
    EXPECT_EQ(text(_parse_combined_dt("02.01.2024 10:00:00.000")), std::nullopt);

    // 093000123 has digits left over after the seconds, so they become the fraction .123. 0930
    // reads as 09:03:00 because a layout with seconds is tried before the one with hours and
    // minutes alone. The slashed month-first date that the combined parser accepts is refused
    // here.
    EXPECT_EQ(text(_parse_split_dt("20240102", "093000123")), "2024-01-02 09:30:00.123000");
    EXPECT_EQ(text(_parse_split_dt("20240102", "0930")), "2024-01-02 09:03:00");
    EXPECT_EQ(text(_parse_split_dt(" 2024.01.02 ", " 09:30 ")), "2024-01-02 09:30:00");
    EXPECT_EQ(text(_parse_split_dt("02.01.2024", "09:30:15")), "2024-01-02 09:30:15");
    EXPECT_EQ(text(_parse_split_dt("2024/01/02", "09:30:15.5")), std::nullopt);
    EXPECT_EQ(text(_parse_split_dt("01/02/2024", "09:30")), std::nullopt);
}

TEST(DtFormat, Validators) {
    struct Case {
        const char* input;
        bool yyyymmdd, hhmmss, date, time;
    };
    // A true result does not promise that the text parses: 20240231 and 99:99:99 both pass.
    // Compact digits are held to ranges by the looks-like tests too, so 20241301 is no date and
    // 240000 no time, while separated forms need only the right shape and two-digit parts.
    const Case cases[] = {
        {"20240102", true, false, true, false},
        {" 21010102 ", false, false, false, false},
        {"19691231", false, false, false, false},
        {"20241301", false, false, false, false},
        {"20240231", true, false, true, false}, // the day is not checked against the month
        {"093000", false, true, false, true},
        {"093000.5", false, true, false, true},
        {"093000.", false, false, false, false},
        {"240000", false, false, false, false},
        {"2024-01-02", false, false, true, false},
        {"2024.13/99", false, false, true, false}, // separated forms have no range test
        {"02.01.2024", false, false, true, false},
        {"2024-1-02", false, false, false, false},
        {"09:30", false, false, false, true},
        {"99:99:99", false, false, false, true},
        {"9:30", false, false, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_is_valid_yyyymmdd(c.input), c.yyyymmdd) << c.input;
        EXPECT_EQ(_is_valid_hhmmss(c.input), c.hhmmss) << c.input;
        EXPECT_EQ(_looks_like_date(c.input), c.date) << c.input;
        EXPECT_EQ(_looks_like_time(c.input), c.time) << c.input;
    }
}

TEST(GeneralDateTimeParser, ReadsCommonLayoutsAndMovesOffsetsToUtc) {
    // An offset is subtracted: 01:30 at -0530 becomes 07:00, and 23:30 at -05 moves into the next
    // day. Text without an offset keeps its clock time. Digits past the microsecond are cut, not
    // rounded, so .123456789 gives .123456. Here 0930 means 09:30, unlike in the split parser. A
    // date may stand alone, but a trailing T demands a time.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"2024-01-02T09:30:00", "2024-01-02 09:30:00"},
        {"2024-01-02 09:30:00.5Z", "2024-01-02 09:30:00.500000"},
        {"2024-01-02T09:30:00.123456789", "2024-01-02 09:30:00.123456"},
        {"2024-01-02T09:30:00+02:00", "2024-01-02 07:30:00"},
        {"2024-01-02T01:30:00-0530", "2024-01-02 07:00:00"},
        {"2024-01-02 23:30:00 -05", "2024-01-03 04:30:00"},
        {"2024-01-02", "2024-01-02 00:00:00"},
        {"02.01.2024 00:00:00.000", "2024-01-02 00:00:00"},
        {"2.1.2024 7:05", "2024-01-02 07:05:00"},
        {"01/02/2024 10:00", "2024-01-02 10:00:00"},
        {"20240102 093000", "2024-01-02 09:30:00"},
        {"20240102T0930", "2024-01-02 09:30:00"},
        {"2024/01/02 09:30", "2024-01-02 09:30:00"},
        {"2024-02-30 00:00:00", std::nullopt},
        {"2024-01-02 25:00:00", std::nullopt},
        {"2024-01-02 09:30:00 tomorrow", std::nullopt},
        {"2024-01-02T", std::nullopt},
        {"yesterday", std::nullopt},
        {"", std::nullopt},
        {"2650.5", std::nullopt},
    };
    for (const auto& [input, want] : cases) {
        EXPECT_EQ(text(parse_general_datetime(input)), want) << input;
    }
}

} // namespace
} // namespace orvex::pricedata
