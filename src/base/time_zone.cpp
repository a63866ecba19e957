/*
 * Turns text or an hour count into a zone and answers offset questions in whole microseconds.
 * Parsing tries a number first and hands anything else to the ICU lookup, which copies the zone's
 * transitions into a table in time order; the queries read that table and never call ICU. Without
 * a table the fixed offset is the answer; with one, a binary search finds the transition that
 * governs the given time, so the table must stay sorted.
 */
#include "base/time_zone.h"

#include <unicode/basictz.h>
#include <unicode/timezone.h>
#include <unicode/tzrule.h>
#include <unicode/tztrans.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvex::base {

namespace {

using std::chrono::microseconds;

// Price data lies within these years; the rules are read for them alone.
constexpr double RULES_FROM_MS = 0.0;           // 1970-01-01
constexpr double RULES_TO_MS = 4102444800000.0; // 2100-01-01
constexpr double US_PER_HOUR = 3600e6;
// A clock is at most a day away from UTC.
constexpr double MAX_HOURS = 24.0;
constexpr std::int64_t US_PER_MS = 1000;

std::string_view trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

std::int64_t rule_offset_us(const icu::TimeZoneRule* rule) {
    // Two hours are 7,200,000 ms but 7,200,000,000 us, more than 32 bits hold, so the sum is
    // widened before it is scaled.
    return (static_cast<std::int64_t>(rule->getRawOffset()) + rule->getDSTSavings()) * US_PER_MS;
}

} // namespace

TimeZone TimeZone::fixed(double hours) {
    TimeZone zone;
    zone.hours_ = hours;
    // 5.5 hours become 19,800,000,000 us; rounding keeps a product just under a whole number from
    // losing a microsecond.
    zone.fixed_us_ = std::llround(hours * US_PER_HOUR);
    return zone;
}

std::optional<TimeZone> TimeZone::named(std::string_view id) {
    id = trimmed(id);
    if (id.empty()) {
        return std::nullopt;
    }
    const icu::UnicodeString name = icu::UnicodeString::fromUTF8(
        icu::StringPiece(id.data(), static_cast<std::int32_t>(id.size())));
    UErrorCode status = U_ZERO_ERROR;
    icu::UnicodeString canonical;
    UBool system = false;
    icu::TimeZone::getCanonicalID(name, canonical, system, status);
    // Custom ids such as "GMT+2" are fixed offsets, which hours say more plainly.
    if (U_FAILURE(status) || !system) {
        return std::nullopt;
    }
    const std::unique_ptr<icu::TimeZone> icu_zone(icu::TimeZone::createTimeZone(name));
    const auto* basic = dynamic_cast<const icu::BasicTimeZone*>(icu_zone.get());
    // ICU answers an id it cannot resolve with its unknown zone, not with null, and the
    // transitions can be listed only through BasicTimeZone.
    if (basic == nullptr || *icu_zone == icu::TimeZone::getUnknown()) {
        return std::nullopt;
    }
    auto rules = std::make_shared<Rules>();
    std::int32_t raw = 0;
    std::int32_t dst = 0;
    icu_zone->getOffset(RULES_FROM_MS, false, raw, dst, status);
    if (U_FAILURE(status)) {
        return std::nullopt;
    }
    rules->first_us = (static_cast<std::int64_t>(raw) + dst) * US_PER_MS;
    icu::TimeZoneTransition next;
    // Passing false asks for a transition strictly after from, so feeding back the time just found
    // moves the loop on.
    for (UDate from = RULES_FROM_MS;
         basic->getNextTransition(from, false, next) && next.getTime() < RULES_TO_MS;
         from = next.getTime()) {
        const std::int64_t before = rule_offset_us(next.getFrom());
        const std::int64_t after = rule_offset_us(next.getTo());
        // A change that only moves time between the raw offset and the daylight saving leaves the
        // sum as it was and needs no entry.
        if (before != after) {
            rules->transitions.push_back(
                {static_cast<std::int64_t>(next.getTime()) * US_PER_MS, before, after});
        }
    }
    TimeZone zone;
    // The id is kept as given, less its blanks, so two aliases of one zone compare unequal.
    zone.id_ = std::string(id);
    zone.rules_ = std::move(rules);
    return zone;
}

std::optional<TimeZone> TimeZone::parse(std::string_view text) {
    const std::string_view t = trimmed(text);
    const std::string_view number = t.starts_with('+') ? t.substr(1) : t;
    double hours = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), hours);
    // The whole text has to be the number: "5.5h" goes on to the name lookup, as do 25 and NaN,
    // which fail the range test.
    if (!number.empty() && ec == std::errc() && end == number.data() + number.size() &&
        std::abs(hours) <= MAX_HOURS) {
        return fixed(hours);
    }
    return named(t);
}

microseconds TimeZone::offset_at(Utc t) const {
    if (!rules_) {
        return microseconds{fixed_us_};
    }
    const auto& tr = rules_->transitions;
    const std::int64_t us = t.time_since_epoch().count();
    // An instant equal to at_us already takes the new offset.
    const auto after = std::upper_bound(
        tr.begin(), tr.end(), us, [](std::int64_t v, const Transition& x) { return v < x.at_us; });
    return microseconds{after == tr.begin() ? rules_->first_us : std::prev(after)->after_us};
}

microseconds TimeZone::offset_of_local(Local t) const {
    if (!rules_) {
        return microseconds{fixed_us_};
    }
    // A transition's local times begin at its instant shown with the smaller of its offsets: from
    // there to the instant shown with the larger one, the clock shows times twice or never.
    const auto& tr = rules_->transitions;
    const std::int64_t us = t.time_since_epoch().count();
    // With +2 h changing to +3 h at 01:00 UTC, the window runs from 03:00 to 04:00 local time:
    // 03:30 was skipped and gets +2 h. Changing from +3 h back to +2 h at 01:00 UTC gives the same
    // window, and 03:30, shown twice, gets +3 h.
    const auto after =
        std::upper_bound(tr.begin(), tr.end(), us, [](std::int64_t v, const Transition& x) {
            return v < x.at_us + std::min(x.before_us, x.after_us);
        });
    if (after == tr.begin()) {
        return microseconds{rules_->first_us};
    }
    const Transition& last = *std::prev(after);
    return microseconds{us < last.at_us + std::max(last.before_us, last.after_us) ? last.before_us
                                                                                  : last.after_us};
}

microseconds TimeZone::min_offset(Utc from, Utc to) const {
    microseconds least = offset_at(from);
    if (!rules_) {
        return least;
    }
    const auto& tr = rules_->transitions;
    const auto first =
        std::upper_bound(tr.begin(), tr.end(), from.time_since_epoch().count(),
                         [](std::int64_t v, const Transition& x) { return v < x.at_us; });
    // The offset at from is already counted; a transition exactly at to is included.
    for (auto it = first; it != tr.end() && it->at_us <= to.time_since_epoch().count(); ++it) {
        least = std::min(least, microseconds{it->after_us});
    }
    return least;
}

} // namespace orvex::base
