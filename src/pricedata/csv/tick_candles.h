#pragma once

#include "pricedata/candle_columns.h"
#include "pricedata/csv/read_stats.h"

#include <cstdint>
#include <optional>

namespace orvex::pricedata::detail {

// Builds 1-minute bid candles from ticks in file order: open the first price of the minute, high
// and low the largest and smallest, close the last; volume the ticks' summed volume, or their
// count. A tick that writes no price carries the last one known (MetaTrader writes a field only
// when it changed). Ticks outside the gold band or the period [from_us, to_us) are left out.
class TickCandles {
public:
    TickCandles(bool sum_volume, std::optional<std::int64_t> from_us,
                std::optional<std::int64_t> to_us)
        : sum_volume_(sum_volume), from_us_(from_us), to_us_(to_us) {}

    // A tick at the UTC instant; price NaN when it wrote none.
    RowFate add(std::int64_t utc_us, double price, double volume, Columns& out);
    // Writes the last minute.
    void finish(Columns& out);

private:
    struct Minute {
        std::int64_t start_us;
        double open, high, low, close, volume;
    };

    bool sum_volume_;
    std::optional<std::int64_t> from_us_, to_us_;
    double last_price_ = 0.0;
    bool priced_ = false;
    std::optional<Minute> minute_;
};

} // namespace orvex::pricedata::detail
