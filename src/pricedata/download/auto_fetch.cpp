#include "pricedata/download/auto_fetch.h"

#include "app/config/base_dir.h"
#include "pricedata/cache_csv.h"
#include "pricedata/candle_columns.h"
#include "pricedata/feed/feed_constants.h"
#include "pricedata/feed/instruments.h"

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

constexpr std::string_view _NO_DATA = "No data downloaded from Dukascopy for this period.";

// The chunks' candles in chunk order, sorted by time, one candle per time (the first).
engine::CandleSeries _merge(const std::vector<std::optional<feed::FeedTable>>& tables) {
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

std::string _temp_suffix() {
    static std::mutex mutex;
    static std::mt19937_64 engine{std::random_device{}()};
    std::lock_guard lock(mutex);
    char text[24];
    std::snprintf(text, sizeof text, ".%016llx.tmp", static_cast<unsigned long long>(engine()));
    return text;
}

// Writes the file under a temporary name beside it and renames it over the old one, so that
// the cache is never left half-written.
void _replace_file(const std::filesystem::path& file, const engine::CandleSeries& series) {
    std::filesystem::path temp = file;
    temp += _temp_suffix();
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (out) {
            write_cache_csv(out, series);
            out.close();
        }
        if (!out) {
            const std::error_code error(errno != 0 ? errno : EIO, std::generic_category());
            std::error_code ignored;
            std::filesystem::remove(temp, ignored);
            throw std::filesystem::filesystem_error("Cannot write the price cache file", temp,
                                                    error);
        }
    }
    // The data must be on disk before the name points at it, or a power cut right after
    // the rename could leave an empty cache file.
    if (const int fd = ::open(temp.c_str(), O_RDONLY); fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    std::error_code error;
    std::filesystem::rename(temp, file, error);
    if (error) {
        std::error_code ignored;
        std::filesystem::remove(temp, ignored);
        throw std::filesystem::filesystem_error("Cannot write the price cache file", temp, file,
                                                error);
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
                                      std::optional<std::filesystem::path> folder,
                                      const DownloadOptions& options) {
    const std::filesystem::path dir =
        folder ? *folder : app::BASE_DIR() / std::string(PRICE_CACHE_DIR_NAME);
    std::filesystem::create_directories(dir);

    const auto now =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const auto chunks = download_chunks(download_period(date_from, date_to, now));
    if (chunks.empty()) {
        throw DownloadError(std::string(_NO_DATA));
    }

    feed::FeedOptions feed_options;
    feed_options.service_url = options.service_url;
    feed_options.retry_wait = options.retry_wait;
    feed_options.on_retry = options.on_retry;

    std::vector<std::optional<feed::FeedTable>> tables(chunks.size());
    std::atomic<std::size_t> next_chunk{0};
    std::size_t done = 0;
    std::mutex progress_mutex;
    {
        std::vector<std::jthread> pool;
        const std::size_t threads = std::min(chunks.size(), DOWNLOAD_MAX_THREADS);
        for (std::size_t t = 0; t < threads; ++t) {
            pool.emplace_back([&] {
                for (std::size_t i = next_chunk++; i < chunks.size(); i = next_chunk++) {
                    tables[i] = _duka_fetch_chunk(chunks[i], feed_options);
                    std::lock_guard lock(progress_mutex);
                    ++done;
                    if (options.progress) {
                        try {
                            options.progress(done, chunks.size());
                        } catch (...) {
                            // A failing progress display must not cost the download.
                        }
                    }
                }
            });
        }
    }

    const auto series = _merge(tables);
    if (series.empty()) {
        throw DownloadError(std::string(_NO_DATA));
    }
    _replace_file(dir / std::string(PRICE_CACHE_FILE_NAME), series);
    return dir;
}

} // namespace orvex::pricedata
