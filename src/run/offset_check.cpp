#include "run/offset_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

// Whether the entry lies within the candles from FIT_WINDOW before to FIT_WINDOW after t.
bool fits(const engine::CandleSeries& data, engine::Timestamp t, double price) {
    const auto& times = data.time();
    auto i = std::lower_bound(times.begin(), times.end(), t - FIT_WINDOW);
    double low = 0.0;
    double high = 0.0;
    bool any = false;
    for (; i != times.end() && *i <= t + FIT_WINDOW; ++i) {
        const auto k = static_cast<std::size_t>(i - times.begin());
        low = any ? std::min(low, data.low()[k]) : data.low()[k];
        high = any ? std::max(high, data.high()[k]) : data.high()[k];
        any = true;
    }
    return any && low <= price && price <= high;
}

// The signals that fit had the files been at `offset` instead of the zone in force: a candle
// loaded at u was then really at u + in force - offset.
std::size_t fits_at(const engine::CandleSeries& data, const std::vector<Entry>& entries,
                    std::optional<hours> offset) {
    return static_cast<std::size_t>(
        std::count_if(entries.begin(), entries.end(), [&](const Entry& e) {
            const microseconds shift = offset ? *offset - e.in_force : microseconds{0};
            return fits(data, e.time + shift, e.price);
        }));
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
    const std::size_t current = fits_at(data, entries, std::nullopt);
    std::optional<int> best;
    std::size_t best_fits = 0;
    for (int h = LOWEST_OFFSET; h <= HIGHEST_OFFSET; ++h) {
        if (!in_force.is_named() && in_force.hours() == h) {
            continue; // the zone in force itself
        }
        const std::size_t n = fits_at(data, entries, hours{h});
        if (n > best_fits) {
            best = h;
            best_fits = n;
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
