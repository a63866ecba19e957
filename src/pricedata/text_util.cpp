#include "pricedata/text_util.h"

#include <charconv>
#include <cstdint>
#include <limits>

namespace orvex::pricedata::detail {

double parse_decimal(std::string_view s) {
    constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
    // Longer texts cannot be a price or volume worth keeping and would need a heap copy.
    constexpr std::size_t MAX_LEN = 64;
    if (s.empty() || s.size() > MAX_LEN) {
        return NaN;
    }
    char buf[MAX_LEN];
    std::size_t n = 0;
    std::size_t i = 0;
    bool negative = false;
    if (s[0] == '+' || s[0] == '-') {
        negative = s[0] == '-';
        i = 1;
    }
    // from_chars also reads "inf" and "nan"; only a digit or a point may start the number.
    if (i >= s.size() || !(is_digit(s[i]) || s[i] == '.' || s[i] == ',')) {
        return NaN;
    }
    // Plain decimals of at most 15 digits: the integer and the power of ten are exact doubles,
    // so one division gives the correctly rounded value, the same as from_chars.
    {
        static constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        std::uint64_t mantissa = 0;
        std::size_t digits = 0, fraction = 0, j = i;
        bool point = false;
        for (; j < s.size(); ++j) {
            const char c = s[j];
            if (is_digit(c)) {
                mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
                ++digits;
                fraction += point ? 1 : 0;
            } else if ((c == '.' || c == ',') && !point) {
                point = true;
            } else {
                break;
            }
        }
        if (j == s.size() && digits > 0 && digits <= 15) {
            const double v = static_cast<double>(mantissa) / POW10[fraction];
            return negative ? -v : v;
        }
    }
    for (; i < s.size(); ++i) {
        buf[n++] = s[i] == ',' ? '.' : s[i];
    }
    double v = 0.0;
    auto [end, ec] = std::from_chars(buf, buf + n, v, std::chars_format::general);
    if (end != buf + n || ec != std::errc()) {
        return NaN;
    }
    return negative ? -v : v;
}

} // namespace orvex::pricedata::detail
