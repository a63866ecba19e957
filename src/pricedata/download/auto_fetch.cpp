/*
 * Brings a local price cache file up to date with one-minute XAU/USD bid candles for a requested
 * period. The period is cut into chunks, either all of it or just the stretches the cache lacks
 * plus the current day, and worker threads fetch them in parallel. A failed chunk travels as a
 * value beside the good ones, so one failure does not end the run. The results are then merged
 * with the earlier candles under a file lock and written through a replacement file. The binary
 * searches along the way rely on candle times being in ascending order.
 */
#include "pricedata/download/auto_fetch.h"

#include "base/file_lock.h"
#include "base/replacement_file.h"
#include "base/worker_pool.h"
#include "pricedata/cache_csv.h"
#include "pricedata/candle_columns.h"
#include "pricedata/csv/csv_reader.h"
#include "pricedata/feed/feed_constants.h"
#include "pricedata/feed/instruments.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace orvex::pricedata {

namespace {

constexpr std::string_view NO_DATA = "No data downloaded from Dukascopy for this period.";

// The chunks' candles in chunk order.
engine::CandleSeries::Columns downloaded(const std::vector<ChunkFetch>& fetched) {
    engine::CandleSeries::Columns all;
    for (const auto& f : fetched) {
        // A chunk without a table failed; its failure is collected separately by the caller.
        if (!f.table) {
            continue;
        }
        const auto& table = *f.table;
        const auto append = [&](std::vector<double>& to, std::string_view name) {
            const auto& from = table.column(name);
            to.insert(to.end(), from.begin(), from.end());
        };
        all.time.insert(all.time.end(), table.timestamp.begin(), table.timestamp.end());
        append(all.open, "open");
        append(all.high, "high");
        append(all.low, "low");
        append(all.close, "close");
        append(all.volume, "volume");
    }
    return all;
}

// Whether t lies in one of the spans, which are in time order and meet at most at their ends.
bool in_any(const std::vector<TimeSpan>& spans, engine::Timestamp t) {
    // The search finds the first span that starts after t, so a span holding t can only lie before
    // it. With spans 0-10 and 20-30 and t = 15, it finds the second, steps back to the first, sees
    // 15 > 10 and returns false.
    auto after =
        std::upper_bound(spans.begin(), spans.end(), t,
                         [](engine::Timestamp v, const TimeSpan& s) { return v < s.start; });
    // A time on a shared boundary belongs to both neighbours; the earlier one is looked at too.
    for (int back = 0; back < 2 && after != spans.begin(); ++back) {
        --after;
        if (t <= after->end) {
            return true;
        }
    }
    return false;
}

// The earlier cache file's candles in time order; none when it is missing or unreadable, for
// then everything is downloaded anew.
engine::CandleSeries earlier_candles(const std::filesystem::path& file) {
    // The error code overload reports a missing or inaccessible path as "no file" instead of
    // throwing.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) {
        return {};
    }
    try {
        engine::CandleSeries series = _read_single_csv(file, std::nullopt, std::nullopt);
        // Sorting is done only when needed, but sorted times are required: missing_chunks and
        // has_candle_in search them by halves.
        if (std::is_sorted(series.time().begin(), series.time().end())) {
            return series;
        }
        return engine::CandleSeries(detail::sorted_by_time(series.columns()));
    } catch (const std::exception&) {
        return {};
    }
}

// What tells whether another run replaced the file: its identity, size and last change.
struct FileStamp {
    ino_t inode = 0;
    // No real file has size -1, so a missing file never compares equal to an existing one, while
    // two missing ones do compare equal.
    off_t size = -1;
    std::int64_t changed_ns = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return {};
    }
    return {st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec};
}

bool has_candle_in(const engine::CandleSeries& series, TimeSpan period) {
    const auto& t = series.time();
    // The first candle at or after the start settles it: if that one lies past the end, so do the
    // later ones. Both ends of the period count as inside.
    const auto first = std::lower_bound(t.begin(), t.end(), period.start);
    return first != t.end() && *first <= period.end;
}

