/*
 * Gathers ticks into one open minute and appends it to the output columns when a tick of another
 * minute arrives. The open minute lives only in the object, so finish must be called after the
 * last tick for that minute to be written.
 */
#include "pricedata/csv/tick_candles.h"

#include "signal/gold_band.h"

#include <algorithm>
#include <cmath>

namespace orvex::pricedata::detail {

namespace {

constexpr std::int64_t US_PER_MINUTE = 60LL * 1000000LL;

} // namespace

RowFate TickCandles::add(std::int64_t utc_us, double price, double volume, Columns& out) {
    if (!std::isnan(price)) {
        if (!signal::in_gold_band(price)) {
            return RowFate::out_of_band;
        }
        // Stored before the period check, so that a tick ahead of from_us_ still supplies the
        // price that later ticks without one carry.
        last_price_ = price;
        priced_ = true;
    }
    if ((from_us_ && utc_us < *from_us_) || (to_us_ && utc_us >= *to_us_)) {
        return RowFate::out_of_period;
    }
    if (!priced_) {
        return RowFate::out_of_band; // no price known yet
    }
    // Rounds down for times before 1970 too: at -1 the inner % gives -1, the sum is 59999999, and
    // the start is -60000000.
    const std::int64_t start = utc_us - ((utc_us % US_PER_MINUTE) + US_PER_MINUTE) % US_PER_MINUTE;
    const double v = sum_volume_ ? (std::isnan(volume) ? 0.0 : volume) : 1.0;
    if (minute_ && minute_->start_us == start) {
        minute_->high = std::max(minute_->high, last_price_);
        minute_->low = std::min(minute_->low, last_price_);
        minute_->close = last_price_;
        minute_->volume += v;
        return RowFate::kept;
    }
    finish(out);
    minute_ = Minute{start, last_price_, last_price_, last_price_, last_price_, v};
    return RowFate::kept;
}

void TickCandles::finish(Columns& out) {
    if (!minute_) {
        return;
    }
    out.time.emplace_back(std::chrono::microseconds{minute_->start_us});
    out.open.push_back(minute_->open);
    out.high.push_back(minute_->high);
    out.low.push_back(minute_->low);
    out.close.push_back(minute_->close);
    out.volume.push_back(minute_->volume);
    minute_.reset();
}

} // namespace orvex::pricedata::detail
