#include "feed/fake_chart_service.h"

#include "base/file_lock.h"
#include "pricedata/download/auto_fetch.h"
#include "pricedata/load_data.h"
#include "settings/program_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <set>
#include <stop_token>
#include <thread>

namespace orvex::pricedata {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using engine::Timestamp;
using orvex::testing::FakeChartService;

Timestamp utc(int y, unsigned mo, unsigned d, int h = 0, int mi = 0) {
    return Timestamp(sys_days(year{y} / mo / d)) + hours(h) + minutes(mi);
}
year_month_day ymd(int y, unsigned mo, unsigned d) { return year{y} / mo / d; }
std::int64_t ms_of(Timestamp t) {
    return duration_cast<milliseconds>(t.time_since_epoch()).count();
}

// A folder of its own for one test, removed with everything in it when the object goes out of
// scope, even if an ASSERT ends the test early.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        // Two random numbers in the name keep runs that go on at the same time out of each other's
        // folder.
        path_ = std::filesystem::temp_directory_path() /
                ("orvex_download_test_" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string read_text(const std::filesystem::path& file) {
    // Binary mode stops the platform from translating line ends, so comparisons with the expected
    // text are byte for byte.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

DownloadOptions local(const FakeChartService& service) {
    DownloadOptions options;
    options.service_url = service.url();
    // Chunks that fail are tried again after this wait; a millisecond keeps the tests with refused
    // or broken answers short.
    options.retry_wait = 1ms;
    return options;
}

// One candle every `step` from first to last inclusive; prices follow the index.
std::vector<FakeChartService::Row> candles(Timestamp first, Timestamp last, minutes step) {
    std::vector<FakeChartService::Row> rows;
    int i = 0;
    for (auto t = first; t <= last; t += step, ++i) {
        // The price repeats after 1000 candles but the volume keeps growing, so rows with equal
        // prices still differ: index 1 and index 1001 both open at 2000.25, with volumes 0.002 and
        // 1.002. A row put in the wrong place therefore shows up in a comparison.
        const double c = 2000.0 + (i % 1000) * 0.25;
        rows.push_back({ms_of(t), {c, c + 1.5, c - 1.25, c + 0.5, 0.001 * (i + 1)}});
    }
    return rows;
}

TEST(DownloadPeriod, ChunksOfThirtyDaysShareTheirBoundaries) {
    const Timestamp now = utc(2026, 12, 15, 8, 30);
    struct Case {
        const char* name;
        std::optional<year_month_day> from, to;
        std::vector<DownloadChunk> expected;
    };
    // An end date includes its whole day, so the period runs to the microsecond before the next
    // midnight.
    const auto last_us = [](year_month_day d) {
        return Timestamp(sys_days(d) + days(1) - microseconds(1));
    };
    // Neighbouring chunks share their boundary instant. 1 to 31 January is one microsecond short
    // of 31 days: the first chunk takes 30 days up to 31 January 00:00, and the second starts at
    // that same instant and takes the rest. Without an end date the period stops at now, not at
    // the end of today. A start after the end, or after now, gives no chunks and no error.
    const Case cases[] = {
        {"one day",
         ymd(2024, 1, 5),
         ymd(2024, 1, 5),
         {{utc(2024, 1, 5), last_us(ymd(2024, 1, 5))}}},
        {"31 days",
         ymd(2024, 1, 1),
         ymd(2024, 1, 31),
         {{utc(2024, 1, 1), utc(2024, 1, 31)}, {utc(2024, 1, 31), last_us(ymd(2024, 1, 31))}}},
        {"neither date", std::nullopt, std::nullopt, {{now - days(30), now}}},
        // Without a start date the period ends at date_to and starts 30 days before it.
        {"end date only",
         std::nullopt,
         ymd(2024, 3, 10),
         {{last_us(ymd(2024, 3, 10)) - days(30), last_us(ymd(2024, 3, 10))}}},
        {"start date only", ymd(2026, 12, 1), std::nullopt, {{utc(2026, 12, 1), now}}},
        {"start after end", ymd(2024, 2, 1), ymd(2024, 1, 31), {}},
        {"start in the future", ymd(2026, 12, 16), std::nullopt, {}},
    };
    for (const auto& c : cases) {
        const auto chunks = download_chunks(download_period(c.from, c.to, now));
        // ASSERT rather than EXPECT: the loop below indexes both lists, so it must not run when
        // their sizes differ.
        ASSERT_EQ(chunks.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].start, c.expected[i].start) << c.name << " chunk " << i;
            EXPECT_EQ(chunks[i].end, c.expected[i].end) << c.name << " chunk " << i;
        }
    }
    const auto year_and_more =
        download_chunks(download_period(ymd(2023, 1, 1), ymd(2024, 2, 4), now));
    // 365 days of 2023 and 35 of 2024 make 400, which is 13 full chunks and a 14th of ten days
    // that starts on day 390, 26 January 2024.
    EXPECT_EQ(year_and_more.size(), 14u); // 400 days
    EXPECT_EQ(year_and_more.back().start, utc(2023, 1, 1) + days(390));
}

TEST(DownloadPeriod, MissingChunksAreTheUncoveredStretchesAndToday) {
    // The half minute puts now past the file's last candle of 11:59, in the middle of an
    // unfinished day.
    const Timestamp now = utc(2024, 3, 6, 12, 0) + seconds(30);
    // Minute candles of the file from Monday 4 March to the minute before now.
    const std::vector<Timestamp> file = {utc(2024, 3, 4), utc(2024, 3, 6, 11, 59)};
    struct Case {
        const char* name;
        DownloadChunk period;
        std::vector<DownloadChunk> expected;
    };
    // Today is asked for again from midnight although the file reaches 11:59, while a past stretch
    // inside the file gives no chunk. When the file has no candle in the period, the whole period
    // is split as usual: 60 days from 1 January give two chunks that meet on 31 January.
    const Case cases[] = {
        {"today only", {utc(2024, 3, 4), now}, {{utc(2024, 3, 6), now}}},
        {"the days before and today",
         {utc(2024, 3, 1), now},
         {{utc(2024, 3, 1), utc(2024, 3, 4)}, {utc(2024, 3, 6), now}}},
        {"a past period the file covers", {utc(2024, 3, 4), utc(2024, 3, 5)}, {}},
        {"no candle of the file in the period",
         {utc(2024, 1, 1), utc(2024, 3, 1)},
         {{utc(2024, 1, 1), utc(2024, 1, 31)}, {utc(2024, 1, 31), utc(2024, 3, 1)}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(missing_chunks(file, c.period, now), c.expected) << c.name;
    }
}

TEST(AutoFetch, WritesMergedCandlesOnceEachInShortestForm) {
    FakeChartService service;
    // A candle exactly at the boundary of the two chunks (2024-01-31 00:00) and one whose
    // volume needs an exponent.
    service.set_rows({
        {ms_of(utc(2024, 1, 1)), {2062.5, 2063.0, 2062.25, 2062.75, 0.25}},
        {ms_of(utc(2024, 1, 30, 23, 59)), {2031.1, 2031.2, 2031.0, 2031.15, 1.5}},
        {ms_of(utc(2024, 1, 31)), {2034.12, 2035, 2033.5, 2034.99, 1.25e-05}},
        {ms_of(utc(2024, 1, 31, 23, 59)), {2039.9, 2040, 2039.8, 2039.95, 3}},
        {ms_of(utc(2024, 2, 1)), {1, 1, 1, 1, 1}},
    });
    TempDir dir;
    std::vector<std::pair<std::size_t, std::size_t>> progress;
    std::size_t candles_received = 0;
    DownloadOptions options = local(service);
    options.progress = [&](std::size_t done, std::size_t total, std::size_t candles) {
        progress.emplace_back(done, total);
        candles_received = candles;
    };
    // Neither folder exists yet, so the download has to create the whole path.
    const auto folder = dir.path() / "cache" / "nested";
    EXPECT_EQ(_auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 31), folder, options).folder, folder);
    EXPECT_EQ(read_text(folder / "xauusd_m1.csv"),
              "datetime,open,high,low,close,volume\n"
              "2024-01-01 00:00:00,2062.5,2063,2062.25,2062.75,0.25\n"
              "2024-01-30 23:59:00,2031.1,2031.2,2031,2031.15,1.5\n"
              "2024-01-31 00:00:00,2034.12,2035,2033.5,2034.99,1.25e-05\n"
              "2024-01-31 23:59:00,2039.9,2040,2039.8,2039.95,3\n");
    // The done count rises by one with each finished chunk, whichever of the two finishes first.
    EXPECT_EQ(progress, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 2}, {2, 2}}));
    // The first chunk brings three candles and the second two, with 31 January 00:00 in both. The
    // count given to the callback is taken before duplicates are dropped; the file above has four
    // rows.
    EXPECT_EQ(candles_received, 5u) << "the boundary candle arrives with both chunks";
    // Only the cache file is left in the folder: no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              1);
}

