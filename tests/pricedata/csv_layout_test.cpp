#include "test_support.h"

#include "pricedata/csv/csv_layout.h"

#include <gtest/gtest.h>

#include <system_error>

namespace orvex::pricedata {
namespace {

using testing::fixture;

const ColMap FALLBACK = {{Column::datetime, 0}, {Column::open, 1},  {Column::high, 2},
                         {Column::low, 3},      {Column::close, 4}, {Column::volume, 5}};

struct LayoutCase {
    const char* file;
    Encoding enc;
    char sep;
    bool has_header;
    ColMap col_map;
};

TEST(DetectCsvLayout, RecognisesThePlatformExports) {
    const LayoutCase cases[] = {
        {"cache_format.csv", Encoding::utf8, ',', true, FALLBACK},
        {"mt5_tab_date_time_headers.csv",
         Encoding::utf8,
         '\t',
         true,
         {{Column::date, 0},
          {Column::time, 1},
          {Column::open, 2},
          {Column::high, 3},
          {Column::low, 4},
          {Column::close, 5},
          {Column::volume, 6}}},
        {"headerless_split_compact.csv",
         Encoding::utf8,
         ',',
         false,
         {{Column::date, 0},
          {Column::time, 1},
          {Column::open, 2},
          {Column::high, 3},
          {Column::low, 4},
          {Column::close, 5},
          {Column::volume, 6}}},
        {"headerless_tick_bid_ask.csv",
         Encoding::utf8,
         ',',
         false,
         {{Column::datetime, 0}, {Column::bid, 1}, {Column::ask, 2}}},
        {"semicolon_decimal_comma_crlf.csv",
         Encoding::utf8,
         ';',
         true,
         {{Column::date, 0},
          {Column::time, 1},
          {Column::open, 2},
          {Column::high, 3},
          {Column::low, 4},
          {Column::close, 5},
          {Column::volume, 6}}},
        {"latin1_symbol_column.csv",
         Encoding::latin1,
         ',',
         true,
         {{Column::symbol, 0},
          {Column::date, 1},
          {Column::time, 2},
          {Column::open, 3},
          {Column::high, 4},
          {Column::low, 5},
          {Column::close, 6}}},
        // a single keyword makes no header: the map comes from the values, header line included
        {"single_keyword_is_no_header.csv",
         Encoding::utf8,
         ',',
         false,
         {{Column::date, 0}, {Column::close, 1}}},
        // a header that names no time column falls back to the fixed map
        {"header_without_time_role.csv", Encoding::utf8, ',', true, FALLBACK},
        {"dukascopy_day_first_millis.csv", Encoding::utf8, ',', true, FALLBACK},
    };
    for (const auto& c : cases) {
        const auto layout = detect_csv_layout(fixture(c.file));
        ASSERT_TRUE(layout) << c.file;
        EXPECT_EQ(layout->enc, c.enc) << c.file;
        EXPECT_EQ(layout->sep, c.sep) << c.file;
        EXPECT_EQ(layout->has_header, c.has_header) << c.file;
        EXPECT_EQ(layout->skip, c.has_header ? 1 : 0) << c.file;
        EXPECT_EQ(layout->col_map, c.col_map) << c.file;
    }
}

TEST(DetectCsvLayout, NoSampleAndUnopenableFiles) {
    testing::TempDir dir;
    EXPECT_FALSE(detect_csv_layout(dir.write("empty.csv", "")));
    EXPECT_FALSE(detect_csv_layout(dir.write("spaces.csv", " \r\n\t\r \n")));
    // the 81st line is past the sample, the blank lines before it count
    EXPECT_FALSE(detect_csv_layout(fixture("blank_first_80_lines.csv")));
    EXPECT_THROW(detect_csv_layout(dir.path() / "missing.csv"), std::system_error);
}

TEST(DetectCsvLayout, ByteOrderMarkAndLateBadBytes) {
    testing::TempDir dir;
    // the mark is not part of the first header field
    const auto bom = detect_csv_layout(dir.write("bom.csv", "\xEF\xBB\xBF"
                                                            "Date,Close\n2024-01-02,2650\n"));
    ASSERT_TRUE(bom);
    EXPECT_EQ(bom->enc, Encoding::utf8);
    EXPECT_TRUE(bom->has_header);
    EXPECT_EQ(bom->col_map, (ColMap{{Column::date, 0}, {Column::close, 1}}));
    // the probe looks at the first 8192 characters only
    const std::string filler = "datetime,close\n" + std::string(9000, ' ') + "\n";
    const auto late = detect_csv_layout(dir.write("late.csv", filler + "\xff\n"));
    ASSERT_TRUE(late);
    EXPECT_EQ(late->enc, Encoding::utf8);
    const auto early = detect_csv_layout(dir.write("early.csv", "datetime,close\n\xff\n"));
    ASSERT_TRUE(early);
    EXPECT_EQ(early->enc, Encoding::latin1);
}

TEST(SniffSep, UniformCountsThenLargestSmallestCount) {
    struct Case {
        std::vector<std::string> lines;
        char want;
    };
    const Case cases[] = {
        {{"a;b;c;d", "a;b;c,d", "1;2;3;4"}, ';'},
        {{"a;b;c;d,e", "a;b;c;d;e,f,g", "1;2;3,4"}, ';'},
        {{"a;b", "a,b", "a|b"}, ','},
        {{"a\tb\tc", "a\tb\tc"}, '\t'},
        {{"a|b|c", "a|b"}, '|'},
        {{"a,b,c", "a,b;c;d"}, ','},
        {{"abc"}, ','},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_sniff_sep(c.lines), c.want) << c.lines[0];
    }
}

TEST(HeaderRow, KeywordsAndRoleNames) {
    EXPECT_TRUE(_is_header_row({"<DATE>", "[Time]", " open "}));
    EXPECT_TRUE(_is_header_row({"askvol", "bidvol"})); // count for the test, map no role
    EXPECT_FALSE(_is_header_row({"Date", "Price"}));
    EXPECT_FALSE(_is_header_row({"TS", "BIDPRICE", "ASKPRICE"})); // map roles, count nothing
    EXPECT_EQ(_col_map_from_header({"TS", "BIDPRICE", "ASKPRICE", "askvol"}),
              (ColMap{{Column::datetime, 0}, {Column::bid, 1}, {Column::ask, 2}}));
    // the leftmost field wins, unknown and empty names map nothing
    EXPECT_EQ(_col_map_from_header({"<TICKVOL>", "", "Close", "C", "VOL", "spread"}),
              (ColMap{{Column::volume, 0}, {Column::close, 2}}));
}

TEST(ColMapFromData, ClassifiesColumnsByValue) {
    using Rows = std::vector<std::vector<std::string>>;
    EXPECT_TRUE(_col_map_from_data({}).empty());
    // three gold columns: open and low share the first
    EXPECT_EQ(_col_map_from_data(Rows{{"2024-01-02 10:00:00", "2650", "2651", "2649.5", "3"}}),
              (ColMap{{Column::datetime, 0},
                      {Column::open, 1},
                      {Column::low, 1},
                      {Column::high, 2},
                      {Column::close, 3},
                      {Column::volume, 4}}));
    // a second date column becomes the time; the larger small-number column is the volume
    EXPECT_EQ(_col_map_from_data(Rows{{"2024.01.02", "2024.01.03", "2650", "1", "7", "-5", "XAU"}}),
              (ColMap{{Column::date, 0},
                      {Column::time, 1},
                      {Column::close, 2},
                      {Column::volume, 4},
                      {Column::symbol, 6}}));
    // the first column is never a time; five gold columns give the fifth to volume
    EXPECT_EQ(_col_map_from_data(Rows{{"09:30", "2650", "2651", "2649", "2650", "2650", "1"}}),
              (ColMap{{Column::symbol, 0},
                      {Column::open, 1},
                      {Column::high, 2},
                      {Column::low, 3},
                      {Column::close, 4},
                      {Column::volume, 5}}));
    // min(5, n) of the first 15 values decide: 5 dates among 20 texts make a date column
    Rows rows;
    for (int i = 0; i < 20; ++i) {
        rows.push_back({i < 5 ? "20240102" : "n/a", i % 3 == 0 ? "x" : "2650"});
    }
    EXPECT_EQ(_col_map_from_data(rows), (ColMap{{Column::date, 0}, {Column::close, 1}}));
}

} // namespace
} // namespace orvex::pricedata
