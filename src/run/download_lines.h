#pragma once

#include "pricedata/download/download_result.h"
#include "run/run_listener.h"

#include <string>
#include <vector>

// The terminal lines about the price download and the candles' coverage, each with its tag.
namespace orvex::run::lines {

// "  ⚠  No candles downloaded for 2024-03-01 to 2024-03-31: {reason}"
LogLine failed_chunk(const pricedata::FailedChunk& failed);
// The network failure behind "No data downloaded ...", written before it.
LogLine unreachable(const std::string& reason);
// Every chunk failed and the run goes on with the cached candles.
LogLine cached_only(const std::string& reason);
// What a download could not fetch: one line per failed chunk, or the cached-candles line.
std::vector<LogLine> download_notes(const pricedata::DownloadResult& result);
// A stretch of the period without candles.
LogLine price_hole(const pricedata::TimeSpan& hole);

} // namespace orvex::run::lines
