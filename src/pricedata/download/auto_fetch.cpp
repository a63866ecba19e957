#include "pricedata/download/auto_fetch.h"

#include "pricedata/cache_csv.h"
#include "pricedata/candle_columns.h"
#include "pricedata/feed/feed_constants.h"
#include "pricedata/feed/instruments.h"
#include "settings/replacement_file.h"
#include "settings/worker_pool.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvex::pricedata {

namespace {

constexpr std::string_view NO_DATA = "No data downloaded from Dukascopy for this period.";

// The chunks' candles in chunk order, sorted by time, one candle per time (the first).
engine::CandleSeries merge(const std::vector<std::optional<feed::FeedTable>>& tables) {
    engine::CandleSeries::Columns all;
    for (const auto& table : tables) {
        if (!table) {
            continue;
        }
        const auto append = [&](std::vector<double>& to, std::string_view name) {
            const auto& from = table->column(name);
            to.insert(to.end(), from.begin(), from.end());
        };
        all.time.insert(all.time.end(), table->timestamp.begin(), table->timestamp.end());
        append(all.open, "open");
        append(all.high, "high");
        append(all.low, "low");
        append(all.close, "close");
        append(all.volume, "volume");
    }
    return engine::CandleSeries(detail::sorted_by_time(std::move(all)));
}

// Writes the file through a replacement, so that the cache is never left half-written.
void replace_file(const std::filesystem::path& file, const engine::CandleSeries& series) {
    settings::ReplacementFile replacement(file);
    const auto fail = [&](std::error_code error) {
        throw std::filesystem::filesystem_error("Cannot write the price cache file",
                                                replacement.path(), file, error);
    };
    if (const auto error = replacement.create(
            std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
            ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec)) {
        fail(error);
    }
    {
        std::ofstream out(replacement.path(), std::ios::binary | std::ios::trunc);
        if (out) {
            write_cache_csv(out, series);
            out.close();
        }
        if (!out) {
            fail(std::error_code(errno != 0 ? errno : EIO, std::generic_category()));
        }
    }
    if (const auto error = replacement.commit()) {
        fail(error);
    }
}

} // namespace

DownloadChunk download_period(std::optional<std::chrono::year_month_day> date_from,
                              std::optional<std::chrono::year_month_day> date_to,
                              engine::Timestamp now) {
    using namespace std::chrono;
    const engine::Timestamp end =
        date_to ? engine::Timestamp(sys_days(*date_to) + days(1) - microseconds(1)) : now;
    // Without a start date the download ends where the period ends, not now: with an end
    // date far back, "now minus 30 days" would lie after the end and nothing would load.
    const engine::Timestamp start =
        date_from ? engine::Timestamp(sys_days(*date_from)) : end - DOWNLOAD_CHUNK_LENGTH;
    return {start, end};
}

std::vector<DownloadChunk> download_chunks(DownloadChunk period) {
    std::vector<DownloadChunk> chunks;
    for (auto cur = period.start; cur < period.end;) {
        const auto next = std::min(cur + DOWNLOAD_CHUNK_LENGTH, period.end);
        chunks.push_back({cur, next});
        cur = next;
    }
    return chunks;
}

std::optional<feed::FeedTable> _duka_fetch_chunk(const DownloadChunk& chunk,
                                                 const feed::FeedOptions& options) {
    try {
        return feed::fetch(feed::INSTRUMENT_FX_METALS_XAU_USD, feed::INTERVAL_MIN_1,
                           feed::OFFER_SIDE_BID, chunk.start, chunk.end, feed::DEFAULT_MAX_RETRIES,
                           feed::DEFAULT_LIMIT, false, options);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::filesystem::path _auto_fetch_csv(std::optional<std::chrono::year_month_day> date_from,
                                      std::optional<std::chrono::year_month_day> date_to,
                                      const std::filesystem::path& dir,
                                      const DownloadOptions& options) {
    std::filesystem::create_directories(dir);

    const auto now =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const auto chunks = download_chunks(download_period(date_from, date_to, now));
    if (chunks.empty()) {
        throw DownloadError(std::string(NO_DATA));
    }

    feed::FeedOptions feed_options;
    feed_options.service_url = options.service_url;
    feed_options.retry_wait = options.retry_wait;
    feed_options.on_retry = options.on_retry;
    feed_options.stop = options.stop;

    std::vector<std::optional<feed::FeedTable>> tables(chunks.size());
    std::size_t done = 0;
    std::size_t candles = 0;
    std::mutex progress_mutex;
    settings::for_each_index(chunks.size(), DOWNLOAD_MAX_THREADS, [&](std::size_t i) {
        if (options.stop.stop_requested()) {
            return;
        }
        tables[i] = _duka_fetch_chunk(chunks[i], feed_options);
        std::lock_guard lock(progress_mutex);
        ++done;
        candles += tables[i] ? tables[i]->size() : 0;
        if (options.progress) {
            try {
                options.progress(done, chunks.size(), candles);
            } catch (...) {
                // A failing progress display must not cost the download.
            }
        }
    });

    if (options.stop.stop_requested()) {
        throw DownloadError("Download stopped.");
    }
    const auto series = merge(tables);
    if (series.empty()) {
        throw DownloadError(std::string(NO_DATA));
    }
    replace_file(dir / std::string(PRICE_CACHE_FILE_NAME), series);
    return dir;
}

} // namespace orvex::pricedata