// The cache file as the price-file loader reads it back, in the stand-in service's row form.
std::vector<FakeChartService::Row> read_back(const std::filesystem::path& file) {
    // No date limits, so that rows outside the requested period would show up too.
    const auto loaded = load_data(file, std::nullopt, std::nullopt);
    const auto& c = loaded.data->columns();
    std::vector<FakeChartService::Row> rows;
    for (std::size_t i = 0; i < loaded.data->size(); ++i) {
        // The value order of open, high, low, close, volume has to match the rows made by
        // candles(), since tests compare the two arrays as a whole.
        rows.push_back(
            {ms_of(c.time[i]), {c.open[i], c.high[i], c.low[i], c.close[i], c.volume[i]}});
    }
    return rows;
}

TEST(AutoFetch, FourHundredDaysOnTwelveThreadsReadBackByTheLoader) {
    FakeChartService service;
    // One candle an hour over 400 days makes 9600 rows, enough to fill all 14 chunks.
    const auto rows = candles(utc(2023, 1, 1), utc(2024, 2, 4, 23), 60min);
    service.set_rows(rows);
    service.hold_until_in_flight(12);
    TempDir dir;
    _auto_fetch_csv(ymd(2023, 1, 1), ymd(2024, 2, 4), dir.path(), local(service));

    // With 14 chunks there is more work than twelve threads can take at once, so a peak of exactly
    // 12 shows both that twelve requests run side by side and that no thirteenth joins them.
    EXPECT_EQ(service.max_in_flight(), 12);
    // A set, because a chunk may need several requests and they arrive in no fixed order. The test
    // only asks that each of the 14 chunk starts, 30 days apart, is among them.
    std::set<std::int64_t> chunk_starts;
    for (const auto& r : service.requests()) {
        chunk_starts.insert(r.last_update);
    }
    for (int i = 0; i < 14; ++i) {
        EXPECT_TRUE(chunk_starts.count(ms_of(utc(2023, 1, 1) + days(30 * i)))) << i;
    }
    const auto back = read_back(dir.path() / "xauusd_m1.csv");
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(back[i].time_ms, rows[i].time_ms) << i;
        ASSERT_EQ(back[i].values, rows[i].values) << i; // exact: shortest form reads back
    }
}

