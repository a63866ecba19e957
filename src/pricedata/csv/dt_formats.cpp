/*
 * Turns date and time text into LocalDateTime values, either through formats compiled once from
 * patterns such as "%Y%m%d" or through a hand-written scanner for common layouts. A compiled
 * format first tries a position-by-position comparison and falls back to a backtracking match that
 * also takes one-digit fields. match_day adds a shortcut for runs of rows with the same date: the
 * caller's DayCache keeps the last date text, its day and the format that read it. Both routes
 * have the calendar date checked by make_datetime. The _is_valid and _looks_like functions judge
 * the shape of a field without producing a time.
 */
#include "pricedata/csv/dt_formats.h"

#include "pricedata/text_util.h"

#include <cstring>
#include <string>

namespace orvex::pricedata {

using detail::all_digits;
using detail::digits_value;
using detail::is_digit;
using detail::is_space;
using detail::strip;

namespace {

// Refuses dates the calendar lacks, such as 30 February, as well as years below 1 and a second of
// 60. There is no lower check on hour, minute and second, so callers must pass them non-negative.
std::optional<LocalDateTime> make_datetime(int y, int mo, int d, int h, int mi, int s,
                                           std::int64_t us) {
    using namespace std::chrono;
    const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)},
                             day{static_cast<unsigned>(d)}};
    if (y < 1 || !ymd.ok() || h > 23 || mi > 59 || s > 59) {
        return std::nullopt;
    }
    const auto days = local_days{ymd};
    return LocalDateTime{days.time_since_epoch()} + hours{h} + minutes{mi} + seconds{s} +
           microseconds{us};
}

// Microseconds of a fraction written with 1 to 9 digits (digits beyond the sixth are dropped).
std::int64_t fraction_us(std::string_view digits) {
    // Exactly six places are filled, with zeros for missing digits, so "5" gives 500000 and
    // "123456789" gives 123456.
    std::int64_t us = 0;
    for (std::size_t i = 0; i < 6; ++i) {
        us = us * 10 + (i < digits.size() ? digits[i] - '0' : 0);
    }
    return us;
}

} // namespace

// The defaults stand for whatever a format does not mention: a pattern without a time part gives
// midnight.
struct DtFormat::Fields {
    int year = 1900, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::int64_t us = 0;
};

// Compiles the pattern into tokens, then into a template for the fast path in which 'd' stands for
// one digit. "%Y%m%d %H%M" becomes "dddddddd dddd", 13 characters. An unknown letter after '%' is
// taken as a literal, and so is a '%' at the very end.
DtFormat::DtFormat(std::string_view format) {
    for (std::size_t i = 0; i < format.size(); ++i) {
        Token t{Kind::literal, format[i]};
        if (format[i] == '%' && i + 1 < format.size()) {
            ++i;
            switch (format[i]) {
            case 'Y':
                t.kind = Kind::year;
                break;
            case 'm':
                t.kind = Kind::month;
                break;
            case 'd':
                t.kind = Kind::day;
                break;
            case 'H':
                t.kind = Kind::hour;
                break;
            case 'M':
                t.kind = Kind::minute;
                break;
            case 'S':
                t.kind = Kind::second;
                break;
            case 'f':
                t.kind = Kind::fraction;
                break;
            default:
                t.ch = format[i];
            }
        } else if (format[i] == ' ') {
            t.kind = Kind::blank;
        }
        tokens_[count_++] = t;
    }
    for (std::size_t i = 0; i < count_; ++i) {
        const Token& t = tokens_[i];
        switch (t.kind) {
        case Kind::year:
        case Kind::month:
        case Kind::day:
        case Kind::hour:
        case Kind::minute:
        case Kind::second:
            for (int n = t.kind == Kind::year ? 4 : 2; n > 0; --n) {
                // at() throws std::out_of_range when a pattern is too long for the template, so a
                // new format that does not fit fails on construction.
                fixed_.at(fixed_len_++) = 'd';
            }
            break;
        case Kind::fraction:
            // A fraction has no fixed width. At the end it can be read as whatever follows the
            // template, so fixed_len_ leaves it out; anywhere else it would shift the later
            // positions, which rules out the fast path.
            if (i + 1 == count_) {
                ends_in_fraction_ = true;
            } else {
                fixed_ok_ = false;
            }
            break;
        case Kind::blank:
            fixed_.at(fixed_len_++) = ' ';
            break;
        case Kind::literal:
            fixed_.at(fixed_len_++) = t.ch;
            break;
        }
    }
    find_date_split();
}

