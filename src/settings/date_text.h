#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::settings {

// Reads a calendar date of the form YYYY-M-D (four-digit year, one- or two-digit month and
// day), blanks around it allowed; none for any other text or an impossible day.
std::optional<std::chrono::year_month_day> read_date(std::string_view text);

// True for a text of read_date's form, whether or not it names a real day ("2024-02-30").
bool has_date_form(std::string_view text);

// The date as "YYYY-MM-DD".
std::string date_text(std::chrono::year_month_day date);

} // namespace orvex::settings