TEST(AutoFetch, FailingChunkIsLeftOutAndTheOthersKept) {
    FakeChartService service;
    // Steps of six hours from midnight make 30 March 18:00 the last candle, as 24:00 would lie
    // past the limit of 23:00.
    service.set_rows(candles(utc(2024, 1, 1), utc(2024, 3, 30, 23), 6h));
    // The second of three chunks (2024-01-31 to 2024-03-01) never succeeds.
    service.set_override([](const FakeChartService::SeenRequest& r) -> std::optional<std::string> {
        // Half-open on purpose: a request from 1 March 00:00 belongs to the third chunk and must
        // get its normal answer.
        if (r.last_update >= ms_of(utc(2024, 1, 31)) && r.last_update < ms_of(utc(2024, 3, 1))) {
            return "<html>500 Internal Server Error</html>";
        }
        return std::nullopt;
    });
    TempDir dir;
    _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 3, 30), dir.path(), local(service));
    const auto back = read_back(dir.path() / "xauusd_m1.csv");
    ASSERT_FALSE(back.empty());
    // Strictly rising times prove both the order and that no candle was written twice.
    for (std::size_t i = 1; i < back.size(); ++i) {
        EXPECT_LT(back[i - 1].time_ms, back[i].time_ms);
    }
    EXPECT_EQ(back.front().time_ms, ms_of(utc(2024, 1, 1)));
    EXPECT_EQ(back.back().time_ms, ms_of(utc(2024, 3, 30, 18)));
    for (const auto& row : back) {
        const bool in_failed_chunk =
            row.time_ms >= ms_of(utc(2024, 1, 31)) && row.time_ms <= ms_of(utc(2024, 3, 1));
        // The first chunk delivers its end boundary; the third its start boundary.
        EXPECT_TRUE(!in_failed_chunk || row.time_ms == ms_of(utc(2024, 1, 31)) ||
                    row.time_ms == ms_of(utc(2024, 3, 1)))
            << row.time_ms;
    }
}

