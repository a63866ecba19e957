#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::pricedata::feed {

using engine::Timestamp;

// The vendor's public chart-data host; callers may point the client elsewhere.
inline constexpr std::string_view DEFAULT_SERVICE_URL = "https://freeserv.dukascopy.com";
inline constexpr std::string_view SERVICE_PATH = "/2.0/index.php";

inline constexpr int DEFAULT_MAX_RETRIES = 7;
inline constexpr std::int64_t DEFAULT_LIMIT = 30000;

enum class DiagnosticLevel { Debug, Info };

// How the client reaches the service. The defaults are those of the real service.
struct FeedOptions {
    std::string service_url = std::string(DEFAULT_SERVICE_URL); // scheme, host and port
    std::chrono::milliseconds retry_wait{1000};
    std::chrono::milliseconds connect_timeout{10000};
    std::chrono::milliseconds total_timeout{60000};
    // A request that receives nothing for this long (whole seconds) fails, however long the
    // whole request may still take.
    std::chrono::seconds silence_timeout{20};
    // Receives the client's diagnostic records; none are kept when empty.
    std::function<void(DiagnosticLevel, const std::string&)> diagnostics;
    // Told of each failed request that the stream retries, in a user-facing line.
    std::function<void(const std::string&)> on_retry;
    // A stop request ends a request and the waits between requests within about a second; the
    // stream then throws.
    std::stop_token stop;
};

// A failed request, or a stream that gave up; what() says why.
class FeedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A request that got no answer from the service: no connection, a time-out, a broken transfer.
class FeedUnreachable : public FeedError {
public:
    explicit FeedUnreachable(const std::string& why)
        : FeedError("Request failed: " + why), reason(why) {}

    std::string reason; // the transport's own words
};

// One row as the service sends it: the time in milliseconds since 1970-01-01 UTC, then
// open, high, low, close, volume for candles or bid, ask, bid volume, ask volume for ticks.
struct FeedRow {
    std::int64_t time_ms = 0;
    std::vector<double> values;

    bool operator==(const FeedRow&) const = default;
};

// A table indexed by timestamp, stored by column: values[c][r] is column c of row r.
struct FeedTable {
    std::vector<std::string> columns;
    std::vector<Timestamp> timestamp;
    std::vector<std::vector<double>> values;

    std::size_t size() const { return timestamp.size(); }
    // The column of that name; throws std::out_of_range when there is none.
    const std::vector<double>& column(std::string_view name) const;
};

// The same options with every diagnostic record passed on at the debug level.
FeedOptions debug_diagnostics(FeedOptions options);

// The table columns for an interval: candle columns, or tick columns for INTERVAL_TICK.
// Throws FeedError for an interval the service does not know.
std::vector<std::string> columns_for_interval(std::string_view interval);

// The rows of one response body: the JSON inside the callback wrapper (or plain JSON).
// Throws FeedError when it is not a list of rows of the interval's width.
std::vector<FeedRow> parse_feed_page(std::string_view body, std::string_view callback,
                                     std::string_view interval);

// One request: the page of rows at or after last_update (milliseconds). Throws FeedError
// when the request fails, the body is not the expected JSON(P), or a row has the wrong shape.
std::vector<FeedRow> _fetch(std::string_view instrument, std::string_view interval,
                            std::string_view offer_side, std::int64_t last_update,
                            std::optional<std::int64_t> limit, const FeedOptions& options = {});

// Pages in a row that bring no new row, only rows from before the cursor, after which a stream
// gives up: the service ignores the cursor and would answer the same page forever.
inline constexpr int MAX_STALLED_PAGES = 3;

// The paging stream: rows from start up to end (inclusive, when given), one page requested
// at a time as the consumer reads. Failed requests are retried after options.retry_wait;
// after max_retries + 2 failures in a row (never, when absent) or MAX_STALLED_PAGES stalled
// pages in a row the stream throws.
class FeedStream {
public:
    FeedStream(std::string instrument, std::string interval, std::string offer_side,
               Timestamp start, std::optional<Timestamp> end, std::optional<int> max_retries,
               std::optional<std::int64_t> limit, FeedOptions options);

    // The next row, or nothing once the stream has ended. Throws FeedError when it gives up.
    std::optional<FeedRow> next();

private:
    bool load_page();

    std::string instrument_, interval_, offer_side_;
    std::optional<std::int64_t> end_ms_;
    std::optional<int> max_retries_;
    std::optional<std::int64_t> limit_;
    FeedOptions options_;
    std::int64_t cursor_;
    std::size_t delivered_at_cursor_ = 0; // rows delivered with the cursor's time
    int failures_ = 0;
    int stalled_pages_ = 0;
    bool first_ = true;
    bool ended_ = false;
    std::vector<FeedRow> page_;
    std::size_t pos_ = 0;
};

FeedStream _stream(std::string_view instrument, std::string_view interval,
                   std::string_view offer_side, Timestamp start, std::optional<Timestamp> end,
                   std::optional<int> max_retries = DEFAULT_MAX_RETRIES,
                   std::optional<std::int64_t> limit = std::nullopt,
                   const FeedOptions& options = {});

// All rows from start to end, both inclusive, as a table. debug only lowers the level of the
// informational diagnostic records. Throws FeedError for an unknown interval (before any
// request) and when the stream gives up.
FeedTable fetch(std::string_view instrument, std::string_view interval, std::string_view offer_side,
                Timestamp start, Timestamp end, int max_retries = DEFAULT_MAX_RETRIES,
                std::int64_t limit = DEFAULT_LIMIT, bool debug = false,
                const FeedOptions& options = {});

} // namespace orvex::pricedata::feed
