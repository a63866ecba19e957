/*
 * Checks the feed client in process against a FakeChartService on the loopback address. _fetch is
 * exercised for a single page: the query and headers sent, and which bodies count as rows. fetch
 * and _stream add paging by cursor, retries, the end bound and the conversion into columns. Many
 * tests judge the client from both sides, by the rows or error it returns and by the service's log
 * of requests, whose count and cursors reveal how it paged and retried. The last test needs no
 * service and checks the instrument table.
 */
#include "feed/fake_chart_service.h"

#include "pricedata/feed/feed_client.h"
#include "pricedata/feed/feed_constants.h"
#include "pricedata/feed/instruments.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

namespace orvex::pricedata::feed {
namespace {

using namespace std::chrono_literals;
using orvex::testing::FakeChartService;

constexpr std::int64_t T0 = 1704103200000; // 2024-01-01 10:00:00 UTC
constexpr std::int64_t MINUTE = 60000;

Timestamp at_ms(std::int64_t ms) { return Timestamp(std::chrono::milliseconds(ms)); }

// n one-minute candles from T0, the close rising by one cent a minute.
std::vector<FakeChartService::Row> minute_candles(int n) {
    std::vector<FakeChartService::Row> rows;
    for (int i = 0; i < n; ++i) {
        // Close and volume differ in every row, so a shifted or repeated row shows up in the
        // values too. Row 9 has close 2050.09 and volume 9.0012.
        const double c = 2050.0 + i * 0.01;
        rows.push_back({T0 + i * MINUTE, {c - 0.05, c + 0.1, c - 0.2, c, 0.0012 + i}});
    }
    return rows;
}

// Options that send the client to the test's own service. The 1 ms wait keeps tests that go
// through up to nine attempts fast; a test that needs short timeouts sets them on the result.
FeedOptions local(const FakeChartService& service) {
    FeedOptions options;
    options.service_url = service.url();
    options.retry_wait = 1ms;
    return options;
}

// Converts back to the milliseconds in which the service's rows and expected_times are written.
std::vector<std::int64_t> times_of(const FeedTable& table) {
    std::vector<std::int64_t> out;
    for (auto t : table.timestamp) {
        out.push_back(
            std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count());
    }
    return out;
}

// Both ends are included: (3, 4) gives T0 + 180000 and T0 + 240000.
std::vector<std::int64_t> expected_times(int first, int last) {
    std::vector<std::int64_t> out;
    for (int i = first; i <= last; ++i) {
        out.push_back(T0 + i * MINUTE);
    }
    return out;
}

TEST(FeedRequest, SendsQueryInOrderFormEncodedWithBrowserHeaders) {
    FakeChartService service;
    // No rows are set, so the service answers with an empty list; only what was sent matters here.
    _fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, T0, 30000, local(service));
    FeedOptions trailing_slash = local(service);
    // The slash must not be doubled in the path: the service routes only /2.0/index.php, so a
    // request for //2.0/index.php would not reach its log.
    trailing_slash.service_url += "/";
    _fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_TICK, OFFER_SIDE_ASK, T0, std::nullopt,
           trailing_slash);
    const auto seen = service.requests();
    ASSERT_EQ(seen.size(), 2u);

    // regex_match has to cover the whole target, so this fixes the order of the parameters and
    // rules out extra ones. Slashes in values must arrive as %2F, and only the nine characters
    // ending the callback name may vary.
    const std::regex with_limit(
        R"(/2\.0/index\.php\?path=chart%2Fjson3&splits=true&stocks=true&time_direction=N)"
        R"(&jsonp=_callbacks____[A-Za-z0-9]{9}&last_update=1704103200000&offer_side=B)"
        R"(&instrument=XAU%2FUSD&interval=1MIN&limit=30000)");
    EXPECT_TRUE(std::regex_match(seen[0].target, with_limit)) << seen[0].target;
    // The pattern ends at the interval, so a limit of nullopt must leave the parameter out
    // altogether.
    const std::regex without_limit(
        R"(/2\.0/index\.php\?.*&offer_side=A&instrument=XAU%2FUSD&interval=TICK)");
    EXPECT_TRUE(std::regex_match(seen[1].target, without_limit)) << seen[1].target;
    // The callback name is made anew for each request.
    EXPECT_NE(seen[0].jsonp, seen[1].jsonp);

