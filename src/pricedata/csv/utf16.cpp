/*
 * Converts UTF-16 to UTF-8 in one pass: the byte-order mark picks the byte order, each unit or
 * surrogate pair becomes one code point, and append_utf8 writes that as one to four bytes.
 */
#include "pricedata/csv/utf16.h"

#include <cstdint>

namespace orvex::pricedata::detail {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

// The lead byte takes the top bits and each following byte six more: U+20AC goes through the third
// branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

} // namespace

std::optional<std::string> utf16_as_utf8(std::string_view bytes) {
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const auto b0 = static_cast<unsigned char>(bytes[0]);
    const auto b1 = static_cast<unsigned char>(bytes[1]);
    const bool little = b0 == 0xFF && b1 == 0xFE;
    if (!little && !(b0 == 0xFE && b1 == 0xFF)) {
        return std::nullopt;
    }
    auto unit = [&](std::size_t i) -> char16_t {
        const auto lo = static_cast<unsigned char>(bytes[i + (little ? 0 : 1)]);
        const auto hi = static_cast<unsigned char>(bytes[i + (little ? 1 : 0)]);
        return static_cast<char16_t>(lo | (hi << 8));
    };
    std::string out;
    out.reserve(bytes.size() / 2);
    // Starts past the mark; an odd last byte forms no unit and is dropped.
    for (std::size_t i = 2; i + 1 < bytes.size(); i += 2) {
        const char16_t u = unit(i);
        // i + 3 is the last byte of the next unit, so a high surrogate that ends the text falls
        // through to the replacement.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char16_t low = unit(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                append_utf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                     (static_cast<char32_t>(low) - 0xDC00));
                i += 2;
                continue;
            }
        }
        append_utf8(out, u >= 0xD800 && u <= 0xDFFF ? REPLACEMENT : static_cast<char32_t>(u));
    }
    return out;
}

} // namespace orvex::pricedata::detail
