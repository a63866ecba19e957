#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvex::pricedata::detail {

// White space as the price files use it: ASCII blanks and control separators.
constexpr bool is_space(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r') || (c >= '\x1c' && c <= '\x1f');
}

constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view strip(std::string_view s) {
    while (!s.empty() && is_space(s.front())) {
        s.remove_prefix(1);
    }
    while (!s.empty() && is_space(s.back())) {
        s.remove_suffix(1);
    }
    return s;
}

constexpr bool all_digits(std::string_view s) {
    for (char c : s) {
        if (!is_digit(c)) {
            return false;
        }
    }
    return true;
}

// Value of a run of ASCII digits (the caller has checked them).
constexpr int digits_value(std::string_view s) {
    int v = 0;
    for (char c : s) {
        v = v * 10 + (c - '0');
    }
    return v;
}

// parse_decimal for the texts its inline part leaves: exponents, long numbers, NaN.
double parse_decimal_general(std::string_view s);

// A decimal number: optional sign, digits with an optional fraction, optional exponent; every
// "," counts as ".". The whole text must be the number. Not a number gives NaN.
inline double parse_decimal(std::string_view s) {
    // Plain decimals of at most 15 digits: the integer and the power of ten are exact doubles,
    // so one division gives the correctly rounded value, the same as from_chars.
    constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    const bool negative = !s.empty() && s[0] == '-';
    const std::size_t start = !s.empty() && (s[0] == '-' || s[0] == '+') ? 1 : 0;
    std::uint64_t mantissa = 0;
    std::size_t digits = 0, fraction = 0, i = start;
    bool point = false;
    for (; i < s.size(); ++i) {
        const char c = s[i];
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
    if (i == s.size() && digits > 0 && digits <= 15) {
        const double v = static_cast<double>(mantissa) / POW10[fraction];
        return negative ? -v : v;
    }
    return parse_decimal_general(s);
}

} // namespace orvex::pricedata::detail
