#pragma once

#include "engine/candle_series.h"
#include "pricedata/download/download_result.h"
#include "pricedata/feed/feed_client.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::pricedata {

inline constexpr std::string_view PRICE_CACHE_FILE_NAME = "xauusd_m1.csv";
inline constexpr std::chrono::days DOWNLOAD_CHUNK_LENGTH{30};
inline constexpr std::size_t DOWNLOAD_MAX_THREADS = 12;

// Where and how the download reaches the chart-data service, and who hears of its progress.
struct DownloadOptions {
    std::string service_url = std::string(feed::DEFAULT_SERVICE_URL);
    std::chrono::milliseconds retry_wait{1000};
    // Called after every finished chunk with the chunks done, the total and the candles
    // received so far, on the worker thread that finished it; calls never overlap.
    std::function<void(std::size_t done, std::size_t total, std::size_t candles)> progress;
    // Told of each failed request that is retried, in a user-facing line; called on the
    // worker threads, possibly at the same time.
    std::function<void(const std::string&)> on_retry;
    // Told, in a user-facing line, when the download has to wait for another run to finish
    // writing the cache file.
    std::function<void(const std::string&)> on_wait;
    // Downloads the whole period even where the earlier cache file holds its candles; the
    // file's candles outside the period stay.
    bool full = false;
    // A stop request ends the download within about a second, with DownloadError.
    std::stop_token stop;
};

// The download period for optional dates (UTC days, inclusive) at the instant now: from
// 00:00 of date_from, or 30 days before the end; to the last microsecond of date_to, or now.
DownloadChunk download_period(std::optional<std::chrono::year_month_day> date_from,
                              std::optional<std::chrono::year_month_day> date_to,
                              engine::Timestamp now);

// The period cut into chunks of at most 30 days; neighbours share their boundary instant.
std::vector<DownloadChunk> download_chunks(DownloadChunk period);

// The chunks to download for the period when the cache file holds the candles at times: the
// stretches they leave uncovered and the current day (its candles may have grown since), or the
// whole period when no candle of the file lies in it.
std::vector<DownloadChunk> missing_chunks(const std::vector<engine::Timestamp>& times,
                                          DownloadChunk period, engine::Timestamp now);

// The 1-minute XAU/USD bid candles of one chunk, or why the fetch failed.
struct ChunkFetch {
    std::optional<feed::FeedTable> table;
    std::optional<FailedChunk> failure;
};
ChunkFetch _duka_fetch_chunk(const DownloadChunk& chunk, const feed::FeedOptions& options = {});

// The line a download gives while another run writes the cache file.
inline constexpr std::string_view WAITING_FOR_CACHE =
    "Waiting for another ORVEX run to finish writing the price cache \u2026";

// Downloads the period's 1-minute XAU/USD bid candles into xauusd_m1.csv in folder (created
// when missing; the application's is the price cache of settings::Paths). Only what the earlier
// file lacks is fetched (all of it with options.full) and merged with the file's candles, which
// also fill in for failed chunks. The merge and the write hold the cache file's lock, and merge
// into the file as another run may have left it meanwhile. Throws DownloadError "No data
// downloaded from Dukascopy for this period." when no candle of the period arrived (with the
// failed chunks) and "Download stopped." after a stop request, leaving an earlier file
// untouched, and the system's error when the folder or the file cannot be written.
DownloadResult _auto_fetch_csv(std::optional<std::chrono::year_month_day> date_from,
                               std::optional<std::chrono::year_month_day> date_to,
                               const std::filesystem::path& folder,
                               const DownloadOptions& options = {});

} // namespace orvex::pricedata
