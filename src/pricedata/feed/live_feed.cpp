/*
 * Turns a stream of bid and ask ticks into a table of candles that is updated in place. live_fetch
 * checks its arguments and wraps a tick stream in a LiveFeed, whose next() pulls at most one tick
 * per call, finds its bucket and folds it into the open candle. A tick that opens a new bucket is
 * held back for one call, so that the caller sees the finished candle first. The returned pointer
 * leads into the LiveFeed itself and must not outlive it.
 */
#include "pricedata/feed/live_feed.h"

#include "pricedata/feed/feed_constants.h"

#include <algorithm>
#include <chrono>

namespace orvex::pricedata::feed {

// Seconds, minutes and hours are counted within the next larger unit: 10:47 with 15 minutes goes
// back 47 % 15 = 2, to 10:45. If the interval does not divide 60 or 24 evenly, the last bucket
// before the restart is shorter.
Timestamp _resample_to_nearest(Timestamp t, std::string_view time_unit, int interval_value) {
    using namespace std::chrono;
    if (interval_value <= 0) {
        throw FeedError("interval_value must be greater than 0");
    }
    const auto n = static_cast<unsigned>(interval_value);
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss hms{t - day};
    if (time_unit == TIME_UNIT_SEC) {
        return floor<seconds>(t) - seconds(hms.seconds().count() % n);
    }
    if (time_unit == TIME_UNIT_MIN) {
        return floor<minutes>(t) - minutes(hms.minutes().count() % n);
    }
    if (time_unit == TIME_UNIT_HOUR) {
        return floor<hours>(t) - hours(hms.hours().count() % n);
    }
    if (time_unit == TIME_UNIT_DAY) {
        return day - days(static_cast<unsigned>(ymd.day()) % n);
    }
    if (time_unit == TIME_UNIT_WEEK) {
        // For one week, Monday goes back 1 day and Sunday 7 % 7 = 0 days, so a week starts on
        // Sunday.
        const unsigned monday_based = weekday(day).iso_encoding() - 1;
        return day - days((monday_based + 1) % (7 * n));
    }
    if (time_unit == TIME_UNIT_MONTH) {
        // Months count from zero: August is 7, and with 3 months 7 % 3 = 1 leads back to 1 July.
        const unsigned month_index = static_cast<unsigned>(ymd.month()) - 1;
        const year_month first = ymd.year() / ymd.month() - months(month_index % n);
        return sys_days(first / 1);
    }
    if (time_unit == TIME_UNIT_TICK) {
        return t;
    }
    throw FeedError("resampling not implemented for " + std::string(time_unit));
}

LiveFeed::LiveFeed(int interval_value, std::string time_unit, std::string_view offer_side,
                   FeedStream ticks)
    : interval_value_(interval_value), time_unit_(std::move(time_unit)),
      ask_side_(offer_side == OFFER_SIDE_ASK), ticks_(std::move(ticks)) {
    // Reads the members because time_unit has already been moved from.
    const bool single_ticks = time_unit_ == TIME_UNIT_TICK && interval_value_ == 1;
    table_.columns =
        single_ticks ? columns_for_interval(INTERVAL_TICK) : columns_for_interval(INTERVAL_MIN_1);
}

const LiveTable* LiveFeed::next() {
    if (!started_) {
        started_ = true;
        return &table_;
    }
    if (pending_tick_) {
        const FeedRow tick = std::move(*pending_tick_);
        pending_tick_.reset();
        add_to_candle(tick);
        return &table_;
    }
    if (ended_) {
        return nullptr;
    }
    std::optional<FeedRow> tick = ticks_.next();
    // The last candle is already in the table, since add_to_candle writes its row after each tick.
    if (!tick) {
        ended_ = true;
        return nullptr;
    }
    const std::size_t k = tick_count_++;
    const Timestamp time{std::chrono::milliseconds(tick->time_ms)};
    const bool by_ticks = time_unit_ == TIME_UNIT_TICK;
    if (by_ticks && interval_value_ == 1) {
        table_.rows[time] = tick->values;
        return &table_;
    }
    // Candles of a number of ticks are keyed by the time of their first tick.
    const Timestamp bucket =
        by_ticks ? time : _resample_to_nearest(time, time_unit_, interval_value_);
    // With 3 ticks per candle, ticks 0, 3 and 6 each open one.
    const bool new_bucket = by_ticks ? k % static_cast<std::size_t>(interval_value_) == 0
                                     : k == 0 || bucket != current_bucket_;
    if (new_bucket) {
        if (candle_) {
            const Candle& c = *candle_;
            table_.rows[current_bucket_] = {c.open, c.high, c.low, c.close, c.volume};
            // Candle and bucket change together before the return: the next call adds the held
            // tick under current_bucket_, and a leftover candle would carry old prices into the
            // new row.
            candle_.reset();
            current_bucket_ = bucket;
            pending_tick_ = std::move(tick);
            return &table_;
        }
        current_bucket_ = bucket;
    }
    add_to_candle(*tick);
    return &table_;
}

void LiveFeed::add_to_candle(const FeedRow& tick) {
    const double price = ask_side_ ? tick.values[1] : tick.values[0];
    const double volume = ask_side_ ? tick.values[3] : tick.values[2];
    if (!candle_) {
        // Volume starts at zero because this tick's own volume is added below.
        candle_ = Candle{price, price, price, price, 0.0};
    }
    Candle& c = *candle_;
    c.close = price;
    c.high = std::max(c.high, c.close);
    c.low = std::min(c.low, c.close);
    c.volume += volume;
    table_.rows[current_bucket_] = {c.open, c.high, c.low, c.close, c.volume};
}

LiveFeed live_fetch(std::string_view instrument, int interval_value, std::string_view time_unit,
                    std::string_view offer_side, Timestamp start, std::optional<Timestamp> end,
                    int max_retries, std::int64_t limit, bool debug, const FeedOptions& options) {
    if (interval_value <= 0) {
        throw FeedError("interval_value must be greater than 0");
    }
    // Called only for its exception, so that an unknown unit fails here and not at the first tick.
    _resample_to_nearest(
        std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now()),
        time_unit, interval_value);
    const FeedOptions stream_options = debug ? debug_diagnostics(options) : options;
    return LiveFeed(interval_value, std::string(time_unit), offer_side,
                    _stream(instrument, INTERVAL_TICK, offer_side, start, end, max_retries, limit,
                            stream_options));
}

} // namespace orvex::pricedata::feed
