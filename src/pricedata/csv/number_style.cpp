/*
 * Tells how a number text groups its thousands and converts such texts, with an optional K, M or B
 * suffix, to double. thousands_style judges one sample, and parse_number takes the resulting
 * style, removes the grouping and leaves the conversion to parse_decimal. A result of NaN is how
 * has_magnitude_suffix recognises a text that is no number.
 */
#include "pricedata/csv/number_style.h"

#include "pricedata/text_util.h"

#include <cmath>
#include <string>

namespace orvex::pricedata::detail {

namespace {

// 1 to 3 digits, then groups of exactly 3 digits each after `thousands`.
bool grouped_digits(std::string_view s, char thousands) {
    std::size_t group = 0;
    std::size_t groups = 0;
    for (const char c : s) {
        if (c == thousands) {
            // The first group may be shorter, later ones may not: "12,345" passes, "1234,567" and
            // "1,23,456" fail.
            if (group == 0 || (groups > 0 && group != 3) || (groups == 0 && group > 3)) {
                return false;
            }
            ++groups;
            group = 0;
        } else if (is_digit(c)) {
            ++group;
        } else {
            return false;
        }
    }
    return groups > 0 && group == 3;
}

// The exponent a K, M or B suffix stands for; nothing for another character.
const char* magnitude_exponent(char c) {
    switch (c) {
    case 'K':
    case 'k':
        return "e3";
    case 'M':
    case 'm':
        return "e6";
    case 'B':
    case 'b':
        return "e9";
    default:
        return nullptr;
    }
}

} // namespace

NumberStyle thousands_style(std::string_view text) {
    std::string_view s = strip(text);
    if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
        s.remove_prefix(1);
    }
    // The last mark is taken as the decimal one and the other as the grouping, so a style needs
    // both: "1,234.56" is comma_thousands, but "1,234" has no dot groups before its comma and
    // stays plain.
    const auto point = s.find_last_of(".,");
    if (point == std::string_view::npos || point + 1 == s.size() ||
        !all_digits(s.substr(point + 1))) {
        return NumberStyle::plain;
    }
    const char thousands = s[point] == '.' ? ',' : '.';
    if (!grouped_digits(s.substr(0, point), thousands)) {
        return NumberStyle::plain;
    }
    return thousands == ',' ? NumberStyle::comma_thousands : NumberStyle::dot_thousands;
}

double parse_number(std::string_view text, NumberStyle style, bool suffixes) {
    std::string_view s = strip(text);
    const char* exponent = nullptr;
    if (suffixes && s.size() > 1) {
        exponent = magnitude_exponent(s.back());
        if (exponent != nullptr) {
            s.remove_suffix(1);
        }
    }
    if (style == NumberStyle::plain && exponent == nullptr) {
        return parse_decimal(s);
    }
    // Style plain with a suffix also comes here; '\0' then matches no character of an ordinary
    // number, and nothing is removed.
    const char thousands = style == NumberStyle::comma_thousands ? ','
                           : style == NumberStyle::dot_thousands ? '.'
                                                                 : '\0';
    std::string digits;
    digits.reserve(s.size() + 2);
    for (const char c : s) {
        if (c != thousands) {
            digits.push_back(c);
        }
    }
    // As an exponent, so that "2.01M" is exactly 2010000.
    if (exponent != nullptr && !digits.empty() && is_digit(digits.back())) {
        digits += exponent;
    }
    return parse_decimal(digits);
}

bool has_magnitude_suffix(std::string_view text) {
    const std::string_view s = strip(text);
    // The style is judged without the suffix, since thousands_style wants digits up to the end:
    // "1,234.5K" is seen as "1,234.5" and parsed as 1234.5e3.
    return s.size() > 1 && magnitude_exponent(s.back()) != nullptr &&
           !std::isnan(parse_number(s, thousands_style(s.substr(0, s.size() - 1)), true));
}

} // namespace orvex::pricedata::detail
