/*
 * Repairs, lower-cases, splits and trims UTF-8 text and reads decimal numbers from it.
 * Lower-casing, trimming and number reading decode through next_code_point, which checks nothing,
 * so bytes that may be malformed have to pass decode_utf8_lenient or as_valid_utf8 first.
 * Splitting and trimming return views into the caller's bytes, which must outlive them.
 */
#include "signal/unicode_text.h"

#include "signal/utf8.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace orvex::signal {

namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Decodes the well-formed sequence at `i` and moves `i` past it.
char32_t next_code_point(std::string_view s, std::size_t& i) {
    // The lead byte alone sets the length, so a stray continuation byte would pass for a two-byte
    // lead and could read past the end. For E2 82 AC the length is 3 and cp grows from 0x2 to 0x82
    // to 0x20AC.
    const auto b0 = static_cast<unsigned char>(s[i]);
    const std::size_t len = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    char32_t cp = len == 1 ? b0 : len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k) {
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    i += len;
    return cp;
}

// Length of the line terminator at `i`, or 0.
std::size_t line_break_length(std::string_view s, std::size_t i) {
    switch (static_cast<unsigned char>(s[i])) {
    case '\r':
        // CR LF must count as one terminator of two bytes, or split_lines would report an empty
        // line between them.
        return i + 1 < s.size() && s[i + 1] == '\n' ? 2 : 1;
    case '\n':
    case '\v':
    case '\f':
    case 0x1C:
    case 0x1D:
    case 0x1E:
        return 1;
    case 0xC2:
        return i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x85 ? 2 : 0;
    case 0xE2:
        return i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                       (static_cast<unsigned char>(s[i + 2]) == 0xA8 ||
                        static_cast<unsigned char>(s[i + 2]) == 0xA9)
                   ? 3
                   : 0;
    default:
        return 0;
    }
}

} // namespace

std::string decode_utf8_lenient(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t len = utf8_sequence_length(bytes, i);
        if (len == 0) {
            // Only one byte is skipped, so decoding resumes at the very next one: E2 82 41 gives
            // two replacements and then "A", which is not swallowed by the broken sequence.
            out += REPLACEMENT;
            ++i;
        } else {
            out.append(bytes.substr(i, len));
            i += len;
        }
    }
    return out;
}

std::string_view as_valid_utf8(std::string_view text, std::string& storage) {
    if (valid_utf8(text)) {
        return text;
    }
    // The returned view now points into storage, so the caller must keep storage alive and
    // unchanged while using it.
    storage = decode_utf8_lenient(text);
    return storage;
}

std::string to_lower_full(std::string_view utf8) {
    std::string out(utf8);
    for (char& c : out) {
        // Bytes of multi-byte sequences are all 0x80 or above, so this test cannot hit them.
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    // Emoji and most other non-ASCII characters have no lower-case form; ICU (with its
    // context rules such as the final sigma) is needed only when one of them changes.
    for (std::size_t i = 0; i < utf8.size();) {
        const auto cp = static_cast<UChar32>(next_code_point(utf8, i));
        if (cp >= 0x80 && u_hasBinaryProperty(cp, UCHAR_CHANGES_WHEN_LOWERCASED)) {
            // toUTF8String appends, so the ASCII-lowered copy has to go first. The whole text is
            // converted again because context rules look at neighbouring characters.
            out.clear();
            icu::UnicodeString::fromUTF8(
                icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())))
                .toLower(icu::Locale::getRoot())
                .toUTF8String(out);
            break;
        }
    }
    return out;
}

std::vector<std::string_view> split_lines(std::string_view utf8) {
    // The bytes that may start a line terminator.
    static constexpr auto may_break = [] {
        std::array<bool, 256> table{};
        for (const unsigned char b :
             {'\n', '\r', '\v', '\f', '\x1C', '\x1D', '\x1E', '\xC2', '\xE2'}) {
            table[b] = true;
        }
        return table;
    }();
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t len =
            may_break[static_cast<unsigned char>(utf8[i])] ? line_break_length(utf8, i) : 0;
        if (len == 0) {
            ++i;
            continue;
        }
        // Two terminators in a row give an empty view, so "a\n\nb" yields "a", "" and "b".
        lines.push_back(utf8.substr(start, i - start));
        i += len;
        start = i;
    }
    if (start < utf8.size()) {
        lines.push_back(utf8.substr(start));
    }
    return lines;
}

namespace {

// Whether the code point at i is white space; i moves past it. ASCII is answered without ICU.
bool white_space_at(std::string_view utf8, std::size_t& i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
        ++i;
        return b == ' ' || (b >= '\t' && b <= '\r');
    }
    return u_isUWhiteSpace(static_cast<UChar32>(next_code_point(utf8, i)));
}

} // namespace

std::string_view strip_white_space(std::string_view utf8) {
    std::size_t begin = 0;
    while (begin < utf8.size()) {
        std::size_t next = begin;
        if (!white_space_at(utf8, next)) {
            break;
        }
        begin = next;
    }
    // end moves past each character that is not white space, so inner spaces stay: " a b " gives
    // begin 1 and end 4. Text of white space alone leaves end at begin, an empty view.
    std::size_t end = begin;
    for (std::size_t i = begin; i < utf8.size();) {
        if (!white_space_at(utf8, i)) {
            end = i;
        }
    }
    return utf8.substr(begin, end - begin);
}

std::optional<double> read_decimal(std::string_view utf8) {
    std::string ascii;
    ascii.reserve(utf8.size());
    bool point = false;
    bool digit_before_point = false;
    bool digit_after_point = false;
    bool nonzero_integer = false;
    for (std::size_t i = 0; i < utf8.size();) {
        const char32_t cp = next_code_point(utf8, i);
        if (cp == '.' || cp == ',') {
            // A second separator or a leading one is refused, so "1,234.5" and ".5" give nothing,
            // while "1,234" reads as 1.234.
            if (point || !digit_before_point) {
                return std::nullopt;
            }
            point = true;
            ascii += '.';
            continue;
        }
        const int32_t value = cp >= '0' && cp <= '9' ? static_cast<int32_t>(cp - '0')
                                                     : u_charDigitValue(static_cast<UChar32>(cp));
        if (value < 0 || value > 9) {
            return std::nullopt;
        }
        (point ? digit_after_point : digit_before_point) = true;
        nonzero_integer = nonzero_integer || (!point && value != 0);
        ascii += static_cast<char>('0' + value);
    }
    // Empty text and a trailing separator such as "5." end here.
    if (!digit_before_point || (point && !digit_after_point)) {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [ptr, ec] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    // from_chars leaves value untouched when out of range, so the integer part decides: 400 nines
    // give inf, while "0." followed by 400 zeros and a 1 gives 0.
    if (ec == std::errc::result_out_of_range) {
        // A digit run longer than any double: read it as a decimal reader would, inf or zero.
        return nonzero_integer ? HUGE_VAL : 0.0;
    }
    return value;
}

} // namespace orvex::signal