// Writes the file through a replacement, so that the cache is never left half-written.
void replace_file(const std::filesystem::path& file, const engine::CandleSeries& series) {
    base::ReplacementFile replacement(file);
    const auto fail = [&](std::error_code error) {
        // This always throws, so the code after a call to fail needs no return.
        throw std::filesystem::filesystem_error("Cannot write the price cache file",
                                                replacement.path(), file, error);
    };
    // All permissions without the three execute bits, that is 0777 less 0111, or 0666.
    if (const auto error = replacement.create(
            std::filesystem::perms::all & ~std::filesystem::perms::owner_exec &
            ~std::filesystem::perms::group_exec & ~std::filesystem::perms::others_exec)) {
        fail(error);
    }
    {
        // The inner scope ends the stream's life before commit is reached.
        std::ofstream out(replacement.path(), std::ios::binary | std::ios::trunc);
        if (out) {
            write_cache_csv(out, series);
            // Closing flushes the buffered rest, which can itself fail, for example on a full
            // disk; the stream is therefore tested after the close and not before.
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
    // The end date is included whole: 5 March ends at 23:59:59.999999, one microsecond before 6
    // March. The result may have its start at or after its end; the caller checks for that.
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
    // Neighbouring chunks share their boundary time, and the last one may be shorter. With a
    // length of 30 days, a period of 70 days gives chunks of 30, 30 and 10; an empty or reversed
    // period gives none.
    for (auto cur = period.start; cur < period.end;) {
        const auto next = std::min(cur + DOWNLOAD_CHUNK_LENGTH, period.end);
        chunks.push_back({cur, next});
        cur = next;
    }
    return chunks;
}

std::vector<DownloadChunk> missing_chunks(const std::vector<engine::Timestamp>& times,
                                          DownloadChunk period, engine::Timestamp now) {
    std::vector<TimeSpan> stretches = uncovered(times, period);
    const auto first = std::lower_bound(times.begin(), times.end(), period.start);
    // Without a single cached candle in the period there is nothing to build on, so the whole
    // period is fetched.
    if (first == times.end() || *first > period.end) {
        return download_chunks(period);
    }
    // Midnight UTC of the current day. Today is fetched again even where candles exist, because
    // the day is still growing: at 14:30 the stretch starts at 00:00.
    const engine::Timestamp today = std::chrono::floor<std::chrono::days>(now);
    if (period.end > today) {
        stretches.push_back({std::max(period.start, today), period.end});
    }
    // Today's stretch was appended last but may start before or inside another one, and the merge
    // below compares each stretch only with the one before it.
    std::sort(stretches.begin(), stretches.end(),
              [](const TimeSpan& a, const TimeSpan& b) { return a.start < b.start; });
    std::vector<TimeSpan> merged;
    for (const TimeSpan& s : stretches) {
        if (!merged.empty() && s.start <= merged.back().end) {
            // The larger end is kept because a stretch can lie wholly inside the previous one: 1-9
            // followed by 3-5 must stay 1-9.
            merged.back().end = std::max(merged.back().end, s.end);
        } else {
            merged.push_back(s);
        }
    }
    // Splitting comes after merging, so overlapping stretches are not downloaded twice.
    std::vector<DownloadChunk> chunks;
    for (const TimeSpan& s : merged) {
        const auto part = download_chunks(s);
        chunks.insert(chunks.end(), part.begin(), part.end());
    }
    return chunks;
}

// Turns standard exceptions into a FailedChunk, so the result holds either a table or a failure
// and the worker goes on to other chunks. The flag marks an unreachable feed, whose reason the
// caller may report as the cause.
ChunkFetch _duka_fetch_chunk(const DownloadChunk& chunk, const feed::FeedOptions& options) {
    try {
        return {feed::fetch(feed::INSTRUMENT_FX_METALS_XAU_USD, feed::INTERVAL_MIN_1,
                            feed::OFFER_SIDE_BID, chunk.start, chunk.end, feed::DEFAULT_MAX_RETRIES,
                            feed::DEFAULT_LIMIT, false, options),
                std::nullopt};
    } catch (const feed::FeedUnreachable& e) {
        return {std::nullopt, FailedChunk{chunk, e.reason, true}};
    } catch (const std::exception& e) {
        return {std::nullopt, FailedChunk{chunk, e.what(), false}};
    }
}

DownloadResult _auto_fetch_csv(std::optional<std::chrono::year_month_day> date_from,
                               std::optional<std::chrono::year_month_day> date_to,
                               const std::filesystem::path& dir, const DownloadOptions& options) {
    std::filesystem::create_directories(dir);

    const auto now =
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
    const DownloadChunk period = download_period(date_from, date_to, now);
    if (!(period.start < period.end)) {
        throw DownloadError(std::string(NO_DATA));
    }
    const auto file = dir / std::string(PRICE_CACHE_FILE_NAME);
    // The stamp is taken before the read. If another run replaces the file in between, the later
    // comparison sees a difference and reads again; taken afterwards, the stamp would hide that
    // change.
    const FileStamp read_stamp = stamp_of(file);
    engine::CandleSeries earlier = earlier_candles(file);
    // A full download ignores the cache when planning, yet the earlier candles still take part in
    // the merge.
    const auto chunks =
        options.full ? download_chunks(period) : missing_chunks(earlier.time(), period, now);
    DownloadResult result{dir, {}, chunks.size(), false};
    if (chunks.empty()) {
        return result;
    }

    feed::FeedOptions feed_options;
    feed_options.service_url = options.service_url;
    feed_options.retry_wait = options.retry_wait;
    feed_options.on_retry = options.on_retry;
    feed_options.stop = options.stop;

    // One slot per chunk: each worker writes only its own, so no lock is needed and chunk order
    // survives whatever order the downloads finish in.
    std::vector<ChunkFetch> fetched(chunks.size());
    std::size_t done = 0;
    std::size_t candles = 0;
    std::mutex progress_mutex;
    base::for_each_index(chunks.size(), DOWNLOAD_MAX_THREADS, [&](std::size_t i) {
        if (options.stop.stop_requested()) {
            // The slot stays without table or failure and would pass for an arrived chunk below;
            // the stop check after the loop throws before that can happen.
            return;
        }
        fetched[i] = _duka_fetch_chunk(chunks[i], feed_options);
        // Locked only after the fetch, so downloads overlap while the counters and the progress
        // callback are handled one at a time. A slow callback holds up the other workers.
        std::lock_guard lock(progress_mutex);
        ++done;
        candles += fetched[i].table ? fetched[i].table->size() : 0;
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
    // Another run may have written the file since it was read: the merge goes into that one.
    const base::FileLock lock(
        file,
        [&options] {
            if (options.on_wait) {
                options.on_wait(std::string(WAITING_FOR_CACHE));
            }
        },
        options.stop);
    // A stop may also come during the wait for the lock, and nothing has been written yet.
    if (options.stop.stop_requested()) {
        throw DownloadError("Download stopped.");
    }
    if (stamp_of(file) != read_stamp) {
        earlier = earlier_candles(file);
    }
    // Earlier candles give way in the chunks that arrived and stay everywhere else: outside the
    // period, and where a chunk failed.
    std::vector<TimeSpan> arrived;
    std::optional<std::string> cause;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        if (const auto& failure = fetched[i].failure) {
            result.failed.push_back(*failure);
            if (failure->unreachable && !cause) {
                cause = failure->reason;
            }
        } else {
            // A chunk that came back with an empty table also counts as arrived.
            arrived.push_back(chunks[i]);
        }
    }
    if (arrived.empty()) {
        // With every chunk failed, the cache alone is enough if it has candles in the period and
        // no gaps, as when only the refresh of today failed. The failures stay listed in the
        // result.
        if (has_candle_in(earlier, period) && uncovered(earlier.time(), period).empty()) {
            result.cached_only = true;
            return result;
        }
        throw DownloadError(std::string(NO_DATA), cause, result.failed);
    }

    engine::CandleSeries::Columns all = downloaded(fetched);
    // Must be read before the kept rows are appended, since afterwards the columns mix new and
    // earlier candles.
    const bool fresh = !all.time.empty();
    std::vector<std::size_t> kept;
    const auto& times = earlier.time();
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (!in_any(arrived, times[i])) {
            kept.push_back(i);
        }
    }
    detail::append_columns(all, detail::select_rows(earlier.columns(), kept));
    // Kept rows stand behind the downloaded ones, so days 10-12 may be followed by days 1-9 until
    // this sort.
    const engine::CandleSeries series(detail::sorted_by_time(std::move(all)));
    // Checked before writing, so a run that ends without candles for the period leaves the file
    // untouched.
    if (!has_candle_in(series, period)) {
        throw DownloadError(std::string(NO_DATA), cause, result.failed);
    }
    // Nothing new leaves the earlier file as it is, and the loader's cache valid.
    if (fresh || options.full) {
        replace_file(file, series);
    }
    return result;
}

} // namespace orvex::pricedata
