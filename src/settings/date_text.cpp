/*
 * Turns typed dates into calendar dates and back into text. Both reading functions go through
 * date_parts, which trims the text and walks one position from year to day, so they agree on the
 * form; read_date then adds the calendar check.
 */
#include "settings/date_text.h"

#include <cctype>
#include <cstdio>

namespace orvex::settings {

namespace {

// Reads min_digits to max_digits decimal digits at pos; none when there are fewer or more.
std::optional<int> read_number(std::string_view text, std::size_t& pos, std::size_t min_digits,
                               std::size_t max_digits) {
    const std::size_t start = pos;
    int value = 0;
    // One digit past the maximum is still read, so that an overlong run shows: for "20245" with a
    // maximum of 4, n becomes 5 and the number is refused instead of being split.
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos])) &&
           pos - start <= max_digits) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    const std::size_t n = pos - start;
    if (n < min_digits || n > max_digits) {
        return std::nullopt;
    }
    return value;
}

bool is_blank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

// The numbers of a text of the form YYYY-M-D, blanks around it allowed.
struct DateParts {
    int year, month, day;
};

std::optional<DateParts> date_parts(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && is_blank(text.back())) {
        text.remove_suffix(1);
    }
    std::size_t pos = 0;
    const auto year = read_number(text, pos, 4, 4);
    // The bounds test must come before the index: "2024" alone ends here. pos++ also steps over
    // the dash to the next number.
    if (!year || pos >= text.size() || text[pos++] != '-') {
        return std::nullopt;
    }
    const auto month = read_number(text, pos, 1, 2);
    if (!month || pos >= text.size() || text[pos++] != '-') {
        return std::nullopt;
    }
    const auto day = read_number(text, pos, 1, 2);
    if (!day || pos != text.size()) {
        return std::nullopt;
    }
    return DateParts{*year, *month, *day};
}

} // namespace

std::optional<std::chrono::year_month_day> read_date(std::string_view text) {
    const auto parts = date_parts(text);
    // std::chrono knows a year 0 that ok() accepts, so it is refused here.
    if (!parts || parts->year < 1) {
        return std::nullopt;
    }
    const std::chrono::year_month_day date{std::chrono::year{parts->year},
                                           std::chrono::month{static_cast<unsigned>(parts->month)},
                                           std::chrono::day{static_cast<unsigned>(parts->day)}};
    // Month 13 or 30 February passes date_parts and is caught here.
    if (!date.ok()) {
        return std::nullopt;
    }
    return date;
}

bool has_date_form(std::string_view text) { return date_parts(text).has_value(); }

std::string date_text(std::chrono::year_month_day date) {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buf;
}

} // namespace orvex::settings
