#pragma once

#include "pricedata/feed/feed_client.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::pricedata::feed {

// The live table: rows keyed by the start of their bucket, in time order.
struct LiveTable {
    std::vector<std::string> columns;
    std::map<Timestamp, std::vector<double>> rows;
};

// The start of the bucket of interval_value time units that holds t. Throws FeedError
// "resampling not implemented for {time_unit}" for a unit it does not know.
Timestamp _resample_to_nearest(Timestamp t, std::string_view time_unit, int interval_value);

// Live candles built from the tick stream. Nothing is fetched before the first next().
class LiveFeed {
public:
    LiveFeed(int interval_value, std::string time_unit, std::string_view offer_side,
             FeedStream ticks);

    // The table after the next update (first the empty table), or nullptr once the tick
    // stream has ended. The same table is returned every time, updated in place. Throws
    // FeedError when the tick stream gives up.
    const LiveTable* next();

private:
    struct Candle {
        double open, high, low, close, volume;
    };
    void add_to_candle(const FeedRow& tick);

    int interval_value_;
    std::string time_unit_;
    bool ask_side_;
    FeedStream ticks_;
    LiveTable table_;
    bool started_ = false;
    bool ended_ = false;
    std::size_t tick_count_ = 0;
    Timestamp current_bucket_{};
    std::optional<Candle> candle_;
    std::optional<FeedRow> pending_tick_;
};

// Candles of interval_value time units (or of interval_value ticks for TIME_UNIT_TICK; single
// ticks when that is 1) of one instrument and offer side from start, following new ticks
// without end when end is absent. Throws FeedError before anything is fetched when
// interval_value is not positive or the time unit is unknown.
LiveFeed live_fetch(std::string_view instrument, int interval_value, std::string_view time_unit,
                    std::string_view offer_side, Timestamp start, std::optional<Timestamp> end,
                    int max_retries = DEFAULT_MAX_RETRIES, std::int64_t limit = DEFAULT_LIMIT,
                    bool debug = false, const FeedOptions& options = {});

} // namespace orvex::pricedata::feed
