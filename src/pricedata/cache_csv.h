#pragma once

#include "engine/candle_series.h"

#include <ostream>
#include <string>
#include <string_view>

namespace orvex::pricedata {

// The header line of the download cache file.
inline constexpr std::string_view CACHE_CSV_HEADER = "datetime,open,high,low,close,volume";

// "YYYY-MM-DD HH:MM:SS", with ".ffffff" when the instant has a fraction of a second.
std::string format_timestamp(engine::Timestamp t);

// Writes the series in the download cache format: the header line, then one line per candle
// with its time as format_timestamp gives it and the numbers in their shortest exact form.
void write_cache_csv(std::ostream& out, const engine::CandleSeries& s);

} // namespace orvex::pricedata