// Prepares match_day: finds out whether the format is a date, one blank and then a time, and where
// each time field sits. On an early return date_len_ is not set, and match_day treats a zero there
// as no split.
void DtFormat::find_date_split() {
    std::size_t blank = 0;
    while (blank < count_ && tokens_[blank].kind != Kind::blank) {
        ++blank;
    }
    if (!fixed_ok_ || blank == count_) {
        return;
    }
    auto is_date = [](Kind k) { return k == Kind::year || k == Kind::month || k == Kind::day; };
    std::size_t len = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Kind k = tokens_[i].kind;
        // Before the first blank only date fields and literals may stand, and after it no date
        // field. Otherwise equal leading bytes would not prove an equal day.
        if (i < blank ? k == Kind::blank || !(is_date(k) || k == Kind::literal) : is_date(k)) {
            return;
        }
        if (i < blank) {
            len += k == Kind::year ? 4 : k == Kind::literal ? 1 : 2;
        }
    }
    // The date text has to fit the cache's buffer, because match_day copies date_len_ bytes into
    // it.
    if (len > DayCache{}.date.size()) {
        return;
    }
    // Set before the time part is examined, so a format whose time does not suit the table below,
    // for example one ending in a fraction, still profits from the cached day.
    date_len_ = len;
    time_token_ = blank;
    std::size_t at = len + 1;
    std::size_t fields = 0;
    std::size_t literals = 0;
    // For "%Y-%m-%d %H:%M:%S" the date takes 10 characters, so the hour is at 11, the minute at
    // 14, the second at 17 and the colons at 13 and 16. Each entry also carries its highest value
    // and its unit: 0 for hours, 1 for minutes, 2 for seconds.
    for (std::size_t i = blank + 1; i < count_; ++i) {
        const Kind k = tokens_[i].kind;
        if (k == Kind::literal && literals < literal_at_.size()) {
            literal_at_[literals++] = static_cast<std::uint8_t>(at++);
        } else if ((k == Kind::hour || k == Kind::minute || k == Kind::second) &&
                   fields < time_field_.size()) {
            const auto max = static_cast<std::uint8_t>(k == Kind::hour ? 23 : 59);
            const auto unit = static_cast<std::uint8_t>(k == Kind::hour     ? 0
                                                        : k == Kind::minute ? 1
                                                                            : 2);
            time_field_[fields++] = {static_cast<std::uint8_t>(at), max, unit};
            at += 2;
        } else {
            return;
        }
    }
    time_fields_ = fields;
    literals_ = literals;
}

// Matches text in which every field has its full width. Template and extraction both start at the
// given place, so token and pos must name the same spot: 0 and 0 for the whole text, time_token_
// and date_len_ for the time alone. On failure f may be partly filled.
bool DtFormat::match_fixed(std::string_view text, Fields& f, std::size_t token,
                           std::size_t pos) const {
    if (text.size() < fixed_len_ || (!ends_in_fraction_ && text.size() != fixed_len_)) {
        return false;
    }
    // All characters are checked before any value is taken, so the extraction below can convert
    // digits without testing them again.
    for (std::size_t i = pos; i < fixed_len_; ++i) {
        const char want = fixed_[i];
        const char c = text[i];
        if (want == 'd' ? !is_digit(c) : want == ' ' ? !is_space(c) : c != want) {
            return false;
        }
    }
    for (std::size_t i = token; i < count_; ++i) {
        const Kind k = tokens_[i].kind;
        if (k == Kind::year) {
            f.year = digits_value(text.substr(pos, 4));
            pos += 4;
            continue;
        }
        if (k == Kind::blank || k == Kind::literal) {
            ++pos;
            continue;
        }
        if (k == Kind::fraction) {
            const auto digits = text.substr(pos);
            if (digits.empty() || digits.size() > 6 || !all_digits(digits)) {
                return false;
            }
            f.us = fraction_us(digits);
            continue;
        }
        const int v = digits_value(text.substr(pos, 2));
        pos += 2;
        switch (k) {
        case Kind::month:
            f.month = v;
            break;
        case Kind::day:
            f.day = v;
            break;
        case Kind::hour:
            f.hour = v;
            break;
        case Kind::minute:
            f.minute = v;
            break;
        default:
            f.second = v;
            break;
        }
    }
    // Out-of-range two-digit values may still match with one-digit fields: the general path
    // decides.
    return f.month >= 1 && f.month <= 12 && f.day >= 1 && f.day <= 31 && f.hour <= 23 &&
           f.minute <= 59 && f.second <= 59;
}