    const auto header = [&](const char* name) {
        auto it = seen[0].headers.find(name);
        // A missing header gives an empty string, so the comparison below fails instead of reading
        // past the end of the map.
        return it == seen[0].headers.end() ? std::string() : it->second;
    };
    EXPECT_EQ(header("User-Agent"),
              "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like "
              "Gecko) Chrome/135.0.0.0 Safari/537.36 Edg/135.0.0.0");
    EXPECT_EQ(header("Host"), "127.0.0.1:" + std::to_string(service.port()));
    // rfind with position 0 tests for a prefix; the rest of the Referer is left open.
    EXPECT_EQ(header("Referer").rfind(service.url() + "/2.0/?path=chart/index&", 0), 0u)
        << header("Referer");
}

TEST(FeedFetch, PagesAcrossLimitDeliveringEveryRowOnceInOrder) {
    FakeChartService service;
    service.set_rows(minute_candles(10));
    // The end lies beyond the newest row: the stream reaches "now" and ends on the page
    // that repeats only the cursor row.
    const auto table = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID,
                             at_ms(T0), at_ms(T0 + 100 * MINUTE), 7, 4, false, local(service));
    EXPECT_EQ(times_of(table), expected_times(0, 9));
    EXPECT_EQ(table.columns, (std::vector<std::string>{"open", "high", "low", "close", "volume"}));
    EXPECT_DOUBLE_EQ(table.column("close")[9], 2050.09);
    EXPECT_DOUBLE_EQ(table.column("volume")[9], 9.0012);

    // Cursors: start, then the last row of each page; the last page holds only row 9.
    std::vector<std::int64_t> cursors;
    for (const auto& r : service.requests()) {
        cursors.push_back(r.last_update);
    }
    EXPECT_EQ(cursors,
              (std::vector<std::int64_t>{T0, T0 + 3 * MINUTE, T0 + 6 * MINUTE, T0 + 9 * MINUTE}));
}

TEST(FeedFetch, EndBoundIsInclusiveToTheMillisecond) {
    struct Case {
        std::int64_t start, end;
        int first, last; // expected rows
    };
    const Case cases[] = {
        {T0, T0 + 5 * MINUTE, 0, 5},                  // a row exactly at end_ms is delivered
        {T0, T0 + 5 * MINUTE - 1, 0, 4},              // one 1 ms after it ends the stream
        {T0 + 2 * MINUTE, T0 + 2 * MINUTE, 2, 2},     // a row exactly at start is delivered
        {T0 + 2 * MINUTE + 1, T0 + 4 * MINUTE, 3, 4}, // start between rows
    };
    for (const auto& c : cases) {
        // A new service for each case starts with an empty log, so the request count below belongs
        // to this case alone.
        FakeChartService service;
        service.set_rows(minute_candles(10));
        const auto table = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID,
                                 at_ms(c.start), at_ms(c.end), 7, 30000, false, local(service));
        EXPECT_EQ(times_of(table), expected_times(c.first, c.last)) << c.start << ".." << c.end;
        // The row after end_ms ends the stream: the service is not asked again.
        EXPECT_EQ(service.requests().size(), 1u);
    }
}

TEST(FeedFetch, FirstRowAfterEndGivesEmptyTableWithCandleColumns) {
    FakeChartService service;
    service.set_rows(minute_candles(3));
    const auto table =
        fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0 - 10 * MINUTE),
              at_ms(T0 - MINUTE), 7, 30000, false, local(service));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(table.columns, (std::vector<std::string>{"open", "high", "low", "close", "volume"}));
    // values holds one list per column, and the five lists exist even without rows.
    ASSERT_EQ(table.values.size(), 5u);
}

TEST(FeedFetch, EmptyLastPageEndsStream) {
    // Without rows the service answers with an empty list. As an end is given, that page ends the
    // stream at once, with no second request and no error.
    FakeChartService service;
    const auto table = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID,
                             at_ms(T0), at_ms(T0 + MINUTE), 7, 30000, false, local(service));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(service.requests().size(), 1u);
}

TEST(FeedFetch, RowsSharingOneTimeAreDeliveredOnceEachAcrossPages) {
    FakeChartService service;
    service.set_rows({{T0, {1, 1, 0, 0}},
                      {T0 + 1, {2, 2, 0, 0}},
                      {T0 + 1, {3, 3, 0, 0}},
                      {T0 + 2, {4, 4, 0, 0}}});
    // With a page size of 3, the first page holds prices 1, 2 and 3 and the cursor becomes T0 + 1.
    // The second page starts with both rows of that time again, so 2 and 3 must be skipped and
    // only 4 is new. Skipping just one row would deliver 3 twice.
    const auto ticks = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_TICK, OFFER_SIDE_BID, at_ms(T0),
                             at_ms(T0 + MINUTE), 7, 3, false, local(service));
    EXPECT_EQ(ticks.column("bidPrice"), (std::vector<double>{1, 2, 3, 4}));
}

