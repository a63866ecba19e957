#include "pricedata/text_util.h"

#include <charconv>
#include <limits>

namespace orvex::pricedata::detail {

double parse_decimal_general(std::string_view s) {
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
