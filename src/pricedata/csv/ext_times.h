#pragma once

#include "pricedata/csv/dt_formats.h"

#include <cstdint>
#include <optional>
#include <string_view>

namespace orvex::pricedata::detail {

// Which field of a date written "02/01/2024" or "02.01.2024" is the day: as the tables read it
// (the day first with dots, the month first with slashes), or as decided for the file.
enum class DateOrder : std::uint8_t { tables, day_first, month_first };

// A time read by ExtTimes: utc when the text carried its own offset (or is a UNIX time).
struct ExtTime {
    LocalDateTime time;
    bool utc = false;
};

// Reads the time texts that the tables' formats cannot: UNIX times in seconds, milliseconds or
// microseconds (told apart by magnitude); texts with a zone suffix ("GMT+0200", "UTC+02:00",
// "+0200", "Z"); HistData's milliseconds glued to the seconds ("20240101 190000154"); dates
// with day and month in the order decided for the file. Everything else as the tables and the
// general parser read it.
class ExtTimes {
public:
    explicit ExtTimes(DateOrder order) : order_(order) {}

    std::optional<ExtTime> read(std::string_view text) const;

private:
    std::optional<LocalDateTime> local(std::string_view text) const;

    DateOrder order_;
};

// Whether a time text ends in a zone suffix: "Z", "+02:00", "GMT+0200", "UTC".
bool has_zone_suffix(std::string_view text);

// Whether the text is a time that ExtTimes reads and the tables' tests do not take for a date, a
// time or a date-time: a UNIX time, a zone suffix, glued milliseconds, a day above 12 first.
bool beyond_tables(std::string_view text);

// The two leading fields and the year of a date written "02/01/2024" or "2.1.2024" at the start
// of a text (a quote before it allowed), and its separator; nothing for any other text.
struct NumericDate {
    int first = 0, second = 0, year = 0;
    char sep = '/';
    std::size_t length = 0; // of the date in the text
};
std::optional<NumericDate> numeric_date(std::string_view text);

} // namespace orvex::pricedata::detail
