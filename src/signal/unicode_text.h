#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::signal {

// Replaces every byte that does not belong to a well-formed UTF-8 sequence with U+FFFD.
std::string decode_utf8_lenient(std::string_view bytes);

// Returns `text` itself when it is well-formed UTF-8, else its lenient decoding kept in `storage`.
std::string_view as_valid_utf8(std::string_view text, std::string& storage);

// Full Unicode lower-case mapping (locale-independent) of well-formed UTF-8.
std::string to_lower_full(std::string_view utf8);

// Splits at LF, CR, CR LF, VT, FF, U+001C..U+001E, U+0085, U+2028 and U+2029; the terminators are
// dropped, and a terminator at the very end starts no further line.
std::vector<std::string_view> split_lines(std::string_view utf8);

// `utf8` without leading and trailing Unicode white space.
std::string_view strip_white_space(std::string_view utf8);

// Reads digits of any script (by their digit value) with at most one "." or "," as the decimal
// point; nothing when the text holds anything else or no digit. Too large a value reads as inf.
std::optional<double> read_decimal(std::string_view utf8);

} // namespace orvex::signal
