#pragma once

#include "pricedata/text_util.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

namespace orvex::pricedata {

// A date-time as a price file writes it: no time zone, microsecond resolution.
using LocalDateTime = std::chrono::local_time<std::chrono::microseconds>;

// The formats for one date-time text, in the order they are tried.
inline constexpr std::array<std::string_view, 15> COMBINED_DT_FMTS = {
    "%Y%m%d %H%M%S",        "%Y%m%d %H:%M:%S",      "%Y.%m.%d %H:%M:%S.%f", "%Y.%m.%d %H:%M:%S",
    "%Y.%m.%d %H:%M",       "%Y-%m-%d %H:%M:%S.%f", "%Y-%m-%d %H:%M:%S",    "%Y-%m-%d %H:%M",
    "%Y/%m/%d %H:%M:%S.%f", "%Y/%m/%d %H:%M:%S",    "%Y/%m/%d %H:%M",       "%d.%m.%Y %H:%M:%S",
    "%d.%m.%Y %H:%M",       "%m/%d/%Y %H:%M:%S",    "%m/%d/%Y %H:%M",
};

// The (date format, time format) pairs for separate date and time texts, in the order they are
// tried; a pair is applied to "date time" as the format "date-format time-format".
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 16> SPLIT_DT_FMTS = {{
    {"%Y%m%d", "%H%M%S"},
    {"%Y%m%d", "%H%M%S.%f"},
    {"%Y%m%d", "%H%M"},
    {"%Y%m%d", "%H:%M:%S.%f"},
    {"%Y%m%d", "%H:%M:%S"},
    {"%Y%m%d", "%H:%M"},
    {"%Y.%m.%d", "%H:%M:%S.%f"},
    {"%Y.%m.%d", "%H:%M:%S"},
    {"%Y.%m.%d", "%H:%M"},
    {"%Y-%m-%d", "%H:%M:%S.%f"},
    {"%Y-%m-%d", "%H:%M:%S"},
    {"%Y-%m-%d", "%H:%M"},
    {"%Y/%m/%d", "%H:%M:%S"},
    {"%Y/%m/%d", "%H:%M"},
    {"%d.%m.%Y", "%H:%M:%S"},
    {"%d.%m.%Y", "%H:%M"},
}};

// One format of the tables, compiled for repeated matching. Directives: %Y four digits; %m %d
// %H %M %S one or two digits (two when in range and the rest still matches); %f one to six
// digits; a blank matches one or more white-space characters; anything else literally. The
// whole text must be consumed and the date must exist.
class DtFormat {
public:
    // The date part of the last text matched with it, so that the rows of one day skip reading
    // and checking their date again. One per reading thread.
    struct DayCache {
        std::array<char, 16> date{};
        const DtFormat* format = nullptr; // that matched the date; none: nothing cached
        LocalDateTime day{};
    };

    explicit DtFormat(std::string_view format);

    std::optional<LocalDateTime> match(std::string_view text) const;
    std::optional<LocalDateTime> match(std::string_view text, DayCache& cache) const {
        LocalDateTime t;
        return match(text, cache, t) ? std::optional(t) : std::nullopt;
    }
    // As above, writing the time to out; false when the text does not match. Inline for the
    // rows of a cached day, which only read their time: one call per row of files of millions
    // of rows, where passing optionals around costs more than reading the time.
    bool match(std::string_view text, DayCache& cache, LocalDateTime& out) const {
        std::chrono::seconds time;
        if (cache.format == this && time_fields_ > 0 && text.size() >= fixed_len_ &&
            std::memcmp(text.data(), cache.date.data(), date_len_) == 0 && fixed_time(text, time)) {
            out = cache.day + time;
            return true;
        }
        const auto t = match_day(text, cache);
        if (t) {
            out = *t;
        }
        return t.has_value();
    }

private:
    enum class Kind : std::uint8_t {
        year,
        month,
        day,
        hour,
        minute,
        second,
        fraction,
        blank,
        literal
    };
    struct Token {
        Kind kind;
        char ch;
    };
    struct Fields;

