/*
 * Picks the time format by trying the leading rows' texts against the format tables, the first
 * match winning.
 */
#include "pricedata/csv/time_converter.h"

namespace orvex::pricedata::detail {

namespace {

constexpr std::size_t FORMAT_SAMPLE = 30; // texts from which the time format is chosen

template <class Formats> TimeMode first_match(const Formats& formats, std::string_view text) {
    for (const DtFormat& f : formats) {
        if (f.match(text)) {
            // The mode points into formats, which therefore has to outlive it.
            return {&f};
        }
    }
    return {};
}

} // namespace

TimeMode Converter::choose(const std::string_view* rows, std::size_t count,
                           std::size_t width) const {
    const std::size_t n = std::min(count, FORMAT_SAMPLE);
    std::array<char, MAX_JOINED_DT> buf;
    for (std::size_t i = 0; i < n; ++i) {
        // Rows lie end to end: with width 6, row 2 starts at rows[12].
        const std::string_view text = time_text(&rows[i * width], buf);
        const TimeMode mode =
            combined() ? first_match(combined_formats(), text) : first_match(split_formats(), text);
        if (mode.format) {
            return mode;
        }
    }
    // Without a format, time_of falls back to parse_general_datetime.
    return {};
}

} // namespace orvex::pricedata::detail
