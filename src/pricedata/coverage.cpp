#include "pricedata/coverage.h"

#include <algorithm>

namespace orvex::pricedata {

namespace {

using namespace std::chrono;
using engine::Timestamp;

constexpr minutes CANDLE_LENGTH{1};

// The candles of period: the positions [first, last) of times.
std::pair<std::size_t, std::size_t> within(const std::vector<Timestamp>& times, TimeSpan period) {
    const auto first = std::lower_bound(times.begin(), times.end(), period.start);
    const auto last = std::upper_bound(first, times.end(), period.end);
    return {static_cast<std::size_t>(first - times.begin()),
            static_cast<std::size_t>(last - times.begin())};
}

bool longer_than_quiet(Timestamp start, Timestamp end) {
    // Market time never exceeds the wall-clock time: most gaps are decided without counting.
    return end - start > LONGEST_QUIET_STRETCH && market_time(start, end) > LONGEST_QUIET_STRETCH;
}

} // namespace

microseconds market_time(Timestamp start, Timestamp end) {
    microseconds open{0};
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

std::vector<TimeSpan> price_holes(const std::vector<Timestamp>& times, TimeSpan period) {
    std::vector<TimeSpan> holes;
    const auto [first, last] = within(times, period);
    Timestamp prev = period.start;
    for (std::size_t i = first; i < last; ++i) {
        if (longer_than_quiet(prev, times[i])) {
            holes.push_back({prev, times[i]});
        }
        prev = times[i];
    }
    if (longer_than_quiet(prev, period.end)) {
        holes.push_back({prev, period.end});
    }
    return holes;
}

std::vector<TimeSpan> uncovered(const std::vector<Timestamp>& times, TimeSpan period) {
    const auto [first, last] = within(times, period);
    if (first == last) {
        if (market_time(period.start, period.end) > microseconds(0)) {
            return {period};
        }
        return {};
    }
    std::vector<TimeSpan> gaps;
    if (market_time(period.start, times[first]) > microseconds(0)) {
        gaps.push_back({period.start, times[first]});
    }
    for (std::size_t i = first + 1; i < last; ++i) {
        if (longer_than_quiet(times[i - 1], times[i])) {
            gaps.push_back({times[i - 1], times[i]});
        }
    }
    const Timestamp covered_to = times[last - 1] + CANDLE_LENGTH;
    if (covered_to < period.end && market_time(covered_to, period.end) > microseconds(0)) {
        gaps.push_back({covered_to, period.end});
    }
    return gaps;
}

} // namespace orvex::pricedata
