#include "engine/candle_series.h"

#include <atomic>
#include <stdexcept>

namespace orvex::engine {

namespace {

std::uint64_t _next_series_id() {
    static std::atomic<std::uint64_t> counter{0};
    return ++counter;
}

} // namespace

CandleSeries::CandleSeries() : id_(_next_series_id()) {}

CandleSeries::CandleSeries(Columns columns) : id_(_next_series_id()), cols_(std::move(columns)) {
    const auto n = cols_.time.size();
    if (cols_.open.size() != n || cols_.high.size() != n || cols_.low.size() != n ||
        cols_.close.size() != n || cols_.volume.size() != n) {
        throw std::invalid_argument("CandleSeries: columns of different lengths");
    }
}

} // namespace orvex::engine