// Matches the tokens from token on against the text from pos on, and succeeds only if the whole
// text is used up. Each call tries the possible widths of its token and recurses for the rest.
// Values left in f by a failed attempt do no harm, since the successful path writes its fields
// again.
bool DtFormat::match_from(std::size_t token, std::string_view text, std::size_t pos,
                          Fields& f) const {
    if (token == count_) {
        return pos == text.size();
    }
    const Token& t = tokens_[token];
    const std::size_t left = text.size() - pos;
    switch (t.kind) {
    case Kind::year:
        if (left < 4 || !all_digits(text.substr(pos, 4))) {
            return false;
        }
        f.year = digits_value(text.substr(pos, 4));
        return match_from(token + 1, text, pos + 4, f);
    case Kind::fraction:
        // The longest run is tried first, and shorter ones only if the rest of the pattern then
        // fails to match.
        for (std::size_t n = std::min<std::size_t>(6, left); n >= 1; --n) {
            if (all_digits(text.substr(pos, n))) {
                f.us = fraction_us(text.substr(pos, n));
                if (match_from(token + 1, text, pos + n, f)) {
                    return true;
                }
            }
        }
        return false;
    case Kind::blank: {
        // One blank in the pattern takes a whole run of whitespace, but at least one character.
        std::size_t end = pos;
        while (end < text.size() && is_space(text[end])) {
            ++end;
        }
        return end > pos && match_from(token + 1, text, end, f);
    }
    case Kind::literal:
        return left > 0 && text[pos] == t.ch && match_from(token + 1, text, pos + 1, f);
    default:
        break;
    }
    const int lo = (t.kind == Kind::month || t.kind == Kind::day) ? 1 : 0;
    const int hi = t.kind == Kind::month  ? 12
                   : t.kind == Kind::day  ? 31
                   : t.kind == Kind::hour ? 23
                                          : 59;
    int* field = t.kind == Kind::month    ? &f.month
                 : t.kind == Kind::day    ? &f.day
                 : t.kind == Kind::hour   ? &f.hour
                 : t.kind == Kind::minute ? &f.minute
                                          : &f.second;
    // Two digits are preferred, and one is the fallback when the value is out of range or the rest
    // does not fit. With "%Y%m%d", "2024131" first gives month 13, which is refused; month 1 then
    // leaves "31" for the day, so the result is 31 January.
    for (std::size_t n = 2; n >= 1; --n) {
        if (left < n || !all_digits(text.substr(pos, n))) {
            continue;
        }
        const int v = digits_value(text.substr(pos, n));
        if (v < lo || v > hi) {
            continue;
        }
        *field = v;
        if (match_from(token + 1, text, pos + n, f)) {
            return true;
        }
    }
    return false;
}

std::optional<LocalDateTime> DtFormat::match(std::string_view text) const {
    Fields f;
    if (!(fixed_ok_ && match_fixed(text, f))) {
        // The fast path may have written some fields before it gave up, so the general match
        // starts from the defaults again.
        f = Fields{};
        if (!match_from(0, text, 0, f)) {
            return std::nullopt;
        }
    }
    return make_datetime(f.year, f.month, f.day, f.hour, f.minute, f.second, f.us);
}

