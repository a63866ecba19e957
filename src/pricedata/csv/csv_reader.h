#pragma once

#include "base/time_zone.h"
#include "engine/candle_series.h"
#include "pricedata/csv/csv_layout.h"
#include "pricedata/csv/dt_formats.h"
#include "pricedata/file_report.h"
#include "pricedata/mapped_file.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

namespace orvex::pricedata {

// One price file as candles of the UTC days date_from to date_to (both inclusive, each
// optional), in file order. tz_offset is how many hours the file's times are ahead of UTC.
// Anything unusable in the file gives the empty series; only a file that cannot be opened
// fails (std::system_error).
engine::CandleSeries _read_single_csv(const std::filesystem::path& path,
                                      std::optional<std::chrono::year_month_day> date_from,
                                      std::optional<std::chrono::year_month_day> date_to,
                                      double tz_offset = 0.0);

// The first line (counted from 0) the table reader reads after line 0, so that no line whose
// UTC time falls on or after date_from is passed over; 0 means read everything.
std::size_t _estimate_skiprows(const std::filesystem::path& path, Encoding enc, char sep, int skip,
                               std::optional<std::chrono::year_month_day> date_from,
                               const ColMap& col_map, double tz_offset = 0.0);

// Each time minus tz_offset hours, as a UTC instant; a missing time stays missing.
std::vector<std::optional<engine::Timestamp>>
_localize_to_utc(const std::vector<std::optional<LocalDateTime>>& times, double tz_offset);

namespace detail {

// The candles of a file and what reading it came to (its report has no name).
struct FileRead {
    engine::CandleSeries::Columns columns;
    FileReport report;
};

// Reads the bytes of a file whose times are in zone. Times that carry their own offset are
// converted with it alone; with shift_own_offsets (as _read_single_csv does) the zone's offset
// is then taken off as well. mapped, when given, holds the bytes; the pages read are released
// as the reading goes on.
FileRead read_price_file(std::string_view bytes,
                         std::optional<std::chrono::year_month_day> date_from,
                         std::optional<std::chrono::year_month_day> date_to,
                         const base::TimeZone& zone, bool shift_own_offsets = false,
                         const MappedFile* mapped = nullptr);

} // namespace detail

} // namespace orvex::pricedata
