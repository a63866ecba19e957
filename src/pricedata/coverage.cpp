/*
 * Finds the stretches of a period that have no candles, given candle times in ascending order.
 * Both functions locate the period's candles by binary search and test the gaps between neighbours
 * with longer_than_quiet. price_holes reports holes from candle to candle, while uncovered reports
 * what lies after a candle's own minute, cut to the period.
 */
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
    // A candle exactly at period.end still belongs to the period.
    const auto last = std::upper_bound(first, times.end(), period.end);
    return {static_cast<std::size_t>(first - times.begin()),
            static_cast<std::size_t>(last - times.begin())};
}

bool longer_than_quiet(Timestamp start, Timestamp end) {
    // Market time never exceeds the wall-clock time: most gaps are decided without counting.
    return end - start > LONGEST_QUIET_STRETCH && market_time(start, end) > LONGEST_QUIET_STRETCH;
}

} // namespace

std::vector<TimeSpan> price_holes(const std::vector<Timestamp>& times, TimeSpan period) {
    std::vector<TimeSpan> holes;
    const auto [first, last] = within(times, period);
    // The period's edges act as neighbours of the first and last candle, so a period without
    // candles is tested as one gap.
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
    auto [first, last] = within(times, period);
    // The neighbours outside the period tell whether its edges lie inside a quiet stretch.
    first -= first > 0 ? 1 : 0;
    // May now point past a candle outside the period; add cuts such stretches back.
    last += last < times.size() ? 1 : 0;
    std::vector<TimeSpan> gaps;
    const auto add = [&](Timestamp start, Timestamp end) {
        start = std::max(start, period.start);
        end = std::min(end, period.end);
        if (start < end && market_time(start, end) > microseconds(0)) {
            gaps.push_back({start, end});
        }
    };
    // After the widening this happens only when times is empty, and it guards the element accesses
    // below.
    if (first == last) {
        add(period.start, period.end);
        return gaps;
    }
    // With a neighbour before the period, the end lies before the start and add drops the stretch.
    // The call after the loop behaves likewise for a neighbour beyond period.end.
    add(period.start, times[first]);
    for (std::size_t i = first + 1; i < last; ++i) {
        if (longer_than_quiet(times[i - 1], times[i])) {
            add(times[i - 1] + CANDLE_LENGTH, times[i]);
        }
    }
    add(times[last - 1] + CANDLE_LENGTH, period.end);
    return gaps;
}

} // namespace orvex::pricedata
