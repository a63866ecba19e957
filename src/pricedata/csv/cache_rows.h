#pragma once

#include "engine/candle_series.h"
#include "pricedata/csv/time_converter.h"
#include "pricedata/text_util.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string.h> // memrchr
#include <string_view>

namespace orvex::pricedata::detail {

// Reads rows as the cache file writes them, "datetime,open,high,low,close,volume" with plain
// numbers, straight into out without the tokenizer, from pos for at most max_rows lines.
// Stops before the first line of any other shape (quotes, CR, blank, white space at a field's
// end, non-ASCII bytes, signs, exponents, more than 15 digits, another number of fields), which
// the table reader then reads; returns where it stopped. Every line read here gives what the
// table reader would give for it. Defined in the header so that the row loop inlines.
inline std::size_t read_cache_rows(std::string_view bytes, std::size_t pos, std::size_t end,
                                   char sep, std::size_t max_rows, const Converter& conv,
                                   const TimeMode& mode, DtFormat::DayCache& cache,
                                   engine::CandleSeries::Columns& out) {
    const char* const data = bytes.data();
    // Every scan below stops at a line feed, so none passes the last one.
    const auto* last_lf = static_cast<const char*>(::memrchr(data + pos, '\n', end - pos));
    if (last_lf == nullptr) {
        return pos;
    }
    const char* const stop = last_lf + 1;
    for (std::size_t row = 0; row < max_rows && data + pos < stop; ++row) {
        const char* const line = data + pos;
        // The datetime: up to the separator, with nothing the tokenizer or strip would change.
        const char* p = line;
        while (*p != sep && *p != '\n' && *p != '\r' && *p != '"' &&
               static_cast<unsigned char>(*p) < 0x80) {
            ++p;
        }
        if (*p != sep || p == line || is_space(*line) || is_space(p[-1])) {
            break;
        }
        const std::string_view text(line, static_cast<std::size_t>(p - line));
        ++p;
        // The five numbers, each as parse_decimal reads it on its exact path.
        double v[5];
        bool plain = true;
        for (int k = 0; k < 5 && plain; ++k) {
            PlainDigits d;
            p = read_plain_digits(p, stop, false, d);
            plain = *p == (k == 4 ? '\n' : sep) && d.exact();
            v[k] = plain ? d.value() : 0.0;
            ++p;
        }
        if (!plain) {
            break;
        }
        if (LocalDateTime t; Converter::time_of_text(text, mode, cache, t)) {
            conv.add(t, v[0], v[1], v[2], v[3], v[4], out);
        }
        pos = static_cast<std::size_t>(p - data); // after the line feed
    }
    return pos;
}

} // namespace orvex::pricedata::detail
