#pragma once

#include "pricedata/csv/column_roles.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::pricedata {

enum class Encoding { utf8, latin1 };

// What detection settles for one price file.
struct CsvLayout {
    Encoding enc = Encoding::utf8;
    char sep = ',';
    bool has_header = false;
    int skip = 0; // header lines before the data: 1 with a header, else 0
    ColMap col_map;
};

// The words that mark a header line.
inline constexpr std::array<std::string_view, 34> HDR_KEYWORDS = {
    "c",       "d",        "h",         "l",         "o",         "t",          "v",
    "dt",      "ask",      "bid",       "low",       "sym",       "vol",        "date",
    "high",    "name",     "open",      "pair",      "time",      "close",      "askvol",
    "bidvol",  "symbol",   "ticker",    "volume",    "bardate",   "bartime",    "thhmmss",
    "tickvol", "datetime", "askvolume", "bidvolume", "timestamp", "dtyyyymmdd",
};

// The layout of the file, or nothing when its first 80 lines are all blank. Fails with
// std::system_error when the file cannot be opened.
std::optional<CsvLayout> detect_csv_layout(const std::filesystem::path& path);

// The separator among ",", ";", tab and "|" that the lines use.
char _sniff_sep(const std::vector<std::string>& lines);
bool _is_header_row(const std::vector<std::string>& row);
ColMap _col_map_from_header(const std::vector<std::string>& header);
// Roles classified from the values of the rows' columns; empty for no rows.
ColMap _col_map_from_data(const std::vector<std::vector<std::string>>& rows);

namespace detail {

// Detection over the bytes of a whole file; fell_back, when given, tells whether the fixed map
// replaced the one that the header or the values gave.
std::optional<CsvLayout> detect_layout(std::string_view bytes, bool* fell_back = nullptr);

// The sample: the non-blank lines among the first 80 lines of the text, without line breaks.
std::vector<std::string> sample_lines(std::string_view text);
// The bytes detection reads as text: without the byte-order mark of a UTF-8 file.
std::string_view sample_text(std::string_view bytes, Encoding enc);
// Whether the map has a time role and a price role.
bool usable(const ColMap& m);

// Tests of a column's values that come before those of the tables: a time they cannot read,
// and numbers as the file writes them.
struct ValueTests {
    std::function<bool(std::string_view)> time;
    std::function<double(std::string_view)> number;
};
// _col_map_from_data with those tests.
ColMap col_map_from_values(const std::vector<std::vector<std::string>>& rows,
                           const ValueTests& beyond);

// The length of a UTF-8 byte-order mark at the start of the bytes (0 or 3).
std::size_t bom_length(std::string_view bytes);

} // namespace detail

} // namespace orvex::pricedata