// Same as match, but keeps the last day in the cache so that following rows with the same date
// convert only their time. The cache belongs to the caller and is both read and written here.
std::optional<LocalDateTime> DtFormat::match_day(std::string_view text, DayCache& cache) const {
    using namespace std::chrono;
    if (date_len_ == 0) {
        return match(text);
    }
    Fields f;
    // The format must be the same one, because equal bytes can mean different days in different
    // formats. The length test comes first so that memcmp stays inside the text.
    if (cache.format == this && text.size() >= fixed_len_ &&
        std::memcmp(text.data(), cache.date.data(), date_len_) == 0) {
        if (time_fields_ > 0) {
            if (seconds t; fixed_time(text, t)) {
                return cache.day + t;
            }
        } else if (match_fixed(text, f, time_token_, date_len_)) {
            // The cached day has already passed the calendar check, so only the time is added.
            return cache.day + hours{f.hour} + minutes{f.minute} + seconds{f.second} +
                   microseconds{f.us};
        }
    }
    // Text that is not full width takes the ordinary route and leaves the cache untouched.
    if (!match_fixed(text, f)) {
        return match(text);
    }
    // Only a valid day gets into the cache. The time needs no second check, as match_fixed has
    // already tested its ranges.
    const auto day = make_datetime(f.year, f.month, f.day, 0, 0, 0, 0);
    if (!day) {
        return std::nullopt;
    }
    std::memcpy(cache.date.data(), text.data(), date_len_);
    cache.format = this;
    cache.day = *day;
    return *day + hours{f.hour} + minutes{f.minute} + seconds{f.second} + microseconds{f.us};
}

// Built on first use and kept for the life of the program, so the addresses stored in a DayCache
// stay valid. Entry i belongs to COMBINED_DT_FMTS[i].
const std::array<DtFormat, COMBINED_DT_FMTS.size()>& combined_formats() {
    static const auto formats = [] {
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<DtFormat, sizeof...(I)>{DtFormat(COMBINED_DT_FMTS[I])...};
        }
        (std::make_index_sequence<COMBINED_DT_FMTS.size()>{});
    }();
    return formats;
}

const std::array<DtFormat, SPLIT_DT_FMTS.size()>& split_formats() {
    static const auto formats = [] {
        auto joined = [](std::size_t i) {
            return std::string(SPLIT_DT_FMTS[i].first) + " " + std::string(SPLIT_DT_FMTS[i].second);
        };
        // The joined pattern is a temporary string. That is enough, because the constructor copies
        // the characters it needs into its tokens.
        return [&]<std::size_t... I>(std::index_sequence<I...>) {
            return std::array<DtFormat, sizeof...(I)>{DtFormat(joined(I))...};
        }
        (std::make_index_sequence<SPLIT_DT_FMTS.size()>{});
    }();
    return formats;
}

std::optional<LocalDateTime> _parse_combined_dt(std::string_view text) {
    text = strip(text);
    // The first format that matches wins, so the order of COMBINED_DT_FMTS decides how an
    // ambiguous text is read.
    for (const DtFormat& f : combined_formats()) {
        if (auto t = f.match(text)) {
            return t;
        }
    }
    return std::nullopt;
}

std::optional<LocalDateTime> _parse_split_dt(std::string_view date, std::string_view time) {
    date = strip(date);
    time = strip(time);
    std::string joined;
    joined.reserve(date.size() + time.size() + 2);
    joined.append(date).push_back(' ');
    // Nine digits are a time with milliseconds attached: "093015250" becomes "093015.250", so that
    // a fraction pattern can read it.
    if (time.size() == 9 && all_digits(time)) {
        joined.append(time.substr(0, 6)).append(".").append(time.substr(6));
    } else {
        joined.append(time);
    }
    for (const DtFormat& f : split_formats()) {
        if (auto t = f.match(joined)) {
            return t;
        }
    }
    return std::nullopt;
}

