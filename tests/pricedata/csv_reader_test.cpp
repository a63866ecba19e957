#include "test_support.h"

#include "pricedata/csv/csv_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <system_error>

namespace orvex::pricedata {
namespace {

using std::chrono::year_month_day;
using testing::fixture;
using testing::times;
using testing::ymd;
using Strings = std::vector<std::string>;

struct ReadCase {
    const char* file;
    std::optional<year_month_day> from, to;
    double tz;
    Strings times;
    std::vector<double> closes;
};

TEST(ReadSingleCsv, ReadsThePlatformExports) {
    const ReadCase cases[] = {
        {"cache_format.csv",
         ymd(2024, 3, 1),
         ymd(2024, 3, 31),
         0.0,
         {"2024-03-01 00:00:00", "2024-03-15 12:30:00", "2024-03-31 23:59:00"},
         {2041.9, 2160.4, 2232.9}},
        {"mt5_tab_date_time_headers.csv",
         {},
         {},
         0.0,
         {"2024-01-02 09:30:00", "2024-01-02 09:31:00"},
         {2065.5, 2066.0}},
        {"headerless_split_compact.csv",
         {},
         ymd(2024, 1, 2),
         0.0,
         {"2024-01-02 09:30:00", "2024-01-02 09:31:00", "2024-01-02 09:32:00",
          "2024-01-02 09:33:00", "2024-01-02 09:34:00"},
         {2650.5, 2651.0, 2651.1, 2651.8, 2651.3}},
        {"semicolon_decimal_comma_crlf.csv",
         {},
         {},
         0.0,
         {"2024-01-02 09:30:00", "2024-01-02 09:31:00"},
         {2650.25, 2651.0}},
        {"latin1_symbol_column.csv",
         {},
         {},
         0.0,
         {"2024-01-02 10:00:00", "2024-01-02 10:01:00"},
         {2060.7, 2061.0}},
        // a row of a symbol alone has no date or time field to join: it is dropped
        {"latin1_symbol_row_without_date.csv", {}, {}, 0.0, {"2024-01-02 10:00:00"}, {2060.7}},
        {"dukascopy_day_first_millis.csv",
         ymd(2024, 1, 2),
         {},
         0.0,
         {"2024-01-02 00:00:00", "2024-01-02 00:01:00"},
         {2062.9, 2063.2}},
        {"single_keyword_is_no_header.csv",
         {},
         {},
         0.0,
         {"2024-01-02 00:00:00", "2024-01-03 00:00:00", "2024-01-04 00:00:00",
          "2024-01-05 00:00:00", "2024-01-08 00:00:00"},
         {2650.5, 2655.1, 2649.0, 2661.3, 2670.2}},
        {"header_without_time_role.csv", {}, {}, 0.0, {"2024-01-02 10:00:00"}, {2650.5}},
        // quoted separators and line breaks, "" quotes, rows with too many fields dropped,
        // short rows padded, blank lines skipped, CR LF line ends
        {"quoting_and_ragged_rows.csv",
         {},
         {},
         0.0,
         {"2024-01-02 10:00:00", "2024-01-02 10:02:00", "2024-01-02 10:04:00"},
         {2650.5, 2651.5, 2652.5}},
        // the first text fixes "%Y.%m.%d %H:%M"; the row with seconds is dropped
        {"minutes_then_seconds.csv",
         {},
         {},
         0.0,
         {"2024-01-02 10:00:00", "2024-01-02 10:02:00"},
         {2650.5, 2651.8}},
        {"silver_outside_gold_band.csv", {}, {}, 0.0, {}, {}},
        {"blank_first_80_lines.csv", {}, {}, 0.0, {}, {}},
        // times move to UTC before the period applies
        {"minutes_then_seconds.csv",
         {},
         {},
         5.5,
         {"2024-01-02 04:30:00", "2024-01-02 04:32:00"},
         {2650.5, 2651.8}},
        {"headerless_tick_bid_ask.csv", ymd(2024, 1, 2), {}, 11.0, {}, {}},
        // no table format fits: the general parser moves each time to UTC by its own offset,
        // then tz_offset applies as to any time; unreadable times drop their rows
        {"iso_times_with_offsets.csv",
         {},
         {},
         0.0,
         {"2024-01-02 08:00:00", "2024-01-02 09:01:00", "2024-01-02 08:02:00.250000"},
         {2650.5, 2651.5, 2652.5}},
        {"iso_times_with_offsets.csv",
         {},
         {},
         1.0,
         {"2024-01-02 07:00:00", "2024-01-02 08:01:00", "2024-01-02 07:02:00.250000"},
         {2650.5, 2651.5, 2652.5}},
    };
    for (const auto& c : cases) {
        const auto s = _read_single_csv(fixture(c.file), c.from, c.to, c.tz);
        EXPECT_EQ(times(s), c.times) << c.file;
        EXPECT_EQ(s.close(), c.closes) << c.file;
    }
}

TEST(ReadSingleCsv, RepairsCandles) {
    const auto incomplete = _read_single_csv(fixture("incomplete_candles.csv"), {}, {});
    ASSERT_EQ(incomplete.size(), 2u);
    // empty open takes the close, high below the close is raised to it
    EXPECT_EQ(incomplete.open()[0], 2651.0);
    EXPECT_EQ(incomplete.high()[0], 2651.0);
    EXPECT_EQ(incomplete.low()[0], 2649.0);
    // low above open is lowered to the open; an unreadable volume becomes 0
    EXPECT_EQ(incomplete.high()[1], 2652.5);
    EXPECT_EQ(incomplete.low()[1], 2651.0);
    EXPECT_EQ(incomplete.volume()[1], 0.0);

    const auto quotes = _read_single_csv(fixture("bid_ask_without_volume.csv"), {}, {});
    ASSERT_EQ(quotes.size(), 2u);
    for (const auto* col : {&quotes.open(), &quotes.high(), &quotes.low(), &quotes.close()}) {
        EXPECT_DOUBLE_EQ((*col)[0], 2650.2);
        EXPECT_DOUBLE_EQ((*col)[1], 2650.4);
    }
    EXPECT_EQ(quotes.volume(), (std::vector<double>{1.0, 1.0}));

    const auto ticks = _read_single_csv(fixture("headerless_tick_bid_ask.csv"), {}, {});
    ASSERT_EQ(ticks.size(), 5u);
    EXPECT_EQ(times(ticks)[0], "2024-01-02 10:00:00.123000");
    EXPECT_DOUBLE_EQ(ticks.close()[0], 2650.25);

    const auto close_only = _read_single_csv(fixture("close_only.csv"), {}, {});
    ASSERT_EQ(close_only.size(), 2u);
    EXPECT_EQ(close_only.open(), close_only.close());
    EXPECT_EQ(close_only.high(), close_only.close());
    EXPECT_EQ(close_only.low(), close_only.close());
    EXPECT_EQ(close_only.volume(), (std::vector<double>{0.0, 0.0}));
}

TEST(ReadSingleCsv, TzOffsetShiftsIntoAndOutOfThePeriod) {
    testing::TempDir dir;
    const auto p = dir.write("tz.csv", "datetime,close\n2024-01-02 01:30:00,2650\n"
                                       "2024-01-02 03:00:00,2651\n");
    EXPECT_EQ(times(_read_single_csv(p, ymd(2024, 1, 2), {}, 2.0)), Strings{"2024-01-02 01:00:00"});
    EXPECT_EQ(times(_read_single_csv(p, {}, ymd(2024, 1, 1), 2.0)), Strings{"2024-01-01 23:30:00"});
    EXPECT_EQ(times(_read_single_csv(p, {}, ymd(2024, 1, 2), -22.5)), Strings{});
    EXPECT_EQ(times(_read_single_csv(p, ymd(2024, 1, 3), {}, -22.5)),
              (Strings{"2024-01-03 00:00:00", "2024-01-03 01:30:00"}));
}

TEST(LocalizeToUtc, SubtractsTheOffsetAndKeepsMissingValues) {
    const LocalDateTime t{std::chrono::local_days{ymd(2024, 1, 2)}.time_since_epoch()};
    const auto utc = _localize_to_utc({t, std::nullopt}, 5.5);
    ASSERT_EQ(utc.size(), 2u);
    ASSERT_TRUE(utc[0]);
    EXPECT_EQ(format_timestamp(*utc[0]), "2024-01-01 18:30:00");
    EXPECT_FALSE(utc[1]);
}

// A cache-format file of `rows` candles, `step_minutes` apart, from `start` (file time).
std::string minute_file(int start_day, int rows, int step_minutes = 1) {
    std::string out = "datetime,open,high,low,close,volume\n";
    const auto t0 = std::chrono::sys_days{ymd(2024, 1, static_cast<unsigned>(start_day))};
    for (int i = 0; i < rows; ++i) {
        const engine::Timestamp t = t0 + std::chrono::minutes{i * step_minutes};
        out += format_timestamp(t) + ",2650,2651,2649," + std::to_string(2000 + i % 1000) + ",1\n";
    }
    return out;
}

TEST(EstimateSkiprows, FindsTheStartWithoutLosingPeriodRows) {
    testing::TempDir dir;
    const ColMap map = {{Column::datetime, 0}, {Column::close, 4}};
    // 2024-01-01 .. 2024-01-05, one line a minute: 7200 data lines after the header
    const auto p = dir.write("m1.csv", minute_file(1, 7200));
    auto estimate = [&](std::optional<year_month_day> from, double tz) {
        return _estimate_skiprows(p, Encoding::utf8, ',', 1, from, map, tz);
    };
    EXPECT_EQ(estimate({}, 0.0), 0u);
    EXPECT_EQ(estimate(ymd(2024, 1, 1), 0.0), 0u);    // the first data line is in the period
    EXPECT_EQ(estimate(ymd(2024, 1, 9), 0.0), 7201u); // the whole file precedes it
    EXPECT_EQ(estimate(ymd(2024, 1, 3), 0.0), 2u * 1440 + 1 - 1500);
    // New York times: 2024-01-02 19:00 local is the first minute of 2024-01-03 in UTC
    EXPECT_EQ(estimate(ymd(2024, 1, 3), -5.0), 2u * 1440 - 300 + 1 - 1500);
    EXPECT_EQ(estimate(ymd(2024, 1, 6), -5.0), 4u * 1440 + 1140 + 1 - 1500);
    EXPECT_EQ(_estimate_skiprows(dir.path() / "missing.csv", Encoding::utf8, ',', 1,
                                 ymd(2024, 1, 3), map),
              0u);
}

TEST(ReadSingleCsv, StartEstimateEqualsReadingEverythingAndFiltering) {
    testing::TempDir dir;
    struct File {
        const char* name;
        std::string bytes;
    };
    const File files[] = {
        {"minutes.csv", minute_file(1, 7200)},
        // an hourly file ending in the evening of its last local day
        {"hourly.csv", minute_file(1, 70, 60)},
        // a few hundred lines a day
        {"sparse.csv", minute_file(1, 1800, 5)},
    };
    const double offsets[] = {0.0, -5.0, -12.0, 3.0, 5.5, -0.5};
    for (const auto& f : files) {
        const auto p = dir.write(f.name, f.bytes);
        for (double tz : offsets) {
            const auto whole = _read_single_csv(p, {}, {}, tz);
            ASSERT_FALSE(whole.empty());
            for (unsigned day = 1; day <= 7; ++day) {
                const auto from = ymd(2024, 1, day);
                Strings want;
                for (const auto& t : times(whole)) {
                    if (t >= format_timestamp(std::chrono::sys_days{from})) {
                        want.push_back(t);
                    }
                }
                EXPECT_EQ(times(_read_single_csv(p, from, {}, tz)), want)
                    << f.name << " tz " << tz << " from day " << day;
            }
        }
    }
}

TEST(ReadSingleCsv, StopsReadingAfterTheChunkThatPassesTheCut) {
    testing::TempDir dir;
    // 250000 minutes from 2024-01-01; the bytes after the first 100000 data rows do not decode,
    // which would empty the whole read if they were read
    std::string bytes = minute_file(1, 250000);
    const auto cut = bytes.find('\n', bytes.size() * 3 / 5);
    bytes.insert(cut + 1, "2024-12-31 00:00:00,\xff\xfe,1,1,1,1\n");
    const auto p = dir.write("long.csv", bytes);
    const auto s = _read_single_csv(p, ymd(2024, 1, 2), ymd(2024, 1, 3), 0.0);
    ASSERT_EQ(s.size(), 2u * 1440);
    EXPECT_EQ(times(s).front(), "2024-01-02 00:00:00");
    EXPECT_EQ(times(s).back(), "2024-01-03 23:59:00");
    EXPECT_TRUE(_read_single_csv(p, ymd(2024, 1, 2), {}, 0.0).empty());
}

TEST(ReadSingleCsv, BothCoresGiveTheSameRowsAsOne) {
    testing::TempDir dir;
    // about 10 MB: read in two halves without a cut, in chunks with one
    std::string bytes = minute_file(1, 250000);
    const auto whole = _read_single_csv(dir.write("big.csv", bytes), {}, {});
    const auto chunked = _read_single_csv(dir.path() / "big.csv", {}, ymd(2030, 1, 1));
    ASSERT_EQ(whole.size(), 250000u);
    EXPECT_EQ(whole.time(), chunked.time());
    EXPECT_EQ(whole.close(), chunked.close());
    // a quoted field of 4 MB of line breaks around the middle: no line break there ends a row
    const auto at = bytes.find('\n', bytes.size() * 2 / 5) + 1;
    bytes.insert(at, "2030-01-01 00:00:00,\"2650" + std::string(4u << 20, '\n') +
                         "\",2651,2649,2650,1\n");
    const auto quoted = times(_read_single_csv(dir.write("quoted.csv", bytes), {}, {}));
    EXPECT_EQ(quoted.size(), 250001u);
    EXPECT_EQ(std::count(quoted.begin(), quoted.end(), "2030-01-01 00:00:00"), 1);
}

TEST(ReadSingleCsv, CacheShapedRowsReadAsTheTableReaderReadsThem) {
    testing::TempDir dir;
    // Lines the cache-file path must leave to the table reader, from line 5000 on (the first
    // chunk is always read by the table reader).
    const Strings odd = {
        "",
        "2024-01-20 00:00:00,2650,2651,2649,2650.5,1\r",
        " 2024-01-20 00:01:00,2650,2651,2649,2650.5,1",
        "2024-01-20 00:02:00 ,2650,2651,2649,2650.5,1",
        "2024-01-20 00:03:00,2650, 2651,2649,2650.5,1",
        "2024-01-20 00:04:00,-2650,2651,2649,2650.5,1",
        "2024-01-20 00:05:00,2650,2651,2649,2650.5,1,7",
        "2024-01-20 00:06:00,2650,2651,2649,2650.5",
        "2024-01-20 00:07:00,2650,2651,2649,2650.5,",
        "2024-01-20 00:08:00,2650,,2649,2650.5,1",
        "2024-01-20 00:09:00,2650,2651,2649,\"2650.5\",1",
        "2024-01-20 00:10:00,2650,2651,2649,2.6505e3,1",
        "2024-01-20 00:11:00,2650,2651,2649,2650.5000000000001,1",
        "2024-01-20 00:12:00,2650,2651,2649,.5,1",
        "2024-01-20 00:13:00,2650,2651,2649,2650.,1",
        "2024-01-20 00:14:00,2650,2651,2649,2650..5,1",
        "2024-01-20 00:15:00,2650,2651,2649,20000.1,1",
        "2024-01-20 00:16:00,2650,2651,2649,199.9,1",
        // plain, but longer than the usual numbers
        "2024-01-20 00:16:30,000002650,2651.123456789,2649,2650.5,123456789012345",
        "2024-01-20 00:17:61,2650,2651,2649,2650.5,1",
        "2024-02-30 00:18:00,2650,2651,2649,2650.5,1",
        "2024-01-20T00:19:00,2650,2651,2649,2650.5,1",
        "2024-01-20 00:20:00,2650,2651,2649,2650.5,1\xc3\xa9",
        "2024-01-20 00:21:00\xc3\xa9,2650,2651,2649,2650.5,1",
        ",2650,2651,2649,2650.5,1",
    };
    // After a line it leaves, the table reader reads a chunk of 4096 rows: one odd line per
    // 4200 lines.
    const std::string plain = minute_file(1, 5000 + 4200 * static_cast<int>(odd.size()));
    std::string bytes;
    std::size_t copied = 0;
    for (std::size_t line = 0, at = 0; at < plain.size(); ++line) {
        at = plain.find('\n', at) + 1;
        if (line >= 5000 && (line - 5000) % 4200 == 0 && (line - 5000) / 4200 < odd.size()) {
            bytes.append(plain, copied, at - copied).append(odd[(line - 5000) / 4200] + "\n");
            copied = at;
        }
    }
    bytes.append(plain, copied);
    const auto p = dir.write("odd.csv", bytes);
    // With a cut every line goes through the table reader.
    const auto want = _read_single_csv(p, {}, ymd(2030, 1, 1));
    ASSERT_GT(want.size(), 5000u + 4200u * odd.size());
    for (const double tz : {0.0, 5.5}) {
        const auto got = _read_single_csv(p, {}, {}, tz);
        const auto want_tz = _read_single_csv(p, {}, ymd(2030, 1, 1), tz);
        EXPECT_EQ(times(got), times(want_tz)) << tz;
        EXPECT_EQ(got.open(), want_tz.open());
        EXPECT_EQ(got.high(), want_tz.high());
        EXPECT_EQ(got.low(), want_tz.low());
        EXPECT_EQ(got.close(), want_tz.close());
        EXPECT_EQ(got.volume(), want_tz.volume());
    }
}

TEST(ReadSingleCsv, BadBytesNeverThrow) {
    testing::TempDir dir;
    const std::string head = "datetime,open,high,low,close,volume\n";
    const std::string row = "2024-01-02 10:00:00,2650,2651,2649,2650.5,1\n";
    std::string garbage(4096, '\0');
    for (std::size_t i = 0; i < garbage.size(); ++i) {
        // every byte value but the quote, whose effect the unterminated quote case shows
        garbage[i] = static_cast<char>((i * 7919 + 13) % 256 == '"' ? '#' : (i * 7919 + 13) % 256);
    }
    const std::string nul3(3, '\0');
    const std::string nul2(2, '\0');
    std::string ones;
    for (int i = 0; i < 5000000; ++i) {
        ones += "1,";
    }
    struct Case {
        const char* name;
        std::string bytes;
        std::size_t rows;
    };
    const Case cases[] = {
        {"truncated_last_line.csv", head + row + "2024-01-02 10:01:00,2650,26", 1},
        {"nul_in_open.csv", head + row + "2024-01-02 10:01:00," + nul3 + ",1,1,2650,1\n", 2},
        {"nul_in_close.csv", head + row + "2024-01-02 10:01:00,1,1,1,26" + nul2 + ",1\n", 1},
        {"ten_mb_line.csv", head + row + std::string(10u << 20, 'x') + "\n" + row, 2},
        {"ten_mb_of_separators.csv", head + row + std::string(10u << 20, ',') + "\n" + row, 2},
        // a first line of five million numbers: no header, millions of columns
        {"ten_mb_of_numbers.csv", ones + "\n" + row, 1},
        {"binary_garbage.csv", garbage, 0},
        {"garbage_after_rows.csv", head + row + garbage, 1},
        {"unterminated_quote.csv", head + row + "\"2024-01-02 10:01:00,2650\n", 0},
        {"bad_utf8_late.csv", head + std::string(9000, ' ') + "\n" + row + "\xc3\x28\n", 0},
        {"latin1_late.csv", head + "\xff\n" + row, 1},
    };
    for (const auto& c : cases) {
        const auto p = dir.write(c.name, c.bytes);
        engine::CandleSeries s;
        EXPECT_NO_THROW(s = _read_single_csv(p, {}, {})) << c.name;
        EXPECT_EQ(s.size(), c.rows) << c.name;
        EXPECT_NO_THROW(_read_single_csv(p, ymd(2024, 1, 2), ymd(2024, 1, 2))) << c.name;
    }
    EXPECT_THROW(_read_single_csv(dir.path() / "missing.csv", {}, {}), std::system_error);
    EXPECT_THROW(_read_single_csv(dir.path(), {}, {}), std::system_error);
}

} // namespace
} // namespace orvex::pricedata
