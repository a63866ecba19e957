#pragma once

#include <cstdint>
#include <string_view>

namespace orvex::pricedata::detail {

// How a file writes its numbers beyond the plain decimals the tables read: with thousands
// separators, "2,063.15" (comma_thousands) or "2.063,15" (dot_thousands).
enum class NumberStyle : std::uint8_t { plain, comma_thousands, dot_thousands };

// The style of a number written with both separators, the later one the decimal point
// ("2,063.15", "2.063,15"); plain for any other text.
NumberStyle thousands_style(std::string_view text);

// The number of a text in that style, NaN when it is none. With suffixes, a trailing K, M or B
// multiplies by a thousand, a million or a billion ("291.39K").
double parse_number(std::string_view text, NumberStyle style, bool suffixes);

// Whether the text is a number followed by K, M or B.
bool has_magnitude_suffix(std::string_view text);

} // namespace orvex::pricedata::detail