TEST(AutoFetch, FailedChunkIsNamedAndTheEarlierFileFillsItsStretch) {
    FakeChartService service;
    const auto earlier = candles(utc(2024, 1, 1), utc(2024, 3, 30, 23), 6h);
    service.set_rows(earlier);
    TempDir dir;
    DownloadOptions options = local(service);
    // Without this the second download would find the past period covered by the file and send no
    // request at all.
    options.full = true;
    EXPECT_TRUE(
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 3, 30), dir.path(), options).failed.empty());

    // The service's prices change, and the second of three chunks fails.
    auto later = earlier;
    // Only the four prices move by 100; the volume stays. Any row then tells by its prices which
    // of the two downloads it came from.
    for (auto& row : later) {
        for (std::size_t v = 0; v < 4; ++v) {
            row.values[v] += 100;
        }
    }
    service.set_rows(later);
    service.set_override([](const FakeChartService::SeenRequest& r) -> std::optional<std::string> {
        if (r.last_update >= ms_of(utc(2024, 1, 31)) && r.last_update < ms_of(utc(2024, 3, 1))) {
            return "<html>500 Internal Server Error</html>";
        }
        return std::nullopt;
    });
    const DownloadResult result =
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 3, 30), dir.path(), options);
    EXPECT_EQ(result.chunks, 3u);
    ASSERT_EQ(result.failed.size(), 1u);
    EXPECT_EQ(result.failed[0].chunk, (DownloadChunk{utc(2024, 1, 31), utc(2024, 3, 1)}));
    EXPECT_FALSE(result.failed[0].reason.empty());
    // The service did answer, only with something that is not candle data, so the chunk counts as
    // failed but not as unreachable.
    EXPECT_FALSE(result.failed[0].unreachable);
    // Two of the three chunks brought new candles, so the result does not rest on the earlier file
    // alone.
    EXPECT_FALSE(result.cached_only);

    // Every candle is there: the failed stretch's inside from the earlier file, the rest new.
    const auto back = read_back(dir.path() / "xauusd_m1.csv");
    // The same count as before makes index i mean the same time in back, earlier and later, which
    // the comparison below relies on.
    ASSERT_EQ(back.size(), earlier.size());
    for (std::size_t i = 0; i < back.size(); ++i) {
        // Both ends are left out: the candles of 31 January 00:00 and 1 March 00:00 also come with
        // the neighbouring chunks, so they carry the new prices.
        const bool inside_failed =
            back[i].time_ms > ms_of(utc(2024, 1, 31)) && back[i].time_ms < ms_of(utc(2024, 3, 1));
        EXPECT_EQ(back[i].values, (inside_failed ? earlier : later)[i].values) << i;
    }
}