TEST(FeedFetch, TickVolumesAreScaledAndCandleVolumesAreNot) {
    FakeChartService service;
    // Tick volumes are divided by a million: 1500000 becomes 1.5 and 250000 becomes 0.25.
    service.set_rows({{T0, {2050.5, 2050.7, 1500000, 250000}}});
    const auto ticks = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_TICK, OFFER_SIDE_BID, at_ms(T0),
                             at_ms(T0 + 1), 7, 30000, false, local(service));
    EXPECT_EQ(ticks.columns,
              (std::vector<std::string>{"bidPrice", "askPrice", "bidVolume", "askVolume"}));
    ASSERT_EQ(ticks.size(), 1u);
    EXPECT_DOUBLE_EQ(ticks.column("bidPrice")[0], 2050.5);
    EXPECT_DOUBLE_EQ(ticks.column("askPrice")[0], 2050.7);
    EXPECT_DOUBLE_EQ(ticks.column("bidVolume")[0], 1.5);
    EXPECT_DOUBLE_EQ(ticks.column("askVolume")[0], 0.25);

    // Replaces the tick row with a candle row, which has five values after the time instead of
    // four. Its volume of 250000 must come through unchanged.
    service.set_rows({{T0, {1, 2, 0.5, 1.5, 250000}}});
    const auto candles = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID,
                               at_ms(T0), at_ms(T0 + 1), 7, 30000, false, local(service));
    EXPECT_DOUBLE_EQ(candles.column("volume")[0], 250000);
}

TEST(FeedFetch, EightFailuresAreRetriedNineEndTheFetch) {
    const std::string html = "<html><body><h1>502 Bad Gateway</h1></body></html>";
    {
        FakeChartService service;
        service.set_rows(minute_candles(3));
        // A retry allowance of 7 means nine attempts in all, so the ninth one still succeeds after
        // eight failures.
        service.fail_next(8, html);
        const auto table =
            fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                  at_ms(T0 + 2 * MINUTE), 7, 30000, false, local(service));
        EXPECT_EQ(times_of(table), expected_times(0, 2));
        // Every retry asks again with the same cursor.
        const auto seen = service.requests();
        // The count may exceed nine: no row lies past the end, so the client can ask for another
        // page after the good one. Only the first nine requests must carry the starting cursor.
        ASSERT_GE(seen.size(), 9u);
        for (std::size_t i = 0; i < 9; ++i) {
            EXPECT_EQ(seen[i].last_update, T0);
        }
    }
    {
        FakeChartService service;
        service.set_rows(minute_candles(3));
        service.fail_next(9, html);
        EXPECT_THROW(fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                           at_ms(T0 + 2 * MINUTE), 7, 30000, false, local(service)),
                     FeedError);
        // Exactly nine: the ninth failure ends the fetch without a tenth request.
        EXPECT_EQ(service.requests().size(), 9u);
    }
}

TEST(FeedFetch, SuccessfulPageResetsFailureCount) {
    FakeChartService service;
    service.set_rows(minute_candles(6));
    // Two failures before each page: with max_retries 0 (two attempts) the stream survives
    // only if every good page starts the count again.
    int n = 0;
    service.set_override([&n](const FakeChartService::SeenRequest&) -> std::optional<std::string> {
        // Requests 0, 2 and 4 fail while 1, 3 and 5 are answered. The service calls this function
        // with its mutex held, so n needs no lock of its own.
        return n++ % 2 == 0 ? std::optional<std::string>("oops") : std::nullopt;
    });
    // With a page size of 2, the six rows take six pages (0-1, 1-2, up to 4-5, then 5 alone), each
    // after a failure. Counted together, those failures would exceed the two attempts allowed.
    const auto table = fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID,
                             at_ms(T0), at_ms(T0 + 60 * MINUTE), 0, 2, false, local(service));
    EXPECT_EQ(times_of(table), expected_times(0, 5));
}

