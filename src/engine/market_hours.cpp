/*
 * Measures how much trading time lies between two moments and decides from it whether candles are
 * missing. market_time does the counting, longest_data_gap sets the limit for the candle length,
 * and data_gap compares the two; gap_between applies that to neighbouring candles and stops at the
 * first gap.
 */
#include "engine/market_hours.h"

#include <algorithm>

namespace orvex::engine {

using namespace std::chrono;

namespace {

constexpr hours LONGEST_GAP{8};
constexpr double GAP_CANDLES = 3.0;

} // namespace

microseconds market_time(Timestamp start, Timestamp end) {
    microseconds open{0};
    // Walks whole UTC days and clips each one's open hours to the range: Friday 20:00 to Sunday
    // 23:30 gives 1 hour plus 30 minutes.
    for (sys_days day = floor<days>(start); Timestamp(day) < end; day += days(1)) {
        const year_month_day date{day};
        if ((date.month() == December && date.day() == 25d) ||
            (date.month() == January && date.day() == 1d)) {
            continue;
        }
        Timestamp from = day;
        Timestamp to = day + days(1);
        const weekday wd{day};
        if (wd == Saturday) {
            continue;
        }
        if (wd == Friday) {
            to = day + hours(21);
        } else if (wd == Sunday) {
            from = day + hours(23);
        }
        from = std::max(from, start);
        to = std::min(to, end);
        if (from < to) {
            open += to - from;
        }
    }
    return open;
}

microseconds longest_data_gap(double candle_secs) {
    const auto candles = duration_cast<microseconds>(duration<double>(GAP_CANDLES * candle_secs));
    // Four-hour candles keep the 8 hours; daily candles get 72.
    return candle_secs > duration<double>(LONGEST_GAP).count() ? candles : LONGEST_GAP;
}

bool data_gap(Timestamp from, Timestamp to, double candle_secs) {
    const microseconds limit = longest_data_gap(candle_secs);
    // Trading time never exceeds the wall-clock time: most stretches are decided without
    // counting.
    return to - from > limit && market_time(from, to) > limit;
}

bool gap_between(std::span<const Timestamp> times, std::size_t first, std::size_t last,
                 double candle_secs) {
    const microseconds limit = longest_data_gap(candle_secs);
    // Starts after first, so a gap before that candle does not count, and first equal to last
    // yields false.
    for (std::size_t i = first + 1; i <= last && i < times.size(); ++i) {
        if (times[i] - times[i - 1] > limit && data_gap(times[i - 1], times[i], candle_secs)) {
            return true;
        }
    }
    return false;
}

} // namespace orvex::engine