TEST(AutoFetch, SecondDownloadRequestsOnlyWhatTheFileLacks) {
    FakeChartService service;
    const auto rows = candles(utc(2024, 1, 1), utc(2024, 3, 30, 23), 60min);
    service.set_rows(rows);
    TempDir dir;
    const auto file = dir.path() / "xauusd_m1.csv";
    _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 31), dir.path(), local(service));
    // Requests add up over the life of the service, so this count marks where those of the next
    // download begin.
    const std::size_t first_requests = service.requests().size();

    // January is in the file: the rest of the period comes in two chunks from its last candle.
    const auto wider =
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 3, 30), dir.path(), local(service));
    EXPECT_EQ(wider.chunks, 2u);
    const auto requests = service.requests();
    ASSERT_GT(requests.size(), first_requests);
    for (std::size_t i = first_requests; i < requests.size(); ++i) {
        // The file's last candle is at 31 January 23:00, so nothing earlier than the minute after
        // it may be asked for.
        EXPECT_GE(requests[i].last_update, ms_of(utc(2024, 1, 31, 23, 1))) << i;
    }
    const auto back = read_back(file);
    ASSERT_EQ(back.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(back[i].time_ms, rows[i].time_ms) << i;
        ASSERT_EQ(back[i].values, rows[i].values) << i;
    }

    // A past period the file covers: no request, and the file is not written again.
    const auto written = std::filesystem::last_write_time(file);
    const std::size_t before = service.requests().size();
    const auto again =
        _auto_fetch_csv(ymd(2024, 2, 1), ymd(2024, 3, 30), dir.path(), local(service));
    // The last candle is at 30 March 23:00, an hour before the end of the period, and the period
    // still counts as covered.
    EXPECT_EQ(again.chunks, 0u);
    EXPECT_EQ(service.requests().size(), before);
    EXPECT_EQ(std::filesystem::last_write_time(file), written);

    // A full download asks for the whole period again and keeps the file's other candles.
    DownloadOptions full = local(service);
    full.full = true;
    // February and 30 days of March are 59 days, hence two chunks.
    EXPECT_EQ(_auto_fetch_csv(ymd(2024, 2, 1), ymd(2024, 3, 30), dir.path(), full).chunks, 2u);
    std::set<std::int64_t> starts;
    for (std::size_t i = before; i < service.requests().size(); ++i) {
        starts.insert(service.requests()[i].last_update);
    }
    EXPECT_TRUE(starts.count(ms_of(utc(2024, 2, 1))));
    EXPECT_EQ(read_back(file).size(), rows.size()); // January stays
}

TEST(AutoFetch, EveryChunkUnreachableGoesOnWithACoveringFile) {
    FakeChartService service;
    service.set_rows(candles(utc(2024, 1, 1), utc(2024, 1, 2, 23, 59), 1min));
    TempDir dir;
    const auto file = dir.path() / "xauusd_m1.csv";
    _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 2), dir.path(), local(service));
    const std::string before = read_text(file);

    DownloadOptions refused;
    {
        // The service is destroyed at the end of this block and only its URL is kept, so nothing
        // answers there any more and connections are refused.
        FakeChartService gone;
        refused.service_url = gone.url();
    }
    refused.retry_wait = 1ms;
    // The file already covers these two days, so only a full download tries to reach the service
    // here.
    refused.full = true;
    const DownloadResult cached =
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 2), dir.path(), refused);
    // No chunk arrives, yet the call returns instead of throwing, because the file covers the
    // whole period. The failed chunk is still reported.
    EXPECT_TRUE(cached.cached_only);
    ASSERT_EQ(cached.failed.size(), 1u);
    EXPECT_TRUE(cached.failed[0].unreachable);
    EXPECT_NE(cached.failed[0].reason.find("127.0.0.1"), std::string::npos)
        << cached.failed[0].reason;
    EXPECT_EQ(read_text(file), before);

    // The file does not cover a longer period: the download fails and names its cause.
    try {
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 5), dir.path(), refused);
        // Reached only if the call returns. ADD_FAILURE records the failure without throwing, so
        // the checks after the try block still run.
        ADD_FAILURE() << "no error";
    } catch (const DownloadError& e) {
        EXPECT_STREQ(e.what(), "No data downloaded from Dukascopy for this period.");
        // The general message stays the same for every cause; the particular one travels in a
        // field of its own and equals the reason given for the failed chunk above.
        EXPECT_EQ(e.cause, cached.failed[0].reason);
    }
    EXPECT_EQ(read_text(file), before);
}