TEST(FeedRequest, BodiesOtherThanRowsOfTheIntervalWidthFail) {
    struct Case {
        const char* name;
        std::string body; // "CB" stands for the request's callback name
        bool ok;
    };
    // A one-minute row is the time plus five values, so six entries pass while five or seven fail.
    const Case cases[] = {
        {"jsonp", "CB([[1704103200000,1,2,0.5,1.5,3]]);", true},
        {"plain json", "[[1704103200000,1,2,0.5,1.5,3]]", true},
        {"html error page", "<!DOCTYPE html><html><body>Service unavailable</body></html>", false},
        {"truncated json", "CB([[1704103200000,1,2,0.5,1.5,3],[17041032", false},
        {"row too short", "CB([[1704103200000,1,2,0.5,1.5]]);", false},
        {"row too long", "CB([[1704103200000,1,2,0.5,1.5,3,4]]);", false},
        {"text in a row", "CB([[1704103200000,\"1\",2,0.5,1.5,3]]);", false},
        {"fractional time", "CB([[1704103200000.5,1,2,0.5,1.5,3]]);", false},
        {"row not a list", "CB([{\"t\":1}]);", false},
        {"object not a list", "CB({\"error\":\"bad request\"});", false},
        {"other callback", "_callbacks____zzzzzzzzz([]);", false},
        {"empty body", "", false},
    };
    FakeChartService service;
    for (const auto& c : cases) {
        service.set_override(
            [&c](const FakeChartService::SeenRequest& r) -> std::optional<std::string> {
                // Puts the request's own callback name into the body, since the client accepts no
                // other. The service sends such bodies with status 500, so the two good cases also
                // show that the body decides, not the status.
                return std::regex_replace(c.body, std::regex("CB"), r.jsonp);
            });
        if (c.ok) {
            const auto rows = _fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID,
                                     T0, std::nullopt, local(service));
            ASSERT_EQ(rows.size(), 1u) << c.name;
            EXPECT_EQ(rows[0], (FeedRow{T0, {1, 2, 0.5, 1.5, 3}})) << c.name;
        } else {
            EXPECT_THROW(_fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, T0,
                                std::nullopt, local(service)),
                         FeedError)
                << c.name;
        }
    }
}

TEST(FeedRequest, HangingServiceTimesOutAsAFailedAttempt) {
    FakeChartService service;
    service.set_hang(true);
    FeedOptions options = local(service);
    // Limits each attempt as a whole. With an allowance of 1 there are three attempts, so about
    // 0.9 seconds of waiting, far below the 10 seconds checked.
    options.total_timeout = 300ms;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                       at_ms(T0 + MINUTE), 1, 30000, false, options),
                 FeedError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
    // The service logs a request before it hangs, so attempts that got no answer are counted too.
    EXPECT_EQ(service.requests().size(), 3u);
}

TEST(FeedStream, ServiceThatIgnoresTheCursorEndsTheStreamAfterAFewPages) {
    FakeChartService service;
    // Sends the same two rows whatever the cursor, so the end of the period is never reached.
    service.set_override([](const FakeChartService::SeenRequest& r) -> std::optional<std::string> {
        return r.jsonp + "([[" + std::to_string(T0) + ",1,2,0.5,1.5,3],[" +
               std::to_string(T0 + MINUTE) + ",1,2,0.5,1.5,3]]);";
    });
    EXPECT_THROW(fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                       at_ms(T0 + 60 * MINUTE), 7, 30000, false, local(service)),
                 FeedError);
    // The first page brings new rows; each one after it brings none and counts as stalled. Without
    // that limit the client would ask forever, because every page is valid and no retry count
    // applies.
    EXPECT_EQ(service.requests().size(), 1u + MAX_STALLED_PAGES);
}

TEST(FeedRequest, SilentServiceIsRetriedAndEachRetryReported) {
    FakeChartService service;
    service.set_hang(true);
    FeedOptions options = local(service);
    // Here the limit is on silence from the service, while total_timeout keeps its default.
    options.silence_timeout = 1s;
    std::vector<std::string> retries;
    options.on_retry = [&](const std::string& line) { retries.push_back(line); };
    const auto started = std::chrono::steady_clock::now();
    EXPECT_THROW(fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                       at_ms(T0 + MINUTE), 1, 30000, false, options),
                 FeedError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 20s);
    EXPECT_EQ(service.requests().size(), 3u);
    // Three attempts give two lines, because a line announces the next attempt and none follows
    // the last failure.
    ASSERT_EQ(retries.size(), 2u);
    // The line begins with the cursor's time and ends with the attempt number; the cause in
    // between is left unchecked.
    EXPECT_TRUE(retries[0].starts_with("Chart data from 2024-01-01T10:00:00.000000+00:00: "))
        << retries[0];
    EXPECT_TRUE(retries[0].ends_with("; retrying (attempt 2 of 3)")) << retries[0];
    EXPECT_TRUE(retries[1].ends_with("; retrying (attempt 3 of 3)")) << retries[1];
}