    bool match_from(std::size_t token, std::string_view text, std::size_t pos, Fields& f) const;
    void find_date_split();
    bool match_fixed(std::string_view text, Fields& f, std::size_t token = 0,
                     std::size_t pos = 0) const;
    std::optional<LocalDateTime> match_day(std::string_view text, DayCache& cache) const;
    bool fixed_time(std::string_view text, std::chrono::seconds& out) const {
        if (text.size() != fixed_len_ || !detail::is_space(text[date_len_])) {
            return false;
        }
        for (std::size_t i = 0; i < literals_; ++i) {
            if (text[literal_at_[i]] != fixed_[literal_at_[i]]) {
                return false;
            }
        }
        std::array<unsigned, 3> value{};
        for (std::size_t i = 0; i < time_fields_; ++i) {
            const TimeField& tf = time_field_[i];
            const unsigned tens = static_cast<unsigned char>(text[tf.at]) - unsigned{'0'};
            const unsigned ones = static_cast<unsigned char>(text[tf.at + 1u]) - unsigned{'0'};
            const unsigned v = tens * 10 + ones;
            if (tens > 9 || ones > 9 || v > tf.max) {
                return false;
            }
            value[tf.unit] = v;
        }
        out = std::chrono::seconds{value[0] * 3600 + value[1] * 60 + value[2]};
        return true;
    }

    std::array<Token, 24> tokens_{};
    std::size_t count_ = 0;
    // The shape of a text in which every one-or-two-digit field has two digits: 'd' a digit,
    // ' ' one white-space character, others literal; a trailing %f takes the digits left over.
    std::array<char, 32> fixed_{};
    std::size_t fixed_len_ = 0;
    bool fixed_ok_ = true;
    bool ends_in_fraction_ = false;
    // Where the time follows the date after one blank in the fixed shape: the date's length and
    // the blank token; date_len_ 0 when the format has no such split.
    std::size_t date_len_ = 0;
    std::size_t time_token_ = 0;
    // A time of two-digit fields and literals only, as offsets in the fixed shape: read without
    // going through the tokens. time_fields_ 0 when the time has other parts.
    struct TimeField {
        std::uint8_t at;
        std::uint8_t max;
        std::uint8_t unit; // 0 hours, 1 minutes, 2 seconds
    };
    std::array<TimeField, 3> time_field_{};
    std::size_t time_fields_ = 0;
    std::array<std::uint8_t, 4> literal_at_{};
    std::size_t literals_ = 0;
};

// The compiled formats of COMBINED_DT_FMTS, and of SPLIT_DT_FMTS joined by one blank.
const std::array<DtFormat, COMBINED_DT_FMTS.size()>& combined_formats();
const std::array<DtFormat, SPLIT_DT_FMTS.size()>& split_formats();

// The date-time of the first combined format that matches the stripped text.
std::optional<LocalDateTime> _parse_combined_dt(std::string_view text);
// The date-time of the first split pair that matches "date time"; a nine-digit time is read as
// HHMMSS and milliseconds.
std::optional<LocalDateTime> _parse_split_dt(std::string_view date, std::string_view time);

bool _is_valid_yyyymmdd(std::string_view text);
bool _is_valid_hhmmss(std::string_view text);
bool _looks_like_date(std::string_view text);
bool _looks_like_time(std::string_view text);

// The general parser for texts that no table format fits: ISO 8601 with "T" or blanks, optional
// fraction and "Z" or a numeric offset (the time is then moved to UTC); compact YYYYMMDD with
// HHMM[SS]; day-first DD.MM.YYYY and month-first MM/DD/YYYY; a date alone is midnight.
std::optional<LocalDateTime> parse_general_datetime(std::string_view text);

} // namespace orvex::pricedata