// A test of shape and rough ranges, not of the calendar: "20240231" passes here, while
// make_datetime refuses it.
bool _is_valid_yyyymmdd(std::string_view text) {
    text = strip(text);
    if (text.size() != 8 || !all_digits(text)) {
        return false;
    }
    const int y = digits_value(text.substr(0, 4));
    const int m = digits_value(text.substr(4, 2));
    const int d = digits_value(text.substr(6, 2));
    return y >= 1970 && y <= 2100 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool _is_valid_hhmmss(std::string_view text) {
    text = strip(text);
    if (text.size() < 6 || !all_digits(text.substr(0, 6))) {
        return false;
    }
    // After six digits there may be nothing, or a dot with at least one digit; "093015." is
    // refused.
    if (text.size() > 6 && (text.size() == 7 || text[6] != '.' || !all_digits(text.substr(7)))) {
        return false;
    }
    return digits_value(text.substr(0, 2)) <= 23 && digits_value(text.substr(2, 2)) <= 59 &&
           digits_value(text.substr(4, 2)) <= 59;
}

namespace {

bool is_date_sep(char c) { return c == '.' || c == '-' || c == '/'; }

// Digits of the given widths separated by date separators, e.g. {4, 2, 2} for 2024-01-02.
bool separated_digits(std::string_view s, std::array<std::size_t, 3> widths) {
    std::size_t pos = 0;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i > 0) {
            if (pos >= s.size() || !is_date_sep(s[pos])) {
                return false;
            }
            ++pos;
        }
        if (pos + widths[i] > s.size() || !all_digits(s.substr(pos, widths[i]))) {
            return false;
        }
        pos += widths[i];
    }
    return pos == s.size();
}

} // namespace

// The eight-digit form is also checked for ranges, which keeps plain numbers apart from dates. The
// separated forms are judged by their widths and separators alone.
bool _looks_like_date(std::string_view text) {
    text = strip(text);
    return _is_valid_yyyymmdd(text) || separated_digits(text, {4, 2, 2}) ||
           separated_digits(text, {2, 2, 4});
}

// Accepts what _is_valid_hhmmss does, and also "HH:MM" and "HH:MM:SS", where the colon forms are
// checked for digits but not for ranges.
bool _looks_like_time(std::string_view text) {
    text = strip(text);
    if (_is_valid_hhmmss(text)) {
        return true;
    }
    auto two_digits_at = [&](std::size_t pos) {
        return pos + 2 <= text.size() && is_digit(text[pos]) && is_digit(text[pos + 1]);
    };
    if (text.size() == 5) {
        return two_digits_at(0) && text[2] == ':' && two_digits_at(3);
    }
    return text.size() == 8 && two_digits_at(0) && text[2] == ':' && two_digits_at(3) &&
           text[5] == ':' && two_digits_at(6);
}

namespace {

// A small cursor over the text for the general parser.
struct Scanner {
    std::string_view s;
    std::size_t pos = 0;

    bool done() const { return pos == s.size(); }
    char peek() const { return done() ? '\0' : s[pos]; }
    bool eat(char c) {
        if (peek() != c) {
            return false;
        }
        ++pos;
        return true;
    }
    // Reads between min and max digits; -1 when fewer than min are there.
    int number(std::size_t min, std::size_t max) {
        std::size_t n = 0;
        while (n < max && pos + n < s.size() && is_digit(s[pos + n])) {
            ++n;
        }
        if (n < min) {
            return -1;
        }
        const int v = digits_value(s.substr(pos, n));
        pos += n;
        return v;
    }
    // Takes the whole run of digits or nothing: a run longer than max gives an empty view and
    // leaves pos where it was. number, by contrast, stops after max digits and leaves the others
    // to be read.
    std::string_view digit_run(std::size_t max) {
        std::size_t n = 0;
        while (pos + n < s.size() && is_digit(s[pos + n])) {
            ++n;
        }
        if (n > max) {
            return {};
        }
        auto run = s.substr(pos, n);
        pos += n;
        return run;
    }
    std::size_t spaces() {
        const std::size_t start = pos;
        while (!done() && is_space(s[pos])) {
            ++pos;
        }
        return pos - start;
    }
};

struct Ymd {
    int y = -1, m = -1, d = -1;
};

// Chooses the layout by the length of the leading digit run: 8 for a compact date, 4 for year
// first, 1 or 2 for year last. A part that cannot be read stays or becomes -1, which the caller
// takes as failure. "02.01.2024" gives 2 January and "02/01/2024" gives 1 February.
Ymd general_date(Scanner& sc) {
    const std::size_t start = sc.pos;
    const auto lead = sc.digit_run(8);
    Ymd r;
    if (lead.size() == 8) {
        return {digits_value(lead.substr(0, 4)), digits_value(lead.substr(4, 2)),
                digits_value(lead.substr(6, 2))};
    }
    if (lead.size() == 4) {
        const char sep = sc.peek();
        if (!is_date_sep(sep)) {
            return r;
        }
        sc.eat(sep);
        const int m = sc.number(1, 2);
        // The second separator has to equal the first, so "2024-01/02" is refused.
        if (m < 0 || !sc.eat(sep)) {
            return r;
        }
        const int d = sc.number(1, 2);
        return {digits_value(lead), m, d};
    }
    if (lead.size() == 1 || lead.size() == 2) {
        const char sep = sc.peek();
        if (sep != '.' && sep != '/') {
            sc.pos = start;
            return r;
        }
        sc.eat(sep);
        const int second = sc.number(1, 2);
        if (second < 0 || !sc.eat(sep)) {
            return r;
        }
        const int y = sc.number(4, 4);
        const int first = digits_value(lead);
        // Dots are written day first; slashes month first, as in US exports.
        return sep == '.' ? Ymd{y, second, first} : Ymd{y, first, second};
    }
    return r;
}

} // namespace

