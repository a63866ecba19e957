/*
 * Runs whole files through load_data and checks both the candles and the report that comes back
 * with them. One test compares each fixture with known values in its time zone; others check why
 * lines or files gave nothing and which day and month order was assumed. The last builds its own
 * file and demands that a read limited by a start date equals a full read filtered afterwards.
 * Fixtures are read-only inputs, while files made here live in a TempDir that must outlast the
 * loads.
 */
#include "test_support.h"

#include "pricedata/load_data.h"

#include <gtest/gtest.h>

#include <string_view>

namespace orvex::pricedata {
namespace {

using std::chrono::year_month_day;
using testing::fixture;
using testing::times;
using testing::ymd;
using Strings = std::vector<std::string>;

// What a layout's fixture holds, read in its zone: the candles, the first and last time, the
// first candle's prices and volume, the last close.
struct Truth {
    std::size_t candles;
    // Both times are in UTC, after the zone or the file's own offset has been applied, in the text
    // form of format_timestamp.
    const char* first;
    const char* last;
};

struct Prices {
    // The first five belong to the first candle in time order, which need not be the first line of
    // the file: one fixture runs newest first.
    double open, high, low, close, volume, last_close;
};

struct Layout {
    const char* file;
    // Takes a fixed offset in hours or a zone name. For the same broker file, +2 puts the last
    // candle at 08:01 UTC, but Europe/Athens puts it at 07:01, because Athens is three hours ahead
    // after the change.
    const char* zone;
    Truth truth;
    Prices prices;
};

TEST(PriceLayouts, EveryLayoutReadsItsCandles) {
    const Layout layouts[] = {
        // broker time on both sides of the change to summer time (31 March 2024); a fixed offset is
        // an hour out after it
        {"mt4_broker_time_across_dst.csv",
         "+2",
         {4, "2024-03-29 08:00:00", "2024-04-01 08:01:00"},
         {2180.10, 2181.00, 2179.50, 2180.50, 91, 2241.60}},
        {"mt4_broker_time_across_dst.csv",
         "Europe/Athens",
         {4, "2024-03-29 08:00:00", "2024-04-01 07:01:00"},
         {2180.10, 2181.00, 2179.50, 2180.50, 91, 2241.60}},
        {"mt5_bars_utf16le_bom.csv",
         "+2",
         {2, "2024-01-02 00:00:00", "2024-01-02 00:01:00"},
         {2060.00, 2060.02, 2059.37, 2059.61, 91, 2060.00}},
        // a blank bid carries the last one, the tick before any bid is left out; volume: ticks
        {"mt5_ticks_blank_fields.csv",
         "+2",
         {2, "2024-01-02 00:00:00", "2024-01-02 00:01:00"},
         {2060.00, 2060.50, 2059.90, 2059.90, 4, 2059.95}},
        {"histdata_ticks_glued_millis.csv",
         "-5",
         {2, "2024-01-02 00:00:00", "2024-01-02 00:01:00"},
         {2060.0, 2060.1, 2059.8, 2059.8, 3, 2060.2}},
        // the bid, named second; volume sums the bid volumes
        {"dukascopy_ticks_ask_before_bid.csv",
         "0",
         {2, "2024-01-02 00:00:00", "2024-01-02 00:01:00"},
         {2060.0, 2060.1, 2059.9, 2059.9, 0.0009 + 0.0020 + 0.0011, 2060.2}},
        // times with an offset of their own are not shifted by the zone as well
        {"dukascopy_local_time_gmt_offset.csv",
         "+2",
         {2, "2024-01-02 10:00:00", "2024-01-02 10:01:00"},
         {2062.525, 2063.1, 2062.2, 2062.9, 0.0411, 2063.2}},
        {"zone_suffixes_utc_z_and_numeric.csv",
         "+3",
         {4, "2024-01-02 10:00:00", "2024-01-02 10:03:00"},
         {2060.00, 2060.50, 2059.50, 2060.20, 0, 2060.90}},
        {"tradingview_iso_with_offset.csv",
         "+2",
         {2, "2024-01-02 00:00:00", "2024-01-02 00:01:00"},
         {2060.00, 2060.02, 2059.37, 2059.61, 91, 2060.00}},
        {"tradingview_unix_seconds_with_ma.csv",
         "+3",
         {3, "2024-01-02 00:00:00", "2024-01-02 00:02:00"},
         {2060.00, 2060.02, 2059.37, 2059.61, 91, 2060.30}},
        {"unix_millis_headerless.csv",
         "0",
         {5, "2024-01-02 00:00:00", "2024-01-02 00:04:00"},
         {2060.00, 2060.02, 2059.37, 2059.61, 91, 2059.90}},
        // Close, High, Low, Open in that order, named by the first of three header rows
        {"yfinance_three_header_rows.csv",
         "0",
         {2, "2024-01-02 10:00:00", "2024-01-02 10:01:00"},
         {2060.0, 2060.199951171875, 2059.300048828125, 2059.610107421875, 91, 2060.10009765625}},
        // newest first, sorted by the load; "Price" is the close; volumes with K and M
        {"investing_quoted_thousands_newest_first.csv",
         "0",
         {4, "2024-01-02 00:00:00", "2024-01-05 00:00:00"},
         {2078.40, 2083.70, 2058.60, 2069.10, 2010000, 2049.20}},
        {"ctrader_day_first_slash.csv",
         "0",
         {3, "2024-01-12 23:59:00", "2024-01-15 00:01:00"},
         {2050.10, 2050.40, 2049.90, 2050.20, 14, 2051.40}},
        {"day_first_decided_by_steps.csv",
         "0",
         {5, "2024-02-01 00:00:00", "2024-02-07 00:00:00"},
         {2040.10, 2060.40, 2035.90, 2055.20, 0, 2034.80}},
        {"slash_dates_one_day_undecided.csv",
         "0",
         {2, "2024-02-01 10:00:00", "2024-02-01 10:01:00"},
         {2060.00, 2060.50, 2059.50, 2060.20, 0, 2060.40}},
        {"german_header_thousands_dots_bom.csv",
         "+1",
         {2, "2024-01-02 09:00:00", "2024-01-02 09:01:00"},
         {2060.00, 2060.02, 2059.37, 2059.61, 91, 2060.00}},
        {"rows_end_in_a_separator_the_header_lacks.csv",
         "+1",
         {3, "2024-01-15 09:00:00", "2024-01-16 09:02:00"},
         {2060.00, 2060.50, 2059.50, 2060.20, 91, 2062.20}},
        {"french_header_heure_cp1252.csv",
         "+1",
         {2, "2024-01-15 09:00:00", "2024-01-15 09:01:00"},
         {2060.00, 2060.02, 2059.37, 2059.61, 91, 2060.00}},
    };
    for (const Layout& l : layouts) {
        const auto loaded = load_data(fixture(l.file), {}, {}, *base::TimeZone::parse(l.zone));
        // This refers into loaded, so loaded has to stay a named local for the whole iteration.
        const engine::CandleSeries& s = *loaded.data;
        // Has to stop the test on a mismatch, because front(), back() and the [0] reads below are
        // undefined on an empty series.
        ASSERT_EQ(s.size(), l.truth.candles) << l.file;
        EXPECT_EQ(times(s).front(), l.truth.first) << l.file;
        EXPECT_EQ(times(s).back(), l.truth.last) << l.file;
        const Prices& p = l.prices;
        // Prices must equal the literals exactly. Arrays let one expectation cover all four, so
        // swapped columns show up together.
        EXPECT_EQ((std::array{s.open()[0], s.high()[0], s.low()[0], s.close()[0]}),
                  (std::array{p.open, p.high, p.low, p.close}))
            << l.file;
        // A tick candle's volume can be a sum, such as 0.0009 + 0.0020 + 0.0011, so rounding in
        // the last bits is tolerated here.
        EXPECT_DOUBLE_EQ(s.volume()[0], p.volume) << l.file;
        EXPECT_EQ(s.close().back(), p.last_close) << l.file;
        ASSERT_EQ(loaded.reports.size(), 1u);
        // Additional header rows and ticks left out before the first bid must not be counted as
        // unreadable either.
        EXPECT_EQ(loaded.reports[0].unreadable, 0u) << l.file << loaded.reports[0].first_unreadable;
        // The expected flag comes from the file name, so a new tick fixture needs "ticks" in its
        // name and a bar fixture must not have it.
        const bool ticks = std::string_view(l.file).find("ticks") != std::string_view::npos;
        EXPECT_EQ(loaded.reports[0].from_ticks, ticks) << l.file;
    }
}

TEST(PriceLayouts, AFileSaysWhatReadingItCameTo) {
    // The folder is loaded as a whole at the end of the test, so a file added here also changes
    // the expected message and the number of reports there.
    testing::TempDir dir;
    dir.write("no_time_column.csv", "Open,High,Low,Close\n2060,2061,2059,2060.5\n");
    dir.write("no_time_readable.csv", "datetime,close\nnot a time,2650\nlater,2651\n");
    dir.write("quote_never_closed.csv",
              "datetime,close\n2024-01-02 10:00:00,2650\n\"2024-01-02,1\n");
    dir.write("empty.csv", "");
    struct Case {
        std::filesystem::path file;
        std::optional<year_month_day> from;
        std::size_t candles;
        std::size_t unreadable;
        std::string first_unreadable;
        // Empty whenever the file gave candles; otherwise the one reason it gave none. Rows
        // dropped for their price or date are not unreadable, so the silver file has a reason but
        // a count of 0.
        std::string no_candles;
    };
    const Case cases[] = {
        {fixture("cache_format.csv"), {}, 5, 0, "", ""},
        // a header the tables take for data is no unreadable line
        {fixture("single_keyword_is_no_header.csv"), {}, 5, 0, "", ""},
        {fixture("quoting_and_ragged_rows.csv"),
         {},
         3,
         2,
         "line 4: 2024-01-02 10:01:00,2650.5,2652,2650,2651,2,extra",
         ""},
        {fixture("minutes_then_seconds.csv"),
         {},
         2,
         1,
         "line 3: 2024.01.02 10:01:30,2650.5,2652,2650,2651.5",
         ""},
        {fixture("cache_format.csv"), ymd(2025, 1, 1), 0, 0, "",
         "all of them lie outside the period"},
        {fixture("silver_outside_gold_band.csv"),
         {},
         0,
         0,
         "",
         "no prices within the gold band (200 to 20000)"},
        {fixture("blank_first_80_lines.csv"), {}, 0, 0, "", "its first 80 lines are blank"},
        {dir.path() / "empty.csv", {}, 0, 0, "", "the file is empty"},
        {dir.path() / "no_time_column.csv",
         {},
         0,
         0,
         "",
         "no column of times found (first line: Open,High,Low,Close)"},
        {dir.path() / "no_time_readable.csv",
         {},
         0,
         2,
         "line 2: not a time,2650",
         "no line could be read (first: line 2: not a time,2650)"},
        {dir.path() / "quote_never_closed.csv",
         {},
         0,
         0,
         "",
         "could not be read: a quoted field is never closed (line 3)"},
    };
    for (const Case& c : cases) {
        const auto loaded = load_data(c.file, c.from, {}, base::TimeZone());
        ASSERT_EQ(loaded.reports.size(), 1u);
        const FileReport& r = loaded.reports[0];
        EXPECT_EQ(r.name, c.file.filename().string());
        EXPECT_EQ(r.candles, c.candles) << r.name;
        EXPECT_EQ(r.unreadable, c.unreadable) << r.name;
        EXPECT_EQ(r.first_unreadable, c.first_unreadable) << r.name;
        EXPECT_EQ(r.no_candles, c.no_candles) << r.name;
        // Works as a shortcut because the one case with a start date begins after all of its
        // file's candles.
        EXPECT_EQ(r.outside_period, c.from.has_value()) << r.name;
    }
    // A folder without candles fails as it always did, and its files say why.
    try {
        // None of the four files yields a candle, so the load must throw. A try block is used
        // because the message and the reports inside the exception are checked too.
        load_data(dir.path(), {}, {}, base::TimeZone());
        ADD_FAILURE() << "no failure";
    } catch (const PriceDataError& e) {
        EXPECT_EQ(
            std::string(e.what()),
            "No valid rows parsed from downloaded file(s): ['empty.csv', 'no_time_column.csv', "
            "'no_time_readable.csv', 'quote_never_closed.csv']. Check the CSV content/header.");
        // Guards the index below. Reports follow the order of the names in the message, so number
        // 3 is quote_never_closed.csv.
        ASSERT_EQ(e.reports().size(), 4u);
        EXPECT_EQ(e.reports()[3].no_candles,
                  "could not be read: a quoted field is never closed (line 3)");
    }
}

TEST(PriceLayouts, DatesThatFitEitherOrderSayWhichWasTaken) {
    // Returns the notes by value, since the load result they belong to is a temporary that ends
    // with the statement. If there were no report, at(0) would throw.
    const auto notes = [](const char* file) {
        return load_data(fixture(file), {}, {}, base::TimeZone()).reports.at(0).notes;
    };
    // The separator tips an undecided file: slashes are read month first, dots day first.
    EXPECT_EQ(notes("slash_dates_one_day_undecided.csv"),
              Strings{"day and month fit either order in every date: read month first (02/01/2024 "
                      "as 1 February 2024)"});
    EXPECT_EQ(notes("dukascopy_day_first_millis.csv"),
              Strings{"day and month fit either order in every date: read day first (02.01.2024 "
                      "as 2 January 2024)"});
    // This file reaches 15 January, and 15 cannot be a month, so the order is proven and no note
    // is due.
    EXPECT_EQ(notes("ctrader_day_first_slash.csv"), Strings{});
    EXPECT_EQ(notes("cache_format.csv"), Strings{});
}

// Minutes in the cache format from 29 March 2024 for five days of broker time, across the change
// to summer time.
std::string broker_minutes() {
    std::string out = "datetime,open,high,low,close,volume\n";
    const engine::Timestamp first{std::chrono::sys_days{ymd(2024, 3, 29)}};
    // Counts 7200 minutes without a gap, so the hour that clocks in Athens skip on 31 March is
    // written as well. The closes run from 2000 to 2999 and start again.
    for (int i = 0; i < 5 * 1440; ++i) {
        out += format_timestamp(first + std::chrono::minutes{i}) + ",2650,2651,2649," +
               std::to_string(2000 + i % 1000) + ",1\n";
    }
    return out;
}

TEST(PriceLayouts, AZoneStartEstimateEqualsReadingEverythingAndFiltering) {
    testing::TempDir dir;
    const auto p = dir.write("broker.csv", broker_minutes());
    // Athens changes its clocks within the file, New York lies behind UTC, and Kiritimati is 14
    // hours ahead, which moves the first candle back to 28 March 10:00 UTC.
    for (const char* zone : {"Europe/Athens", "America/New_York", "Pacific/Kiritimati"}) {
        const auto tz = *base::TimeZone::named(zone);
        const auto whole = times(*load_data(p, {}, {}, tz).data);
        // Day 28 precedes every candle in all three zones, so that read must lose nothing; the
        // later days cut into the file.
        for (unsigned day = 28; day <= 31; ++day) {
            const auto from = ymd(2024, 3, day);
            Strings want;
            for (const auto& t : whole) {
                // Comparing text is enough, because year, month, day and time stand in falling
                // order of size at fixed widths.
                if (t >= format_timestamp(std::chrono::sys_days{from})) {
                    want.push_back(t);
                }
            }
            // A start date lets the reader skip lines by estimate. Skipping too far would lose
            // candles at the front, which this comparison with the filtered full read would show.
            EXPECT_EQ(times(*load_data(p, from, {}, tz).data), want) << zone << " from " << day;
        }
    }
}

} // namespace
} // namespace orvex::pricedata
