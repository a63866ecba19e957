#include "test_support.h"

#include "pricedata/load_data.h"

#include <gtest/gtest.h>

namespace orvex::pricedata {
namespace {

using std::chrono::year_month_day;
using testing::fixture;
using testing::times;
using testing::ymd;
using Strings = std::vector<std::string>;

// What a layout's fixture holds, read in its zone.
struct Layout {
    const char* file;
    const char* zone;
    std::size_t candles;
    const char* first;
    const char* last;
    std::array<double, 4> first_ohlc;
    double last_close;
};

TEST(PriceLayouts, EveryLayoutReadsItsCandles) {
    const Layout layouts[] = {
        // broker time on both sides of the change to summer time (31 March 2024)
        {"mt4_broker_time_across_dst.csv",
         "Europe/Athens",
         4,
         "2024-03-29 08:00:00",
         "2024-04-01 07:01:00",
         {2180.10, 2181.00, 2179.50, 2180.50},
         2241.60},
        {"mt5_bars_utf16le_bom.csv",
         "+2",
         2,
         "2024-01-02 00:00:00",
         "2024-01-02 00:01:00",
         {2060.00, 2060.02, 2059.37, 2059.61},
         2060.00},
        // a blank bid carries the last one; the tick before any bid is left out
        {"mt5_ticks_blank_fields.csv",
         "+2",
         2,
         "2024-01-02 00:00:00",
         "2024-01-02 00:01:00",
         {2060.00, 2060.50, 2059.90, 2059.90},
         2059.95},
        {"histdata_ticks_glued_millis.csv",
         "-5",
         2,
         "2024-01-02 00:00:00",
         "2024-01-02 00:01:00",
         {2060.0, 2060.1, 2059.8, 2059.8},
         2060.2},
        {"dukascopy_ticks_ask_before_bid.csv",
         "0",
         2,
         "2024-01-02 00:00:00",
         "2024-01-02 00:01:00",
         {2060.0, 2060.1, 2059.9, 2059.9},
         2060.2},
        // times with an offset of their own are not shifted by the zone as well
        {"dukascopy_local_time_gmt_offset.csv",
         "+2",
         2,
         "2024-01-02 10:00:00",
         "2024-01-02 10:01:00",
         {2062.525, 2063.1, 2062.2, 2062.9},
         2063.2},
        {"zone_suffixes_utc_z_and_numeric.csv",
         "+3",
         4,
         "2024-01-02 10:00:00",
         "2024-01-02 10:03:00",
         {2060.00, 2060.50, 2059.50, 2060.20},
         2060.90},
        {"tradingview_iso_with_offset.csv",
         "+2",
         2,
         "2024-01-02 00:00:00",
         "2024-01-02 00:01:00",
         {2060.00, 2060.02, 2059.37, 2059.61},
         2060.00},
        {"tradingview_unix_seconds_with_ma.csv",
         "+3",
         3,
         "2024-01-02 00:00:00",
         "2024-01-02 00:02:00",
         {2060.00, 2060.02, 2059.37, 2059.61},
         2060.30},
        {"unix_millis_headerless.csv",
         "0",
         5,
         "2024-01-02 00:00:00",
         "2024-01-02 00:04:00",
         {2060.00, 2060.02, 2059.37, 2059.61},
         2059.90},
        // Close, High, Low, Open in that order, named by the first of three header rows
        {"yfinance_three_header_rows.csv",
         "0",
         2,
         "2024-01-02 10:00:00",
         "2024-01-02 10:01:00",
         {2060.0, 2060.199951171875, 2059.300048828125, 2059.610107421875},
         2060.10009765625},
        // newest first, sorted by the load; "Price" is the close
        {"investing_quoted_thousands_newest_first.csv",
         "0",
         4,
         "2024-01-02 00:00:00",
         "2024-01-05 00:00:00",
         {2078.40, 2083.70, 2058.60, 2069.10},
         2049.20},
        {"ctrader_day_first_slash.csv",
         "0",
         3,
         "2024-01-12 23:59:00",
         "2024-01-15 00:01:00",
         {2050.10, 2050.40, 2049.90, 2050.20},
         2051.40},
        {"day_first_decided_by_steps.csv",
         "0",
         5,
         "2024-02-01 00:00:00",
         "2024-02-07 00:00:00",
         {2040.10, 2060.40, 2035.90, 2055.20},
         2034.80},
        {"slash_dates_one_day_undecided.csv",
         "0",
         2,
         "2024-02-01 10:00:00",
         "2024-02-01 10:01:00",
         {2060.00, 2060.50, 2059.50, 2060.20},
         2060.40},
        {"german_header_thousands_dots_bom.csv",
         "+1",
         2,
         "2024-01-02 09:00:00",
         "2024-01-02 09:01:00",
         {2060.00, 2060.02, 2059.37, 2059.61},
         2060.00},
        {"french_header_heure_cp1252.csv",
         "+1",
         2,
         "2024-01-15 09:00:00",
         "2024-01-15 09:01:00",
         {2060.00, 2060.02, 2059.37, 2059.61},
         2060.00},
    };
    for (const Layout& l : layouts) {
        const auto loaded = load_data(fixture(l.file), {}, {}, *base::TimeZone::parse(l.zone));
        const engine::CandleSeries& s = *loaded.data;
        ASSERT_EQ(s.size(), l.candles) << l.file;
        EXPECT_EQ(times(s).front(), l.first) << l.file;
        EXPECT_EQ(times(s).back(), l.last) << l.file;
        EXPECT_EQ((std::array{s.open()[0], s.high()[0], s.low()[0], s.close()[0]}), l.first_ohlc)
            << l.file;
        EXPECT_EQ(s.close().back(), l.last_close) << l.file;
        ASSERT_EQ(loaded.reports.size(), 1u);
        EXPECT_EQ(loaded.reports[0].unreadable, 0u) << l.file << loaded.reports[0].first_unreadable;
    }
}

} // namespace
} // namespace orvex::pricedata
