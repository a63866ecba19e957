#pragma once

#include "pricedata/csv/ext_times.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace orvex::pricedata::detail {

// The order of day and month in a file's dates ("02/01/2024", "02.01.2024"), from the field
// `column` of every line from `begin` on: a first field above 12 anywhere means the day comes
// first, a second field above 12 the month; when every date fits both orders, the order whose
// steps from one date to the next are the more regular (those of trading days). Nothing when
// the dates cannot tell.
std::optional<DateOrder> decide_date_order(std::string_view bytes, std::size_t begin, char sep,
                                           std::size_t column);

} // namespace orvex::pricedata::detail