TEST(AutoFetch, NothingDownloadedFailsAndKeepsTheOldFile) {
    FakeChartService empty_service;
    DownloadOptions refused;
    {
        FakeChartService gone;
        refused.service_url = gone.url();
    }
    refused.retry_wait = 1ms;
    struct Case {
        const char* name;
        std::optional<year_month_day> from, to;
        DownloadOptions options;
        std::size_t failed_chunks; // named with the failure, for their lines
    };
    // An answer without candles is not a failed chunk, and a start after the end makes no chunks,
    // so both expect 0. The refused period has 46 days, which makes two chunks, and both fail.
    const Case cases[] = {
        {"no candles in the period", ymd(2024, 1, 1), ymd(2024, 1, 2), local(empty_service), 0},
        {"connection refused", ymd(2024, 1, 1), ymd(2024, 2, 15), refused, 2},
        {"start after end", ymd(2024, 1, 3), ymd(2024, 1, 2), local(empty_service), 0},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const auto file = dir.path() / "xauusd_m1.csv";
        // The row "old" is no candle, so the file cannot cover anything. The expected error is
        // still the download's own, not one about reading this file.
        std::ofstream(file) << "datetime,open,high,low,close,volume\nold\n";
        try {
            _auto_fetch_csv(c.from, c.to, dir.path(), c.options);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const DownloadError& e) {
            EXPECT_STREQ(e.what(), "No data downloaded from Dukascopy for this period.") << c.name;
            EXPECT_EQ(e.failed.size(), c.failed_chunks) << c.name;
        }
        EXPECT_EQ(read_text(file), "datetime,open,high,low,close,volume\nold\n") << c.name;
    }
}

// Another run holds the cache file's lock and writes January while this one downloads March:
// this one waits, says so, and merges March into the file the other left.
TEST(AutoFetch, ADownloadWaitsForAnotherWriterAndMergesIntoItsFile) {
    FakeChartService service;
    auto rows = candles(utc(2024, 1, 1), utc(2024, 1, 31, 23), 60min);
    const auto march = candles(utc(2024, 3, 1), utc(2024, 3, 31, 23), 60min);
    rows.insert(rows.end(), march.begin(), march.end());
    service.set_rows(rows);
    TempDir other, dir;
    const auto file = dir.path() / "xauusd_m1.csv";
    _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 31), other.path(), local(service));

    DownloadOptions options = local(service);
    // Atomic because the callback counts on the download's thread while the test thread polls it.
    // The text is a plain string, so it is read only after the join.
    std::atomic<int> waits{0};
    std::string line;
    options.on_wait = [&](const std::string& text) {
        line = text;
        ++waits;
    };
    // Taken before the other thread starts, so that the download is sure to find the cache file
    // locked.
    std::optional<base::FileLock> other_run(std::in_place, file);
    std::jthread march_run(
        [&] { _auto_fetch_csv(ymd(2024, 3, 1), ymd(2024, 3, 31), dir.path(), options); });
    // Gives the download up to five seconds (200 times 25 ms) to report that it is waiting.
    for (int i = 0; i < 200 && waits == 0; ++i) {
        std::this_thread::sleep_for(25ms);
    }
    ASSERT_EQ(waits, 1);
    // January has to be in place before the lock is released. The download merges into what it
    // finds once it holds the lock, so copying later could lose one of the two months.
    std::filesystem::copy_file(other.path() / "xauusd_m1.csv", file);
    other_run.reset();
    march_run.join();
    EXPECT_EQ(line, "Waiting for another ORVEX run to finish writing the price cache \u2026");
    const auto back = read_back(file);
    // January and March together: the waiting run must neither overwrite the other's candles nor
    // drop its own.
    ASSERT_EQ(back.size(), rows.size());
    EXPECT_EQ(back.front().time_ms, rows.front().time_ms);
    EXPECT_EQ(back.back().time_ms, rows.back().time_ms);
    EXPECT_TRUE(std::filesystem::exists(file));
    // Once both runs are done, the lock's own file is gone as well.
    EXPECT_FALSE(std::filesystem::exists(base::FileLock::lock_path(file)));
}

TEST(AutoFetch, EndDateWithoutStartDateDownloadsTheThirtyDaysBeforeIt) {
    FakeChartService service;
    service.set_rows(candles(utc(2024, 1, 1), utc(2024, 4, 1), 1440min));
    TempDir dir;
    _auto_fetch_csv(std::nullopt, ymd(2024, 3, 10), dir.path(), local(service));
    const auto back = read_back(dir.path() / "xauusd_m1.csv");
    // The period starts 30 days before the last microsecond of 10 March, which is the last
    // microsecond of 9 February. The first midnight inside it is therefore 10 February, and 20
    // days of February and 10 of March make 30 daily candles.
    ASSERT_EQ(back.size(), 30u);
    EXPECT_EQ(back.front().time_ms, ms_of(utc(2024, 2, 10)));
    EXPECT_EQ(back.back().time_ms, ms_of(utc(2024, 3, 10)));
}

