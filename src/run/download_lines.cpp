/*
 * Words the terminal lines about failed price downloads and stretches without candles.
 * download_notes chooses between one line per failed chunk and a single line for a run that goes
 * on with its cache.
 */
#include "run/download_lines.h"

#include "pricedata/cache_csv.h"

namespace orvex::run::lines {

namespace {

constexpr std::size_t DATE_LENGTH = 10;   // YYYY-MM-DD
constexpr std::size_t MINUTE_LENGTH = 16; // YYYY-MM-DD HH:MM

// Relies on format_timestamp beginning with the date; the cut drops the time of day.
std::string date_text(engine::Timestamp t) {
    return pricedata::format_timestamp(t).substr(0, DATE_LENGTH);
}

std::string minute_text(engine::Timestamp t) {
    return pricedata::format_timestamp(t).substr(0, MINUTE_LENGTH);
}

} // namespace

LogLine failed_chunk(const pricedata::FailedChunk& failed) {
    return {"  \u26a0  No candles downloaded for " + date_text(failed.chunk.start) + " to " +
                date_text(failed.chunk.end) + ": " + failed.reason,
            Tag::Warn};
}

LogLine unreachable(const std::string& reason) {
    return {"  Cannot reach the chart-data service: " + reason, Tag::Loss};
}

LogLine cached_only(const std::string& reason) {
    return {"  \u26a0  No candles downloaded (" + reason +
                "); going on with the cached candles, which cover the period.",
            Tag::Warn};
}

std::vector<LogLine> download_notes(const pricedata::DownloadResult& result) {
    // When the cache carries the run, the first failure's reason stands for all of them. The check
    // for an empty list keeps front() valid.
    if (result.cached_only && !result.failed.empty()) {
        return {cached_only(result.failed.front().reason)};
    }
    // Stays empty when no chunk failed, so nothing is written.
    std::vector<LogLine> out;
    for (const auto& failed : result.failed) {
        out.push_back(failed_chunk(failed));
    }
    return out;
}

LogLine price_hole(const pricedata::TimeSpan& hole) {
    // Told to the minute, since a hole can begin and end within one day.
    return {"  \u26a0  No candles from " + minute_text(hole.start) + " to " +
                minute_text(hole.end) + " UTC: trades in this stretch lack price data.",
            Tag::Warn};
}

} // namespace orvex::run::lines
