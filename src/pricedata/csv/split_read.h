#pragma once

#include "engine/candle_series.h"
#include "pricedata/csv/range_reader.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvex::pricedata::detail {

// Reads from begin to the end of the bytes without a cut, as reader.read would, on two threads:
// the first chunk settles the time format, then both threads take blocks of the rest in turn,
// and each block's rows join out in file order as soon as the blocks before it have.
void read_on_two_threads(RangeReader& reader, std::size_t begin,
                         const std::vector<std::string_view>* first_row,
                         engine::CandleSeries::Columns& out);

} // namespace orvex::pricedata::detail