// Reads a date, optionally followed by a time, a fraction and a UTC offset. With an offset the
// result is already in UTC, without one it is the time as written, and the returned value does not
// tell which of the two it is.
std::optional<LocalDateTime> parse_general_datetime(std::string_view text) {
    Scanner sc{strip(text)};
    const Ymd date = general_date(sc);
    if (date.y < 0 || date.m < 0 || date.d < 0) {
        return std::nullopt;
    }
    int h = 0, mi = 0, s = 0;
    std::int64_t us = 0;
    int offset_minutes = 0;
    if (!sc.done()) {
        if (!sc.eat('T') && sc.spaces() == 0) {
            return std::nullopt;
        }
        const std::size_t time_start = sc.pos;
        // Four or six digits in a row are a compact time. Any other run, such as the "9" of
        // "9:30", is given back and read again as fields with colons.
        const auto compact = sc.digit_run(6);
        if (compact.size() == 4 || compact.size() == 6) {
            h = digits_value(compact.substr(0, 2));
            mi = digits_value(compact.substr(2, 2));
            s = compact.size() == 6 ? digits_value(compact.substr(4, 2)) : 0;
        } else {
            sc.pos = time_start;
            h = sc.number(1, 2);
            if (h < 0 || !sc.eat(':') || (mi = sc.number(1, 2)) < 0) {
                return std::nullopt;
            }
            // Seconds may be missing, but a second colon must be followed by a digit.
            if (sc.eat(':') && (s = sc.number(1, 2)) < 0) {
                return std::nullopt;
            }
        }
        if (sc.eat('.') || sc.eat(',')) {
            const auto frac = sc.digit_run(9);
            if (frac.empty()) {
                return std::nullopt;
            }
            us = fraction_us(frac);
        }
        sc.spaces();
        if (!sc.eat('Z') && (sc.peek() == '+' || sc.peek() == '-')) {
            const int sign = sc.peek() == '-' ? -1 : 1;
            ++sc.pos;
            const int oh = sc.number(2, 2);
            const bool colon = sc.eat(':');
            int om = 0;
            // Minutes are optional only when the text ends right after the hours: "+02", "+0230"
            // and "+02:30" are accepted, "+02:" is not.
            if (oh < 0 || oh > 23 || ((colon || !sc.done()) && (om = sc.number(2, 2)) < 0) ||
                om > 59) {
                return std::nullopt;
            }
            offset_minutes = sign * (oh * 60 + om);
        }
        if (!sc.done()) {
            return std::nullopt;
        }
    }
    auto t = make_datetime(date.y, date.m, date.d, h, mi, s, us);
    // Applied after the range checks, so the shift may cross midnight: "2024-01-01 00:30+02:00"
    // gives 22:30 on 31 December 2023.
    if (t) {
        *t -= std::chrono::minutes{offset_minutes};
    }
    return t;
}

} // namespace orvex::pricedata