TEST(FeedRequest, RefusedConnectionFails) {
    FeedOptions options;
    {
        // Leaving this block destroys the service, so the address stays well formed but nothing
        // listens there any more.
        FakeChartService gone;
        options.service_url = gone.url();
    }
    options.retry_wait = 1ms;
    EXPECT_THROW(_fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, T0,
                        std::nullopt, options),
                 FeedError);
    EXPECT_THROW(fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                       at_ms(T0 + 1), 2, 30000, false, options),
                 FeedError);
}

TEST(FeedFetch, UnknownIntervalFailsBeforeAnyRequest) {
    FakeChartService service;
    EXPECT_THROW(fetch(INSTRUMENT_FX_METALS_XAU_USD, "7MIN", OFFER_SIDE_BID, at_ms(T0),
                       at_ms(T0 + 1), 7, 30000, false, local(service)),
                 FeedError);
    // The interval name is checked before anything is sent, so the log stays empty and no retries
    // are spent on it.
    EXPECT_TRUE(service.requests().empty());
}

TEST(FeedStream, WithoutEndWaitsForNewRowsInsteadOfEnding) {
    FakeChartService service;
    service.set_rows(minute_candles(2));
    // Without an end, a page that brings nothing new means waiting, so next() blocks until a row
    // arrives.
    auto stream = _stream(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
                          std::nullopt, 7, std::nullopt, local(service));
    EXPECT_EQ(stream.next()->time_ms, T0);
    EXPECT_EQ(stream.next()->time_ms, T0 + MINUTE);
    // The service has nothing new for a while; then a row arrives.
    std::thread later([&] {
        std::this_thread::sleep_for(100ms);
        // The new list repeats the first two candles, so only the third is new to the stream.
        // set_rows takes the service's mutex, so it may run while the stream is asking.
        service.set_rows(minute_candles(3));
    });
    const auto row = stream.next();
    // Joined before the assertion, because a failing ASSERT returns from the test and destroying a
    // joinable std::thread would terminate the program.
    later.join();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->time_ms, T0 + 2 * MINUTE);
    // One request brought the first two rows and another the third; a count above two shows that
    // the stream also asked in between and got nothing new.
    EXPECT_GT(service.requests().size(), 2u);
}

TEST(FeedFetch, DebugSwitchOnlyLowersDiagnosticLevel) {
    FakeChartService service;
    service.set_rows(minute_candles(2));
    // The same fetch runs with the switch off and on. The texts must be the same both times; the
    // level of the first record tells the runs apart.
    for (bool debug : {false, true}) {
        std::vector<std::pair<DiagnosticLevel, std::string>> records;
        FeedOptions options = local(service);
        options.diagnostics = [&](DiagnosticLevel level, const std::string& text) {
            records.emplace_back(level, text);
        };
        fetch(INSTRUMENT_FX_METALS_XAU_USD, INTERVAL_MIN_1, OFFER_SIDE_BID, at_ms(T0),
              at_ms(T0 + MINUTE), 7, 30000, debug, options);
        // Asserted, not just expected, because the lines below index the first three records.
        ASSERT_GE(records.size(), 3u);
        EXPECT_EQ(records[0].second, "Start Date :2024-01-01T10:00:00.000000+00:00");
        EXPECT_EQ(records[1].second, "End Date :2024-01-01T10:01:00.000000+00:00");
        EXPECT_EQ(records[2].second, "current timestamp :" + std::to_string(T0 + MINUTE));
        EXPECT_EQ(records[0].first, debug ? DiagnosticLevel::Debug : DiagnosticLevel::Info);
    }
}

TEST(FeedInstruments, ConstantNamesFollowNamingRuleAndCodesAreUnique) {
    std::set<std::string_view> codes;
    for (const auto& instrument : instruments) {
        EXPECT_EQ(instrument.name, instrument_constant_name(instrument.group, instrument.code));
        // insert reports false for a code already in the set, which would mean two instruments
        // share it.
        EXPECT_TRUE(codes.insert(instrument.code).second) << instrument.code;
    }
    EXPECT_EQ(INSTRUMENT_FX_METALS_XAU_USD, "XAU/USD");
    // The rule turns letters to upper case and dashes, dots and slashes to underscores, so
    // 0005.HK/HKD becomes 0005_HK_HKD.
    EXPECT_EQ(instrument_constant_name("IDX_AMERICA", "E_SandP-500"),
              "INSTRUMENT_IDX_AMERICA_E_SANDP_500");
    EXPECT_EQ(instrument_constant_name("HONG_KONG", "0005.HK/HKD"),
              "INSTRUMENT_HONG_KONG_0005_HK_HKD");
}

} // namespace
} // namespace orvex::pricedata::feed
