/*
 * Fetches price rows page by page from a chart-data web service and hands them out one at a time,
 * or gathers them into a table of columns. A stream asks for a page when its buffer is used up;
 * the request builds a URL, performs a blocking GET, strips the callback wrapper and parses the
 * JSON into rows. The time of the last delivered row is the cursor: it starts the next request and
 * decides which rows of the answer are repeats. Failed pages are retried within the stream's
 * allowance. A stream has no lock, so one thread at a time may use it.
 */
#include "pricedata/feed/feed_client.h"

#include "pricedata/feed/feed_constants.h"

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <random>

namespace orvex::pricedata::feed {

namespace {

constexpr std::string_view USER_AGENT =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_7) AppleWebKit/537.36 (KHTML, like Gecko) "
    "Chrome/135.0.0.0 Safari/537.36 Edg/135.0.0.0";
// Appended to the service address, so the Referer names the same host as the request.
constexpr std::string_view REFERER_PATH =
    "/2.0/?path=chart/index&showUI=true&showTabs=true&showParameterToolbar=true"
    "&showOfferSide=true&allowInstrumentChange=true&allowPeriodChange=true"
    "&allowOfferSideChange=true&presentationType=candle&timezone=0&lang=en";
constexpr std::string_view CALLBACK_PREFIX = "_callbacks____";
// Divides tick volumes only, so 2500000 is delivered as 2.5; candle volumes pass unchanged.
constexpr double TICK_VOLUME_SCALE = 1000000.0;

// The sink is optional, and calling an empty std::function would throw, so messages go through
// this check.
void diagnose(const FeedOptions& options, DiagnosticLevel level, const std::string& text) {
    if (options.diagnostics) {
        options.diagnostics(level, text);
    }
}

// The service address without a trailing "/", so that paths can be appended to it.
std::string base_url(const FeedOptions& options) {
    std::string base = options.service_url;
    // A loop, because the address may end in several slashes: "host//" becomes "host".
    while (!base.empty() && base.back() == '/') {
        base.pop_back();
    }
    return base;
}

// Gives each request its own wrapper name: the prefix and nine random characters. The same name
// must reach unwrap_jsonp, or the wrapper is not recognised.
std::string callback_name() {
    static constexpr std::string_view alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::mutex mutex;
    static std::mt19937 engine{std::random_device{}()};
    // Both bounds are inclusive, hence size() - 1.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string name(CALLBACK_PREFIX);
    // Each draw changes the shared engine, and streams on several threads may ask for names at
    // once.
    std::lock_guard lock(mutex);
    for (int i = 0; i < 9; ++i) {
        name += alphabet[pick(engine)];
    }
    return name;
}

// application/x-www-form-urlencoded, as a browser form sends it.
std::string form_encode(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    // Unsigned, so that bytes from 0x80 up stay positive when shifted into an index of hex. The
    // "/" in "XAU/USD" is 0x2F, which gives "XAU%2FUSD".
    for (unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '.' || c == '_' || c == '~') {
            out += static_cast<char>(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

// Only the values are encoded; the keys are fixed words that need no escaping. A missing limit
// leaves its parameter out.
std::string page_query(std::string_view instrument, std::string_view interval,
                       std::string_view offer_side, std::int64_t last_update,
                       std::optional<std::int64_t> limit, const std::string& callback) {
    const std::pair<std::string_view, std::string> params[] = {
        {"path", "chart/json3"},
        {"splits", "true"},
        {"stocks", "true"},
        {"time_direction", "N"},
        {"jsonp", callback},
        {"last_update", std::to_string(last_update)},
        {"offer_side", std::string(offer_side)},
        {"instrument", std::string(instrument)},
        {"interval", std::string(interval)},
    };
    std::string query;
    for (const auto& [key, value] : params) {
        query += query.empty() ? "" : "&";
        query += key;
        query += '=';
        query += form_encode(value);
    }
    if (limit) {
        query += "&limit=" + std::to_string(*limit);
    }
    return query;
}

// With these deleters, unique_ptr frees the curl objects on every way out of http_get, including
// its throws.
struct CurlDeleter {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// curl may deliver the body in many pieces, without a terminating zero. Returning any other number
// than the bytes received would make curl abort the transfer.
std::size_t append_body(char* data, std::size_t size, std::size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// Aborts the transfer once a stop is requested; curl calls it about once a second at least.
int abort_on_stop(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    // A nonzero result makes curl_easy_perform fail, so a stop leaves http_get as an exception;
    // load_page then looks at the stop token to tell it from a network failure.
    return static_cast<const std::stop_token*>(stop)->stop_requested() ? 1 : 0;
}

// Sleeps for wait or until a stop is requested.
void sleep_unless_stopped(const FeedOptions& options, std::chrono::milliseconds wait) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // The predicate stays false, so a spurious wake-up does not shorten the wait. Nobody notifies
    // the local condition variable; only the time-out or the stop token ends the sleep.
    woken.wait_for(lock, options.stop, wait, [] { return false; });
}

// Blocks until the transfer ends. The HTTP status is not examined: an HTML error page is returned
// as the body and turned down later by the JSON parser, which load_page treats like any other
// failed attempt.
std::string http_get(const std::string& url, const FeedOptions& options) {
    // The first requests may start on several threads together; call_once lets one of them set
    // curl up while the others wait.
    static std::once_flag global_init;
    std::call_once(global_init, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl) {
        throw FeedError("Request failed: cannot start the HTTP client");
    }
    const std::string referer = base_url(options) + std::string(REFERER_PATH);
    const std::string user_agent(USER_AGENT);
    // curl keeps a pointer to this list rather than a copy, so it has to live until the transfer
    // is over.
    std::unique_ptr<curl_slist, SlistDeleter> headers(
        curl_slist_append(nullptr, ("Referer: " + referer).c_str()));
    std::string body;
    char error[CURL_ERROR_SIZE] = {};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    // The address can come from the user: only web requests, never files or other schemes.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_USERAGENT, user_agent.c_str());
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // Several streams run on worker threads; signals must not be used for time-outs there.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(options.total_timeout.count()));
    // A service that accepts the connection and never answers fails the attempt early.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    // curl takes this value in whole seconds, unlike the two time-outs above, which are in
    // milliseconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(options.silence_timeout.count()));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, append_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, abort_on_stop);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &options.stop);
    // Progress calls are off by default; without this line abort_on_stop would not run and a stop
    // would have to wait for the transfer.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    const CURLcode rc = curl_easy_perform(h);
    if (rc != CURLE_OK) {
        // curl does not fill the error buffer for every failure; the general text for the code
        // stands in then.
        throw FeedUnreachable(error[0] != '\0' ? error : curl_easy_strerror(rc));
    }
    return body;
}

// The JSON inside the request's own callback wrapper, or the body as it is when unwrapped.
std::string_view unwrap_jsonp(std::string_view body, std::string_view callback) {
    // A line break after the wrapper would otherwise hide its closing ");".
    while (!body.empty() && (body.back() == '\n' || body.back() == '\r' || body.back() == ' ' ||
                             body.back() == '\t')) {
        body.remove_suffix(1);
    }
    // Only this request's name counts: for callback "cb", "cb([[1,2]]);" becomes "[[1,2]]", while
    // a wrapper with another name stays and fails as JSON.
    const std::string prefix = std::string(callback) + "(";
    if (body.substr(0, prefix.size()) == prefix) {
        body.remove_prefix(prefix.size());
    }
    // Tested apart from the prefix, which costs an unwrapped body nothing, since no valid JSON
    // ends in ");".
    if (body.size() >= 2 && body.substr(body.size() - 2) == ");") {
        body.remove_suffix(2);
    }
    return body;
}

// Reads a page straight into rows, without building a JSON document first: a page of a month
// of minutes holds about 43,000 rows. Anything but a list of rows of numbers of the expected
// width stops the parse.
class PageReader : public nlohmann::json_sax<nlohmann::json> {
public:
    // The width counts the time as well, so a width of 6 means a time and five values.
    explicit PageReader(std::size_t width) : width_(width) {}

    std::vector<FeedRow> rows;
    std::string error;
    bool complete = false;

    bool number_integer(number_integer_t value) override {
        // Passed on twice: as a double for a value column, and as the exact integer in case it is
        // the row's time.
        return value_in_row(static_cast<double>(value), value);
    }
    bool number_unsigned(number_unsigned_t value) override {
        // Non-negative integers arrive here. One above INT64_MAX fits no signed time and is
        // refused in any column.
        if (value > static_cast<number_unsigned_t>(INT64_MAX)) {
            return shape_error();
        }
        return value_in_row(static_cast<double>(value), static_cast<std::int64_t>(value));
    }
    bool number_float(number_float_t value, const string_t&) override {
        std::optional<std::int64_t> as_time;
        // A time written as a float is accepted when it is whole: 1704164645000.0 passes,
        // 1704164645000.5 does not. The bound lies below 2^53, where doubles still hold every
        // integer exactly.
        if (std::isfinite(value) && value == std::floor(value) && std::fabs(value) < 9.0e15) {
            as_time = static_cast<std::int64_t>(value);
        }
        return value_in_row(value, as_time);
    }
    bool start_array(std::size_t) override {
        if (depth_ == 0) {
            depth_ = 1;
            return true;
        }
        if (depth_ == 1) {
            depth_ = 2;
            // The previous row was moved into rows, so the buffer must start afresh.
            row_ = FeedRow{};
            row_.values.reserve(width_ - 1);
            row_width_ = 0;
            return true;
        }
        return shape_error();
    }
    bool end_array() override {
        if (depth_ == 2) {
            // Catches rows that are too short; value_in_row has already refused those that are too
            // long.
            if (row_width_ != width_) {
                return shape_error();
            }
            rows.push_back(std::move(row_));
            depth_ = 1;
            return true;
        }
        depth_ = 0;
        // Reached for an empty list too, so "[]" is a valid page without rows.
        complete = true;
        return true;
    }
    // Returning false stops the parser at once, so a single null refuses the whole page, not just
    // its row.
    bool null() override { return shape_error(); }
    bool boolean(bool) override { return shape_error(); }
    bool string(string_t&) override { return shape_error(); }
    bool binary(binary_t&) override { return shape_error(); }
    bool start_object(std::size_t) override { return shape_error(); }
    // Keys and object ends cannot follow a refused start_object, but the base class requires the
    // handlers.
    bool key(string_t&) override { return shape_error(); }
    bool end_object() override { return shape_error(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
        error = "Response is not valid JSON";
        return false;
    }

private:
    // Takes the next number of the open row: the first becomes its time, the rest its values. A
    // number outside a row, or one beyond the width, ends the parse.
    bool value_in_row(double value, std::optional<std::int64_t> as_time) {
        if (depth_ != 2 || row_width_ >= width_) {
            return shape_error();
        }
        if (row_width_++ == 0) {
            if (!as_time) {
                return shape_error();
            }
            row_.time_ms = *as_time;
        } else {
            row_.values.push_back(value);
        }
        return true;
    }
    bool shape_error() {
        error = "Response is not a list of rows of the interval's width";
        return false;
    }

    std::size_t width_;
    // 0 outside the list, 1 between rows, 2 inside a row; a third level is refused.
    int depth_ = 0;
    FeedRow row_;
    std::size_t row_width_ = 0;
};

// A page is all or nothing: rows read before an error are discarded with the reader, so a retry
// cannot deliver them twice.
std::vector<FeedRow> parse_page(std::string_view json_text, std::size_t width) {
    PageReader reader(width);
    if (!nlohmann::json::sax_parse(json_text, &reader) || !reader.complete) {
        throw FeedError(reader.error.empty() ? "Response is not valid JSON" : reader.error);
    }
    // A member is not moved on return by itself; without std::move the whole page would be copied.
    return std::move(reader.rows);
}

// Rounds towards the past, also before 1970, where a plain cast would round towards zero. An end
// of 23:59:59.999999 becomes 23:59:59.999.
std::int64_t to_ms(Timestamp t) {
    return std::chrono::floor<std::chrono::milliseconds>(t).time_since_epoch().count();
}

// ISO 8601 with the UTC offset, e.g. "2024-01-02T03:04:05.000000+00:00".
std::string iso(Timestamp t) {
    // floor keeps the time of day non-negative before 1970 as well.
    const auto day = std::chrono::floor<std::chrono::days>(t);
    const std::chrono::year_month_day ymd{day};
    const std::chrono::hh_mm_ss hms{t - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06lld+00:00",
                  static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                  static_cast<unsigned>(ymd.day()), static_cast<int>(hms.hours().count()),
                  static_cast<int>(hms.minutes().count()), static_cast<int>(hms.seconds().count()),
                  static_cast<long long>(hms.subseconds().count()));
    return text;
}

} // namespace

// columns and values run in parallel by index. The reference points into the table and is valid
// only while its values stay in place.
const std::vector<double>& FeedTable::column(std::string_view name) const {
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (columns[i] == name) {
            return values[i];
        }
    }
    throw std::out_of_range("no column " + std::string(name));
}

FeedOptions debug_diagnostics(FeedOptions options) {
    if (options.diagnostics) {
        // The old sink moves into the wrapper before the wrapper takes its place, so the wrapper
        // calls the sink and not itself.
        options.diagnostics = [sink = std::move(options.diagnostics)](DiagnosticLevel,
                                                                      const std::string& text) {
            sink(DiagnosticLevel::Debug, text);
        };
    }
    return options;
}

// The order must match the order of the values in a service row, because fetch pairs names and
// values by position alone.
std::vector<std::string> columns_for_interval(std::string_view interval) {
    const auto unit = interval_time_unit(interval);
    if (!unit) {
        throw FeedError("Unknown interval: " + std::string(interval));
    }
    if (*unit == TIME_UNIT_TICK) {
        return {"bidPrice", "askPrice", "bidVolume", "askVolume"};
    }
    return {"open", "high", "low", "close", "volume"};
}

std::vector<FeedRow> parse_feed_page(std::string_view body, std::string_view callback,
                                     std::string_view interval) {
    // One more than the columns of columns_for_interval, for the time: 4 + 1 for ticks, 5 + 1 for
    // candles. Both places must change together.
    const std::size_t width = interval == INTERVAL_TICK ? 5 : 6;
    return parse_page(unwrap_jsonp(body, callback), width);
}

// Makes a single attempt; retrying is load_page's task. last_update is in milliseconds since 1970.
std::vector<FeedRow> _fetch(std::string_view instrument, std::string_view interval,
                            std::string_view offer_side, std::int64_t last_update,
                            std::optional<std::int64_t> limit, const FeedOptions& options) {
    const std::string callback = callback_name();
    std::string url = base_url(options);
    url += SERVICE_PATH;
    url += '?';
    url += page_query(instrument, interval, offer_side, last_update, limit, callback);
    return parse_feed_page(http_get(url, options), callback, interval);
}

// Sends nothing yet: the first request goes out with the first call of next().
FeedStream::FeedStream(std::string instrument, std::string interval, std::string offer_side,
                       Timestamp start, std::optional<Timestamp> end,
                       std::optional<int> max_retries, std::optional<std::int64_t> limit,
                       FeedOptions options)
    : instrument_(std::move(instrument)), interval_(std::move(interval)),
      offer_side_(std::move(offer_side)), max_retries_(max_retries), limit_(limit),
      options_(std::move(options)), cursor_(to_ms(start)) {
    if (end) {
        end_ms_ = to_ms(*end);
    }
}

// Hands out the buffered page row by row and loads another when it is empty. Once the stream has
// ended, further calls keep returning nullopt.
std::optional<FeedRow> FeedStream::next() {
    while (!ended_) {
        if (pos_ < page_.size()) {
            FeedRow row = std::move(page_[pos_++]);
            // The end is inclusive. The first later row ends the stream and the rest of the page
            // is dropped, which relies on rows in ascending time.
            if (end_ms_ && row.time_ms > *end_ms_) {
                ended_ = true;
                break;
            }
            if (interval_ == INTERVAL_TICK) {
                // Positions 2 and 3 are bidVolume and askVolume.
                row.values[2] /= TICK_VOLUME_SCALE;
                row.values[3] /= TICK_VOLUME_SCALE;
            }
            // Counts the rows delivered at the cursor's time, for load_page to skip. After times
            // 100, 100, 105 the cursor is 105 and the count 1.
            if (row.time_ms == cursor_) {
                ++delivered_at_cursor_;
            } else {
                cursor_ = row.time_ms;
                delivered_at_cursor_ = 1;
            }
            return row;
        }
        if (!page_.empty()) {
            diagnose(options_, DiagnosticLevel::Info,
                     "current timestamp :" + std::to_string(cursor_));
            // Reset only after a page that held new rows, so the retry allowance applies to
            // failures without progress between them.
            failures_ = 0;
            first_ = false;
            page_.clear();
            pos_ = 0;
        }
        // With an end set, a page without new rows means the data is exhausted. Without one the
        // stream stays open and asks again from the same cursor.
        if (!load_page() && end_ms_) {
            ended_ = true;
        }
    }
    return std::nullopt;
}

// Requests the page at the cursor; false when it holds no new row. Throws when the stream
// gives up.
bool FeedStream::load_page() {
    try {
        page_ = _fetch(instrument_, interval_, offer_side_, cursor_, limit_, options_);
    } catch (const FeedError& e) {
        // Checked before the failure is counted, so that a request cut short by a stop is neither
        // retried nor reported as a retry.
        if (options_.stop.stop_requested()) {
            ended_ = true;
            throw FeedError("Stopped.");
        }
        ++failures_;
        diagnose(options_, DiagnosticLevel::Debug, "an error occured");
        // With max_retries_ 3, failures 1 to 4 are retried and the fifth is thrown: five attempts,
        // the max + 2 named in the retry text. Without a maximum only a stop ends the retries.
        if (max_retries_ && failures_ - 1 > *max_retries_) {
            diagnose(options_, DiagnosticLevel::Debug, "error fetching");
            ended_ = true;
            // Rethrows the original exception, so callers can still tell its exact type.
            throw;
        }
        diagnose(options_, DiagnosticLevel::Debug, "retrying");
        if (options_.on_retry) {
            // Names the attempt about to start: after the first failure it is 2.
            std::string attempt = std::to_string(failures_ + 1);
            if (max_retries_) {
                attempt += " of " + std::to_string(*max_retries_ + 2);
            }
            options_.on_retry("Chart data from " +
                              iso(Timestamp(std::chrono::milliseconds(cursor_))) + ": " + e.what() +
                              "; retrying (attempt " + attempt + ")");
        }
        sleep_unless_stopped(options_, options_.retry_wait);
        // True although no row arrived; false would let next() take the failure for the end of the
        // data.
        return true;
    }
    // A page starts again at the cursor. Rows from before it come only from a service that
    // ignores the cursor. Every row at the cursor's time that was delivered already is
    // dropped, not only the first: rows sharing one time (ticks) would otherwise come back on
    // every page and the stream would never move on.
    std::size_t stale = 0;
    std::size_t repeated = 0;
    if (!first_) {
        // With cursor 105 and two rows delivered there, a page at 100, 105, 105, 105, 110 has one
        // stale and two repeated rows; the third 105 and the 110 remain.
        while (stale < page_.size() && page_[stale].time_ms < cursor_) {
            ++stale;
        }
        while (stale + repeated < page_.size() && repeated < delivered_at_cursor_ &&
               page_[stale + repeated].time_ms == cursor_) {
            ++repeated;
        }
    }
    // Repeats alone are no stall: they are the usual last page and return false below. Stalled
    // means older rows came back and nothing new with them.
    const bool stalled = stale > 0 && stale + repeated == page_.size();
    page_.erase(page_.begin(), page_.begin() + static_cast<std::ptrdiff_t>(stale + repeated));
    pos_ = 0;
    if (!stalled) {
        stalled_pages_ = 0;
        return !page_.empty();
    }
    if (++stalled_pages_ >= MAX_STALLED_PAGES) {
        ended_ = true;
        throw FeedError("The chart-data service returned the same data again for the request "
                        "from " +
                        iso(Timestamp(std::chrono::milliseconds(cursor_))) + " (" +
                        std::to_string(MAX_STALLED_PAGES) +
                        " times): it ignores where the download has come to");
    }
    sleep_unless_stopped(options_, options_.retry_wait);
    // The page is empty now, but true makes next() ask again instead of ending with the period
    // incomplete.
    return true;
}

FeedStream _stream(std::string_view instrument, std::string_view interval,
                   std::string_view offer_side, Timestamp start, std::optional<Timestamp> end,
                   std::optional<int> max_retries, std::optional<std::int64_t> limit,
                   const FeedOptions& options) {
    return FeedStream(std::string(instrument), std::string(interval), std::string(offer_side),
                      start, end, max_retries, limit, options);
}

// Collects the stream until it ends. When the stream gives up, its exception passes through and
// the rows gathered so far are lost.
FeedTable fetch(std::string_view instrument, std::string_view interval, std::string_view offer_side,
                Timestamp start, Timestamp end, int max_retries, std::int64_t limit, bool debug,
                const FeedOptions& options) {
    FeedTable table;
    table.columns = columns_for_interval(interval);
    table.values.resize(table.columns.size());

    const FeedOptions stream_options = debug ? debug_diagnostics(options) : options;
    diagnose(stream_options, DiagnosticLevel::Info, "Start Date :" + iso(start));
    diagnose(stream_options, DiagnosticLevel::Info, "End Date :" + iso(end));

    // limit goes into every page request; it does not cap the rows of the table.
    FeedStream stream(std::string(instrument), std::string(interval), std::string(offer_side),
                      start, end, max_retries, limit, stream_options);
    while (auto row = stream.next()) {
        table.timestamp.emplace_back(std::chrono::milliseconds(row->time_ms));
        // Each row adds one entry to every column and one timestamp, so all of them keep the same
        // length.
        for (std::size_t c = 0; c < table.values.size(); ++c) {
            table.values[c].push_back(row->values[c]);
        }
    }
    return table;
}

} // namespace orvex::pricedata::feed
