/*
 * Turns the two date notations of an export into a ClockTime by sscanf, a calendar check and plain
 * arithmetic. Both parsers compute the clock's reading as if it were UTC and store any printed
 * offset beside it, unsubtracted, so that callers can apply their own zone instead. Text that does
 * not fit the notation to its end gives nothing.
 */
#include "run/exports/export_time.h"

#include "settings/export_zone.h"

#include <chrono>
#include <cstdio>
#include <string>

namespace orvex::run::detail {

namespace {

std::int64_t days_from_civil(int y, unsigned mo, unsigned d) {
    return std::chrono::sys_days(std::chrono::year(y) / std::chrono::month(mo) /
                                 std::chrono::day(d))
        .time_since_epoch()
        .count();
}

bool valid_clock(int y, int mo, int d, int h, int mi, int s) {
    const std::chrono::year_month_day day{std::chrono::year(y),
                                          std::chrono::month(static_cast<unsigned>(mo)),
                                          std::chrono::day(static_cast<unsigned>(d))};
    // Second 60, a leap second, is let through and counts as second 0 of the next minute.
    return day.ok() && h >= 0 && h <= 23 && mi >= 0 && mi <= 59 && s >= 0 && s <= 60;
}

std::int64_t clock_seconds(int y, int mo, int d, int h, int mi, int s) {
    return days_from_civil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
           std::int64_t{h} * 3600 + std::int64_t{mi} * 60 + s;
}

} // namespace

std::optional<ClockTime> parse_date_text(std::string_view view) {
    const std::string text(view);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    char sep = 0;
    // sscanf does not count %n among its seven results; `used` tells where the fraction or offset
    // starts.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s,
                    &used) != 7 ||
        (sep != 'T' && sep != ' ') || !valid_clock(y, mo, d, h, mi, s)) {
        return std::nullopt;
    }
    std::string_view rest = view.substr(static_cast<std::size_t>(used));
    if (!rest.empty() && rest[0] == '.') {
        // Fractions are dropped, not rounded: ".750Z" leaves "Z".
        const auto end = rest.find_first_not_of("0123456789", 1);
        rest = end == std::string_view::npos ? "" : rest.substr(end);
    }
    ClockTime out{clock_seconds(y, mo, d, h, mi, s), std::nullopt};
    if (rest == "Z") {
        out.offset_minutes = 0;
    } else if (!rest.empty()) {
        int oh = 0, om = 0;
        const std::string zone(rest);
        if ((rest[0] != '+' && rest[0] != '-') || rest.size() != 6 ||
            std::sscanf(zone.c_str() + 1, "%2d:%2d", &oh, &om) != 2) {
            return std::nullopt;
        }
        // The sign covers hours and minutes alike: "-03:30" gives -210.
        out.offset_minutes = (rest[0] == '-' ? -1 : 1) * (oh * 60 + om);
    }
    return out;
}

std::optional<ClockTime> parse_title_date(std::string_view view) {
    const std::string text(view);
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    if (std::sscanf(text.c_str(), "%2d.%2d.%4d %2d:%2d:%2d%n", &d, &mo, &y, &h, &mi, &s, &used) !=
            6 ||
        !valid_clock(y, mo, d, h, mi, s)) {
        return std::nullopt;
    }
    // No offset stays distinct from " UTC", which sets 0: callers count the former as local time.
    ClockTime out{clock_seconds(y, mo, d, h, mi, s), std::nullopt};
    std::string_view rest = view.substr(static_cast<std::size_t>(used));
    if (rest.empty()) {
        return out;
    }
    if (rest.substr(0, 4) != " UTC") {
        return std::nullopt;
    }
    rest.remove_prefix(4);
    if (rest.empty()) {
        out.offset_minutes = 0;
        return out;
    }
    const auto minutes = settings::offset_minutes_of(rest);
    // `rest` is not empty here, so its first character can be read; a zone without a sign is
    // refused.
    if (!minutes || (rest[0] != '+' && rest[0] != '-')) {
        return std::nullopt;
    }
    out.offset_minutes = *minutes;
    return out;
}

} // namespace orvex::run::detail
