#pragma once

#include "engine/candle_series.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace orvex::pricedata::detail {

using Columns = engine::CandleSeries::Columns;

// Calls fn once per candle column (time, open, high, low, close, volume), each time with that
// column of every set given.
template <class Fn, class... Sets> void for_each_column(Fn&& fn, Sets&&... sets) {
    fn(sets.time...);
    fn(sets.open...);
    fn(sets.high...);
    fn(sets.low...);
    fn(sets.close...);
    fn(sets.volume...);
}

// Asks for huge pages for the bytes: filling a large column page by page costs one fault per
// 4 KB otherwise, which is much of the reading time on virtual machines.
void advise_huge_pages(const void* data, std::size_t bytes);

// Reserves room for n values, on huge pages where the system has them.
template <class T> void reserve_huge(std::vector<T>& v, std::size_t n) {
    v.reserve(n);
    advise_huge_pages(v.data(), n * sizeof(T));
}

// Reserves room for n rows in every column.
void reserve_columns(Columns& c, std::size_t n);

// Keeps the first n rows.
void truncate_columns(Columns& c, std::size_t n);

// Appends the rows of from to to, freeing each column of from once it is copied.
void append_columns(Columns& to, Columns from);

// The rows at the given positions, in that order.
Columns select_rows(const Columns& c, const std::vector<std::size_t>& rows);

// The rows sorted by time; of rows with the same time the one that came first stays.
Columns sorted_by_time(Columns c);

} // namespace orvex::pricedata::detail
