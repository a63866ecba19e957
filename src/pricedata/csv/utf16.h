#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace orvex::pricedata::detail {

// The text of a file written in UTF-16 with a byte-order mark (Excel's "Unicode text", some
// MetaTrader builds) as UTF-8, without the mark; nothing for any other file. Unpaired
// surrogates become U+FFFD.
std::optional<std::string> utf16_as_utf8(std::string_view bytes);

} // namespace orvex::pricedata::detail
