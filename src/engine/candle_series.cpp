/*
 * Builds a series by drawing its number, checking the column lengths and moving the columns into
 * shared immutable storage.
 */
#include "engine/candle_series.h"

#include <atomic>
#include <stdexcept>
#include <utility>

namespace orvex::engine {

namespace {

std::uint64_t next_series_id() {
    static std::atomic<std::uint64_t> counter{0};
    // The atomic increment gives concurrent constructions distinct numbers, starting at 1.
    return ++counter;
}

} // namespace

CandleSeries::CandleSeries() : CandleSeries(Columns{}) {}

CandleSeries::CandleSeries(Columns columns) : id_(next_series_id()) {
    const auto n = columns.time.size();
    // A mismatch throws after a number was drawn, leaving a gap.
    if (columns.open.size() != n || columns.high.size() != n || columns.low.size() != n ||
        columns.close.size() != n || columns.volume.size() != n) {
        throw std::invalid_argument("CandleSeries: columns of different lengths");
    }
    cols_ = std::make_shared<const Columns>(std::move(columns));
}

} // namespace orvex::engine
