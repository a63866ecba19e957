#include "run/offset_check.h"

#include "base/worker_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

namespace orvex::run {

namespace {

using std::chrono::hours;
using std::chrono::microseconds;
using std::chrono::minutes;

constexpr int LOWEST_OFFSET = -12;
constexpr int HIGHEST_OFFSET = 14;
constexpr minutes FIT_WINDOW{5};
constexpr std::size_t MIN_GAIN = 10;

struct Entry {
    engine::Timestamp time;
    double price;
    microseconds in_force; // the offset of the zone in force at the message
};

using Times = std::vector<engine::Timestamp>;

// std::lower_bound over times searched outward from `hint`: the entries come in time order, so
// each search starts next to the one before it instead of across the whole series.
Times::const_iterator lower_bound_near(const Times& times, Times::const_iterator hint,
                                       engine::Timestamp t) {
    std::ptrdiff_t step = 1;
    if (hint != times.end() && *hint < t) {
        auto low = hint;
        while (times.end() - low > step && low[step] < t) {
            low += step;
            step *= 2;
        }
        return std::lower_bound(low + 1, low + std::min(step, times.end() - low), t);
    }
    auto high = hint;
    while (high - times.begin() >= step && high[-step] >= t) {
        high -= step;
        step *= 2;
    }
    return std::lower_bound(high - std::min(step, high - times.begin()), high, t);
}

// Whether the entry lies within the candles from FIT_WINDOW before to FIT_WINDOW after t; `at`
// is where the search for the window's first candle starts, and is left there.
bool fits(const engine::CandleSeries& data, Times::const_iterator& at, engine::Timestamp t,
          double price) {
    const auto& times = data.time();
    at = lower_bound_near(times, at, t - FIT_WINDOW);
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (auto i = at; i != times.end() && *i <= t + FIT_WINDOW; ++i) {
        const auto k = static_cast<std::size_t>(i - times.begin());
        low = any ? std::min(low, data.low()[k]) : data.low()[k];
        high = any ? std::max(high, data.high()[k]) : data.high()[k];
        any = true;
    }
    return any && low <= price && price <= high;
}

// How many signals fit had the files been at each of `offsets` (none: the zone in force): a
// candle loaded at u was then really at u + in force - offset. Signal by signal, so that the
// windows of all the offsets around one message are read while their candles are in cache, and
// in stretches of signals side by side.
std::vector<std::size_t> fits_at(const engine::CandleSeries& data,
                                 const std::vector<Entry>& entries,
                                 const std::vector<std::optional<hours>>& offsets) {
    constexpr std::size_t STRETCH = 1024;
    const std::size_t stretches = (entries.size() + STRETCH - 1) / STRETCH;
    std::vector<std::vector<std::size_t>> fit(stretches,
                                              std::vector<std::size_t>(offsets.size(), 0));
    base::for_each_index(stretches, base::usable_cores(), [&](std::size_t s) {
        std::vector<Times::const_iterator> at(offsets.size(), data.time().begin());
        const auto first = entries.begin() + static_cast<std::ptrdiff_t>(s * STRETCH);
        const auto last = entries.begin() +
                          static_cast<std::ptrdiff_t>(std::min(entries.size(), (s + 1) * STRETCH));
        for (auto e = first; e != last; ++e) {
            for (std::size_t k = 0; k < offsets.size(); ++k) {
                const microseconds shift = offsets[k] ? *offsets[k] - e->in_force : microseconds{0};
                fit[s][k] += fits(data, at[k], e->time + shift, e->price) ? 1 : 0;
            }
        }
    });
    std::vector<std::size_t> total(offsets.size(), 0);
    for (const std::vector<std::size_t>& counts : fit) {
        std::transform(total.begin(), total.end(), counts.begin(), total.begin(), std::plus<>());
    }
    return total;
}

std::string zone_label(const base::TimeZone& zone) {
    if (zone.is_named()) {
        return zone.id();
    }
    char text[32];
    std::snprintf(text, sizeof text, "UTC%+g", zone.hours());
    return text;
}

} // namespace

std::optional<LogLine> offset_check(const engine::CandleSeries& data,
                                    const std::vector<engine::MessageVerdict>& messages,
                                    const base::TimeZone& in_force) {
    std::vector<Entry> entries;
    for (const engine::MessageVerdict& m : messages) {
        if (m.signal && m.signal->entry) {
            entries.push_back(
                {m.time, *m.signal->entry, in_force.offset_at(base::TimeZone::Utc{m.time})});
        }
    }
    if (entries.size() < OFFSET_CHECK_MIN_SIGNALS || data.empty()) {
        return std::nullopt;
    }
    std::vector<std::optional<hours>> offsets{std::nullopt};
    for (int h = LOWEST_OFFSET; h <= HIGHEST_OFFSET; ++h) {
        if (in_force.is_named() || in_force.hours() != h) { // not the zone in force itself
            offsets.emplace_back(h);
        }
    }
    const std::vector<std::size_t> fit = fits_at(data, entries, offsets);
    const std::size_t current = fit[0];
    std::optional<int> best;
    std::size_t best_fits = 0;
    for (std::size_t k = 1; k < offsets.size(); ++k) {
        if (fit[k] > best_fits) {
            best = static_cast<int>(offsets[k]->count());
            best_fits = fit[k];
        }
    }
    if (!best || best_fits < 2 * current || best_fits < current + MIN_GAIN) {
        return std::nullopt;
    }
    char text[320];
    std::snprintf(text, sizeof text,
                  "  \u26a0  The signals' entry prices fit these candles best if the files are in "
                  "UTC%+d (%zu of %zu fit, against %zu at %s): set the time-zone offset (--tz %d).",
                  *best, best_fits, entries.size(), current, zone_label(in_force).c_str(), *best);
    return LogLine{text, Tag::Warn};
}

} // namespace orvex::run