TEST(AutoFetch, DefaultFolderIsTheCacheFolderOfTheProgramFolder) {
    FakeChartService service;
    service.set_rows(candles(utc(2024, 1, 1), utc(2024, 1, 1, 2), 60min));
    TempDir dir;
    const auto folder = _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 1),
                                        settings::Paths::in(dir.path()).price_cache, local(service))
                            .folder;
    EXPECT_EQ(folder, dir.path() / "price_data_cache");
    EXPECT_TRUE(std::filesystem::is_regular_file(folder / "xauusd_m1.csv"));
}

// A stop ends the download soon, whether its requests wait for an answer or for their retry,
// and the earlier cache file stays.
TEST(AutoFetch, StopEndsTheDownloadSoon) {
    struct Case {
        const char* name;
        std::function<void(FakeChartService&)> arrange;
        milliseconds retry_wait;
    };
    // The two places where a download can be stuck. The 1000 failures outlast the test, and the
    // minute of retry wait is far above the five seconds allowed below, so only a stop that
    // interrupts the wait can pass.
    const Case cases[] = {
        {"answer held", [](FakeChartService& s) { s.set_hang(true); }, 1ms},
        {"retry wait", [](FakeChartService& s) { s.fail_next(1000, "busy"); }, 60000ms},
    };
    for (const Case& c : cases) {
        FakeChartService service;
        service.set_rows(candles(utc(2024, 1, 1), utc(2024, 3, 1), 60min));
        c.arrange(service);
        TempDir dir;
        std::ofstream(dir.path() / "xauusd_m1.csv") << "old\n";
        std::stop_source stop;
        DownloadOptions options = local(service);
        options.retry_wait = c.retry_wait;
        options.stop = stop.get_token();
        std::jthread stopper([&] {
            // The loop ends only when three requests have arrived, so the period must have at
            // least three chunks: 1 January to 1 March is 61 days, which gives exactly three.
            while (service.requests().size() < 3) {
                std::this_thread::sleep_for(5ms);
            }
            // Time for the requests to settle into their wait, so that the stop meets a waiting
            // download and not one just starting.
            std::this_thread::sleep_for(200ms);
            stop.request_stop();
        });
        const auto started = steady_clock::now();
        try {
            _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 3, 1), dir.path(), options);
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const DownloadError& e) {
            // A stop has its own message, which keeps it apart from a download that brought no
            // data.
            EXPECT_STREQ(e.what(), "Download stopped.") << c.name;
        }
        // Neither the service's silence (20 s) nor the retry wait ends it.
        EXPECT_LT(steady_clock::now() - started, 5s) << c.name;
        EXPECT_EQ(read_text(dir.path() / "xauusd_m1.csv"), "old\n") << c.name;
    }
}

TEST(AutoFetch, UnwritableFolderPassesTheSystemError) {
    FakeChartService service;
    service.set_rows(candles(utc(2024, 1, 1), utc(2024, 1, 1, 2), 60min));
    TempDir dir;
    // A regular file where a parent folder is needed: creating "cache" below it must fail, and the
    // error arrives as the file system raised it, not turned into a DownloadError.
    const auto blocker = dir.path() / "not_a_folder";
    std::ofstream(blocker) << "x";
    EXPECT_THROW(
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 1), blocker / "cache", local(service)),
        std::filesystem::filesystem_error);
    // The cache file's name taken by a folder: the rename fails, the temporary file goes.
    std::filesystem::create_directories(dir.path() / "cache" / "xauusd_m1.csv" / "inside");
    EXPECT_THROW(
        _auto_fetch_csv(ymd(2024, 1, 1), ymd(2024, 1, 1), dir.path() / "cache", local(service)),
        std::filesystem::filesystem_error);
    // The one entry left is the folder that holds the cache file's name; a second one would be a
    // temporary file left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path() / "cache"),
                            std::filesystem::directory_iterator()),
              1);
}

} // namespace
} // namespace orvex::pricedata
