#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orvex::engine {

// A UTC instant with microsecond resolution.
using Timestamp = std::chrono::sys_time<std::chrono::microseconds>;

// A table of price candles stored by column. Immutable once built; every series carries
// a running number that is unique for the life of the process, so caches can key on it.
// Copies share the columns and the number (copying is cheap); a moved-from series stays intact.
class CandleSeries {
public:
    struct Columns {
        std::vector<Timestamp> time;
        std::vector<double> open, high, low, close, volume;
    };

    CandleSeries(); // the empty series
    // All columns must have the same length.
    explicit CandleSeries(Columns columns);
    CandleSeries(const CandleSeries&) = default;
    CandleSeries& operator=(const CandleSeries&) = default;

    std::uint64_t id() const { return id_; }
    std::size_t size() const { return cols_->time.size(); }
    bool empty() const { return cols_->time.empty(); }

    const std::vector<Timestamp>& time() const { return cols_->time; }
    const std::vector<double>& open() const { return cols_->open; }
    const std::vector<double>& high() const { return cols_->high; }
    const std::vector<double>& low() const { return cols_->low; }
    const std::vector<double>& close() const { return cols_->close; }
    const std::vector<double>& volume() const { return cols_->volume; }
    const Columns& columns() const { return *cols_; }

private:
    std::uint64_t id_;
    std::shared_ptr<const Columns> cols_; // never null
};

} // namespace orvex::engine
