#pragma once

#include "pricedata/csv/column_roles.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::pricedata::detail {

// The columns a header names, by the names traders' tools write, in any order, case or quoting:
// English, German and French names, MetaTrader's "<DATE>" form, yfinance's header rows.
struct NamedColumns {
    ColMap map;            // no symbol role
    std::size_t lines = 1; // header lines before the data

    // A time and a price.
    bool usable() const;
};

// The columns the first rows name; nothing when the first row names fewer than two roles.
std::optional<NamedColumns> named_columns(const std::vector<std::vector<std::string>>& rows);

// A header field as a plain lower-case name: quotes, brackets and blanks around it stripped,
// accented letters folded, in UTF-8 or Latin-1 ("Clôture" gives "cloture").
std::string plain_name(std::string_view field);

// The line split at sep, fields in double quotes unquoted ("" is one quote).
std::vector<std::string> split_quoted(std::string_view line, char sep);

} // namespace orvex::pricedata::detail
