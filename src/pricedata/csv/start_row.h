#pragma once

#include "pricedata/csv/csv_layout.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex::pricedata::detail {

// Where the table reader starts so that no line whose UTC time falls on or after date_from is
// passed over, the file's times being at least from_offset_us ahead of UTC there: a byte offset
// at a line start, 0 to read everything, the size when the whole file precedes the period.
std::size_t estimate_start(std::string_view bytes, Encoding enc, char sep, int skip,
                           std::optional<std::chrono::year_month_day> date_from,
                           const ColMap& col_map, std::int64_t from_offset_us);

} // namespace orvex::pricedata::detail
