#pragma once

#include "engine/candle_series.h"
#include "pricedata/csv/range_reader.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvex::pricedata::detail {

// Reads from begin to the end of the bytes without a cut, as reader.read would, on two threads:
// the first chunk settles the time format, then two threads read the two halves of the rest.
void read_in_two_halves(RangeReader& reader, std::size_t begin,
                        const std::vector<std::string_view>* first_row,
                        engine::CandleSeries::Columns& out);

} // namespace orvex::pricedata::detail
