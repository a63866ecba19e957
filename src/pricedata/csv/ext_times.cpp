/*
 * Turns one time text into a LocalDateTime and tells whether that value is already in UTC.
 * ExtTimes::read strips the text and settles its form in a fixed order: a bare run of digits is
 * tried as a UNIX time, then a zone suffix is cut off, and what remains goes to local(). There a
 * date such as 02/01/2024 is read in the order given to the constructor, while other texts pass to
 * the table formats and then to the general parser. The order is the sole state and does not
 * change while reading. A text that fits no form gives nullopt.
 */
#include "pricedata/csv/ext_times.h"

#include "pricedata/text_util.h"

#include <array>
#include <string>

namespace orvex::pricedata::detail {

namespace {

using std::chrono::microseconds;
using std::chrono::minutes;

// UNIX times of the years 1973 to 2286 in seconds, and the same range in milliseconds and
// microseconds: the digit counts do not overlap.
std::optional<ExtTime> unix_time(std::string_view s) {
    if (s.size() < 9 || s.size() > 16 || !all_digits(s)) {
        return std::nullopt;
    }
    std::int64_t v = 0;
    for (const char c : s) {
        v = v * 10 + (c - '0');
    }
    std::int64_t us = 0;
    // The length picks the unit: 1704067200 has 10 digits and is seconds, 1704067200000 has 13 and
    // is milliseconds. Lengths 11 and 14 belong to no unit, so a YYYYMMDDHHMMSS text is left to
    // the later steps of read().
    if (s.size() <= 10) {
        us = v * 1000000;
    } else if (s.size() >= 12 && s.size() <= 13) {
        us = v * 1000;
    } else if (s.size() >= 15) {
        us = v;
    } else {
        return std::nullopt;
    }
    return ExtTime{LocalDateTime{microseconds{us}}, true};
}

// A zone suffix at the end of a time text: its offset in minutes and where it begins.
struct Suffix {
    int minutes = 0;
    std::size_t at = 0;
};

// "+02:00", "+0200" or "+02" (or with "-") at the very end.
std::optional<Suffix> numeric_offset(std::string_view s) {
    // Walks back over the trailing digits and colons; the character before them must be the sign.
    // A bare "10:30" is used up without meeting one and has no offset.
    std::size_t p = s.size();
    while (p > 0 && (is_digit(s[p - 1]) || s[p - 1] == ':')) {
        --p;
    }
    if (p == 0 || (s[p - 1] != '+' && s[p - 1] != '-')) {
        return std::nullopt;
    }
    const std::string_view digits = s.substr(p);
    const bool colon = digits.size() == 5 && digits[2] == ':' && all_digits(digits.substr(0, 2)) &&
                       all_digits(digits.substr(3));
    if (!colon && ((digits.size() != 2 && digits.size() != 4) || !all_digits(digits))) {
        return std::nullopt;
    }
    const int h = digits_value(digits.substr(0, 2));
    const int m = digits.size() > 2 ? digits_value(digits.substr(digits.size() - 2)) : 0;
    if (h > 14 || m > 59) {
        return std::nullopt;
    }
    // The sign covers hours and minutes together: "-0330" gives -(3 * 60 + 30) = -210.
    return Suffix{(s[p - 1] == '-' ? -1 : 1) * (h * 60 + m), p - 1};
}

// "Z", a numeric offset, "GMT" or "UTC" with or without one, after the digits of a time.
std::optional<Suffix> zone_suffix(std::string_view s) {
    if (s.size() > 1 && (s.back() == 'Z' || s.back() == 'z') && is_digit(s[s.size() - 2])) {
        return Suffix{0, s.size() - 1};
    }
    // Without a numeric offset, at stays at the end of the text, so the name is looked for there
    // or else right before the sign.
    Suffix out{0, s.size()};
    if (const auto numeric = numeric_offset(s)) {
        out = *numeric;
    }
    std::size_t before = out.at;
    for (const std::string_view name : {"GMT", "UTC", "gmt", "utc"}) {
        if (before >= name.size() && s.substr(before - name.size(), name.size()) == name) {
            before -= name.size();
            break;
        }
    }
    const bool named = before != out.at;
    // Without a name, a sign after a date alone ("2024-01-02") is the date's own separator.
    if (!named &&
        (out.at == s.size() || s.substr(0, out.at).find_first_of(":T") == std::string_view::npos)) {
        return std::nullopt;
    }
    // In "2024-01-02 10:00 GMT+0200" the sign is at 20 and the name at 17; skipping the blank
    // makes at 16, which leaves "2024-01-02 10:00" for the caller.
    while (before > 0 && is_space(s[before - 1])) {
        --before;
    }
    if (before == 0 || !is_digit(s[before - 1])) {
        return std::nullopt;
    }
    out.at = before;
    return out;
}

// "H:MM", "H:MM:SS", "H:MM:SS.fff", "HHMM" or "HHMMSS" (or nothing: midnight).
std::optional<microseconds> time_of_day(std::string_view s) {
    s = strip(s);
    if (s.empty()) {
        return microseconds{0};
    }
    if (s.front() == 'T') {
        s.remove_prefix(1);
    }
    if ((s.size() == 4 || s.size() == 6) && all_digits(s)) {
        const int h = digits_value(s.substr(0, 2));
        const int m = digits_value(s.substr(2, 2));
        const int sec = s.size() == 6 ? digits_value(s.substr(4, 2)) : 0;
        if (h > 23 || m > 59 || sec > 59) {
            return std::nullopt;
        }
        return std::chrono::hours{h} + minutes{m} + std::chrono::seconds{sec};
    }
    std::array<int, 3> parts{0, 0, 0};
    std::size_t part = 0;
    std::size_t pos = 0;
    std::int64_t fraction_us = 0;
    // Each round takes one or two digits and goes on only after a colon, so "9:05" fills parts
    // with 9, 5 and 0. "10:30:" starts a third round without digits and fails.
    while (part < 3) {
        std::size_t n = 0;
        while (pos + n < s.size() && n < 2 && is_digit(s[pos + n])) {
            ++n;
        }
        if (n == 0) {
            return std::nullopt;
        }
        parts[part++] = digits_value(s.substr(pos, n));
        pos += n;
        if (pos < s.size() && s[pos] == ':' && part < 3) {
            ++pos;
            continue;
        }
        break;
    }
    if (part < 2) {
        return std::nullopt;
    }
    // Only seconds can carry a fraction; "10:30.5" leaves its rest unread and fails the check of
    // pos below.
    if (part == 3 && pos < s.size() && (s[pos] == '.' || s[pos] == ',')) {
        const std::string_view frac = s.substr(pos + 1);
        if (frac.empty() || frac.size() > 9 || !all_digits(frac)) {
            return std::nullopt;
        }
        // Six places are filled whatever the length: ".5" becomes 500000, and ".123456789" is cut
        // to 123456.
        for (std::size_t i = 0; i < 6; ++i) {
            fraction_us = fraction_us * 10 + (i < frac.size() ? frac[i] - '0' : 0);
        }
        pos = s.size();
    }
    if (pos != s.size() || parts[0] > 23 || parts[1] > 59 || parts[2] > 59) {
        return std::nullopt;
    }
    return std::chrono::hours{parts[0]} + minutes{parts[1]} + std::chrono::seconds{parts[2]} +
           microseconds{fraction_us};
}

} // namespace

std::optional<NumericDate> numeric_date(std::string_view text) {
    std::size_t pos = !text.empty() && text.front() == '"' ? 1 : 0;
    // Reads min to max digits at pos and moves past them. One more digit after them is a failure,
    // which keeps 20240102 from starting with a field of 20. On failure pos stays where it was and
    // the result is -1.
    auto number = [&](std::size_t min, std::size_t max) -> int {
        std::size_t n = 0;
        while (pos + n < text.size() && n < max && is_digit(text[pos + n])) {
            ++n;
        }
        if (n < min || (pos + n < text.size() && is_digit(text[pos + n]))) {
            return -1;
        }
        const int v = digits_value(text.substr(pos, n));
        pos += n;
        return v;
    };
    NumericDate d;
    d.first = number(1, 2);
    if (d.first < 0 || pos >= text.size() || (text[pos] != '/' && text[pos] != '.')) {
        return std::nullopt;
    }
    d.sep = text[pos++];
    d.second = number(1, 2);
    if (d.second < 0 || pos >= text.size() || text[pos] != d.sep) {
        return std::nullopt;
    }
    ++pos;
    d.year = number(4, 4);
    if (d.year < 0) {
        return std::nullopt;
    }
    // A leading quote is counted too, so the rest of the text begins exactly at length.
    d.length = pos;
    return d;
}

std::optional<LocalDateTime> ExtTimes::local(std::string_view s) const {
    // With a decided order this branch is final: 13/01/2024 under month_first has no month 13 and
    // gives nullopt, rather than being tried the other way by the formats below.
    if (const auto date = numeric_date(s); date && order_ != DateOrder::tables) {
        const auto tod = time_of_day(s.substr(date->length));
        const bool day_first = order_ == DateOrder::day_first;
        using namespace std::chrono;
        const year_month_day ymd{
            year{date->year}, month{static_cast<unsigned>(day_first ? date->second : date->first)},
            day{static_cast<unsigned>(day_first ? date->first : date->second)}};
        if (!tod || !ymd.ok()) {
            return std::nullopt;
        }
        return LocalDateTime{local_days{ymd}.time_since_epoch()} + *tod;
    }
    // HistData's ticks: "YYYYMMDD HHMMSSNNN", the milliseconds glued to the seconds.
    if (s.size() == 18 && all_digits(s.substr(0, 8)) && s[8] == ' ' && all_digits(s.substr(9))) {
        const std::string joined = std::string(s.substr(0, 15)) + "." + std::string(s.substr(15));
        return parse_general_datetime(joined);
    }
    if (auto t = _parse_combined_dt(s)) {
        return t;
    }
    return parse_general_datetime(s);
}

std::optional<ExtTime> ExtTimes::read(std::string_view text) const {
    const std::string_view s = strip(text);
    if (auto t = unix_time(s)) {
        return t;
    }
    if (const auto suffix = zone_suffix(s)) {
        if (const auto t = local(strip(s.substr(0, suffix->at)))) {
            // The offset says how far the written clock is ahead of UTC, so it is subtracted:
            // 10:00 with +02:00 is 08:00. When the part before the suffix cannot be read the whole
            // text fails, so a zone is not silently dropped.
            return ExtTime{*t - minutes{suffix->minutes}, true};
        }
        return std::nullopt;
    }
    if (const auto t = local(s)) {
        return ExtTime{*t, false};
    }
    return std::nullopt;
}

bool has_zone_suffix(std::string_view text) { return zone_suffix(strip(text)).has_value(); }

bool beyond_tables(std::string_view text) {
    const std::string_view s = strip(text);
    if (s.empty() || _parse_combined_dt(s) || _looks_like_date(s) || _looks_like_time(s)) {
        return false;
    }
    // Both orders are needed because a day above 12 makes a real date under just one of them:
    // 25/12/2024 exists only with the day first.
    return ExtTimes(DateOrder::day_first).read(s) || ExtTimes(DateOrder::month_first).read(s);
}

} // namespace orvex::pricedata::detail
