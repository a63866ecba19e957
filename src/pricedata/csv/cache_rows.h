#pragma once

#include "engine/candle_series.h"
#include "pricedata/csv/time_converter.h"
#include "pricedata/text_util.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string.h> // memrchr
#include <string_view>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvex::pricedata::detail {

#ifdef __SSE2__
// The value of n (0 to 8) ASCII digits at q, eight at once; eight bytes from q must be readable.
inline std::uint64_t digits_value(const char* q, unsigned n) {
    if (n == 0) {
        return 0;
    }
    std::uint64_t v;
    std::memcpy(&v, q, 8);
    // Digit values; a borrow from a byte after the digits only reaches bytes shifted out below.
    v -= 0x3030303030303030ULL;
    v <<= 8 * (8 - n); // leading zeros in front of the n digits
    v = v * 10 + (v >> 8);
    v = (((v & 0x000000FF000000FFULL) * 0x000F424000000064ULL) +
         (((v >> 16) & 0x000000FF000000FFULL) * 0x0000271000000001ULL)) >>
        32;
    return static_cast<std::uint32_t>(v);
}

// read_plain_digits (no comma point) for the usual fields: sixteen bytes examined at once.
// False, reading nothing, when the field runs past them or a part has more than eight digits;
// 24 bytes from p must be readable.
inline bool read_plain_digits_16(const char*& p, PlainDigits& d) {
    static constexpr std::uint64_t POW10[] = {1,      10,      100,      1000,     10000,
                                              100000, 1000000, 10000000, 100000000};
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i x = _mm_sub_epi8(bytes, _mm_set1_epi8('0'));
    const auto digit = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(x, _mm_set1_epi8(9)), x)));
    const unsigned other = ~digit & 0xFFFFu;
    if (other == 0) {
        return false;
    }
    const auto n1 = static_cast<unsigned>(__builtin_ctz(other));
    unsigned n2 = 0;
    unsigned end = n1;
    if (p[n1] == '.') {
        const unsigned after = other >> (n1 + 1);
        if (after == 0) {
            return false;
        }
        n2 = static_cast<unsigned>(__builtin_ctz(after));
        end = n1 + 1 + n2;
    }
    if (n1 > 8 || n2 > 8) {
        return false;
    }
    d.mantissa = digits_value(p, n1) * POW10[n2] + digits_value(p + n1 + 1, n2);
    d.digits = n1 + n2;
    d.fraction = n2;
    p += end;
    return true;
}

// The first byte from p that is sep, a line break, a quote or not ASCII, sixteen at a time;
// nullptr when there is none among the first sixteen.
inline const char* datetime_end_16(const char* p, char sep) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i hit = _mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(sep)), _mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))),
        _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('\r')),
                     _mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    // movemask of the bytes themselves gives their high bits: the non-ASCII ones
    const auto mask = static_cast<unsigned>(_mm_movemask_epi8(hit) | _mm_movemask_epi8(v));
    return mask == 0 ? nullptr : p + __builtin_ctz(mask);
}
#endif

// Reads rows as the cache file writes them, "datetime,open,high,low,close,volume" with plain
// numbers, straight into out without the tokenizer, from pos for at most max_rows lines.
// Stops before the first line of any other shape (quotes, CR, blank, white space at a field's
// end, non-ASCII bytes, signs, exponents, more than 15 digits, another number of fields), which
// the table reader then reads; returns where it stopped. Every line read here gives what the
// table reader would give for it. The rows left out are counted in stats, the kept ones not.
// Defined in the header so that the row loop inlines.
inline std::size_t read_cache_rows(std::string_view bytes, std::size_t pos, std::size_t end,
                                   char sep, std::size_t max_rows, const Converter& conv,
                                   const TimeMode& mode, DtFormat::DayCache& cache,
                                   engine::CandleSeries::Columns& out, ReadStats& stats) {
    const char* const data = bytes.data();
    // Every scan below stops at a line feed, so none passes the last one.
    const auto* last_lf = static_cast<const char*>(::memrchr(data + pos, '\n', end - pos));
    if (last_lf == nullptr) {
        return pos;
    }
    const char* const stop = last_lf + 1;
    // Where sixteen-byte reads stay within the bytes (with room for eight more).
    const char* const wide_end = bytes.size() >= 24 ? data + bytes.size() - 24 : data;
    for (std::size_t row = 0; row < max_rows && data + pos < stop; ++row) {
        const char* const line = data + pos;
        // The datetime: up to the separator, with nothing the tokenizer or strip would change.
        const char* p = line;
#ifdef __SSE2__
        while (p < wide_end) {
            if (const char* at = datetime_end_16(p, sep)) {
                p = at;
                break;
            }
            p += 16;
        }
#endif
        while (*p != sep && *p != '\n' && *p != '\r' && *p != '"' &&
               static_cast<unsigned char>(*p) < 0x80) {
            ++p;
        }
        if (*p != sep || p == line || is_space(*line) || is_space(p[-1])) {
            break;
        }
        const std::string_view text(line, static_cast<std::size_t>(p - line));
        ++p;
        // The five numbers, each as parse_decimal reads it on its exact path. The divisions come
        // after the loop, where they do not wait for each other.
        PlainDigits n[5];
        bool plain = true;
        for (int k = 0; k < 5 && plain; ++k) {
            PlainDigits& d = n[k];
#ifdef __SSE2__
            if (p >= wide_end || !read_plain_digits_16(p, d)) {
                p = read_plain_digits(p, stop, false, d);
            }
#else
            p = read_plain_digits(p, stop, false, d);
#endif
            plain = *p == (k == 4 ? '\n' : sep) && d.exact();
            ++p;
        }
        if (!plain) {
            break;
        }
        double v[5];
        for (int k = 0; k < 5; ++k) {
            v[k] = n[k].value();
        }
        if (LocalDateTime t; Converter::time_of_text(text, mode, cache, t)) {
            if (const RowFate fate = conv.add(t, v[0], v[1], v[2], v[3], v[4], out);
                fate != RowFate::kept) [[unlikely]] {
                stats.count(fate);
            }
        } else {
            stats.unreadable_at(static_cast<std::size_t>(line - data));
        }
        pos = static_cast<std::size_t>(p - data); // after the line feed
    }
    return pos;
}

} // namespace orvex::pricedata::detail
