#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvex::pricedata::detail {

// White space as the price files use it: ASCII blanks and control separators.
constexpr bool is_space(char c) {
    // One bit per character up to the blank: tab to CR, the four separators, the blank.
    constexpr std::uint64_t SPACES = 0x1F0003E00ull | (1ull << 32);
    const auto u = static_cast<unsigned char>(c);
    return u <= ' ' && ((SPACES >> u) & 1u) != 0;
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

// Digits with an optional fraction, as read by read_plain_digits.
struct PlainDigits {
    std::uint64_t mantissa = 0; // digits beyond the nineteenth wrap around
    std::size_t digits = 0;     // of both parts
    std::size_t fraction = 0;

    // Plain decimals of at most 15 digits: the integer and the power of ten are exact doubles,
    // so one division gives the correctly rounded value, the same as from_chars.
    bool exact() const { return digits > 0 && digits <= 15; }
    double value() const {
        static constexpr double POW10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                           1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        return static_cast<double>(mantissa) / POW10[fraction];
    }
};

// Reads digits, then optionally a point ("." or, with comma_point, ",") and more digits, from p
// before end; returns where it stopped.
inline const char* read_plain_digits(const char* p, const char* end, bool comma_point,
                                     PlainDigits& d) {
    const char* const int_begin = p;
    while (p != end && is_digit(*p)) {
        d.mantissa = d.mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
        ++p;
    }
    d.digits = static_cast<std::size_t>(p - int_begin);
    if (p != end && (*p == '.' || (comma_point && *p == ','))) {
        const char* const frac_begin = ++p;
        while (p != end && is_digit(*p)) {
            d.mantissa = d.mantissa * 10 + static_cast<std::uint64_t>(*p - '0');
            ++p;
        }
        d.fraction = static_cast<std::size_t>(p - frac_begin);
        d.digits += d.fraction;
    }
    return p;
}

// A decimal number: optional sign, digits with an optional fraction, optional exponent; every
// "," counts as ".". The whole text must be the number. Not a number gives NaN.
inline double parse_decimal(std::string_view s) {
    const char* p = s.data();
    const char* const end = p + s.size();
    bool negative = false;
    if (p != end && (*p == '-' || *p == '+')) {
        negative = *p == '-';
        ++p;
    }
    PlainDigits d;
    p = read_plain_digits(p, end, true, d);
    if (p == end && d.exact()) {
        const double v = d.value();
        return negative ? -v : v;
    }
    return parse_decimal_general(s);
}

} // namespace orvex::pricedata::detail
