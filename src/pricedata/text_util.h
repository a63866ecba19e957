#pragma once

#include <cstddef>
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

// A decimal number: optional sign, digits with an optional fraction, optional exponent; every
// "," counts as ".". The whole text must be the number. Not a number gives NaN.
double parse_decimal(std::string_view s);

} // namespace orvex::pricedata::detail
