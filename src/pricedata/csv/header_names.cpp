/*
 * Finds out from a file's first rows which column holds which value. named_columns takes rows
 * already split into fields, plain_name brings each header field to a bare lower-case form, and a
 * table lookup gives its meaning. roles_of then turns the meanings into a column map, settling
 * names whose role depends on the other columns. The three header lines of yfinance are recognised
 * first, since their time column is named in the third line and not in the first. The caller can
 * ask usable() whether the result has both a time and a price.
 */
#include "pricedata/csv/header_names.h"

#include <algorithm>
#include <array>

namespace orvex::pricedata::detail {

namespace {

// What a header name says about its column.
enum class Name {
    none,
    datetime,
    date,
    time_of_day, // the time with a date column, else the date-time itself
    open,
    high,
    low,
    close,
    price, // the close when no column is named so
    bid,
    ask,
    last,
    volume,
    bid_volume, // the volume of a tick file without another one
};

// One row of the lookup table. The name must be written as plain_name returns it, in lower case,
// without accents and trimmed, because meaning_of compares exactly; a blank inside counts, so
// "bidprice" and "bid price" need a row each.
struct NameEntry {
    std::string_view name;
    Name meaning;
};

constexpr std::array NAMES = std::to_array<NameEntry>({
    {"datetime", Name::datetime},
    {"dt", Name::datetime},
    {"ts", Name::datetime},
    {"timestamp", Name::datetime},
    {"date time", Name::datetime},
    {"date/time", Name::datetime},
    {"date_time", Name::datetime},
    {"gmt time", Name::datetime},
    {"local time", Name::datetime},
    {"time (utc)", Name::datetime},
    {"open time", Name::datetime},
    {"date", Name::date},
    {"d", Name::date},
    {"bardate", Name::date},
    {"dtyyyymmdd", Name::date},
    {"datum", Name::date},
    {"time", Name::time_of_day},
    {"t", Name::time_of_day},
    {"bartime", Name::time_of_day},
    {"thhmmss", Name::time_of_day},
    {"zeit", Name::time_of_day},
    {"uhrzeit", Name::time_of_day},
    {"heure", Name::time_of_day},
    {"open", Name::open},
    {"o", Name::open},
    {"eroffnung", Name::open},
    {"ouverture", Name::open},
    {"high", Name::high},
    {"h", Name::high},
    {"hoch", Name::high},
    {"haut", Name::high},
    {"plus haut", Name::high},
    {"low", Name::low},
    {"l", Name::low},
    {"tief", Name::low},
    {"bas", Name::low},
    {"plus bas", Name::low},
    {"close", Name::close},
    {"c", Name::close},
    {"schluss", Name::close},
    {"schlusskurs", Name::close},
    {"cloture", Name::close},
    {"price", Name::price},
    {"kurs", Name::price},
    {"prix", Name::price},
    {"dernier", Name::price},
    {"bid", Name::bid},
    {"bidprice", Name::bid},
    {"bid price", Name::bid},
    {"ask", Name::ask},
    {"askprice", Name::ask},
    {"ask price", Name::ask},
    {"last", Name::last},
    {"last price", Name::last},
    {"v", Name::volume},
    {"vol", Name::volume},
    {"vol.", Name::volume},
    {"volume", Name::volume},
    {"volumen", Name::volume},
    {"tickvol", Name::volume},
    {"tick volume", Name::volume},
    {"bidvolume", Name::bid_volume},
    {"bid volume", Name::bid_volume},
});

Name meaning_of(std::string_view plain) {
    const auto it = std::find_if(NAMES.begin(), NAMES.end(),
                                 [&](const NameEntry& e) { return e.name == plain; });
    return it == NAMES.end() ? Name::none : it->meaning;
}

// The letter without its accent, for the Latin-1 letters of the names above.
char folded(unsigned code) {
    // One character for each code from 0xC0 to 0xFF, so its length must stay 64. 0xF4, the o with
    // circumflex, is entry 52 and gives 'o'.
    constexpr std::string_view FOLDS =
        "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsaaaaaaaceeeeiiiidnooooo/ouuuuyty";
    return code >= 0xC0 && code <= 0xFF ? FOLDS[code - 0xC0] : '?';
}

bool blank(const std::string& s) { return s.find_first_not_of(" \t") == std::string::npos; }

// The roles of the names in header, leftmost first; the yfinance label column is skipped.
NamedColumns roles_of(const std::vector<std::string>& header, std::size_t skip_first) {
    // Stays parallel to header: a skipped column gets Name::none instead of being left out, so an
    // index here is still the column's number in the file.
    std::vector<Name> names;
    for (std::size_t i = 0; i < header.size(); ++i) {
        names.push_back(i < skip_first ? Name::none : meaning_of(plain_name(header[i])));
    }
    // Needed before roles are given, since the date column may stand to the right of the time:
    // "Time,Date,Open" makes the first column a time, while "Time,Open" makes it the date-time.
    const bool with_date = std::find(names.begin(), names.end(), Name::date) != names.end();
    // The names that give their column one role, leftmost first.
    static constexpr std::array<std::pair<Name, Column>, 10> ROLES = {{
        {Name::datetime, Column::datetime},
        {Name::date, Column::date},
        {Name::open, Column::open},
        {Name::high, Column::high},
        {Name::low, Column::low},
        {Name::close, Column::close},
        {Name::bid, Column::bid},
        {Name::ask, Column::ask},
        {Name::last, Column::last},
        {Name::volume, Column::volume},
    }};
    // Two passes, so that a "close" to the right of a "price" is still offered first. Time, price
    // and bid volume are missing from ROLES because their role depends on the other columns.
    NamedColumns out;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == Name::time_of_day) {
            out.map.add(with_date ? Column::time : Column::datetime, i);
        }
        for (const auto& [name, role] : ROLES) {
            if (names[i] == name) {
                out.map.add(role, i);
            }
        }
    }
    // The lesser names take their role only when no column has it.
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] == Name::price) {
            out.map.add(Column::close, i);
        } else if (names[i] == Name::bid_volume) {
            out.map.add(Column::volume, i);
        }
    }
    // A full date-time stands alone: for "Date,Time,Timestamp" the third column remains and the
    // first two lose their roles.
    if (out.map.has(Column::datetime)) {
        out.map.erase(Column::date);
        out.map.erase(Column::time);
    }
    return out;
}

std::size_t named_count(const ColMap& map) {
    std::size_t n = 0;
    map.for_each([&](Column, std::size_t) { ++n; });
    return n;
}

} // namespace

bool NamedColumns::usable() const {
    // A lone time column needs no test here, because roles_of gives Column::time only beside a
    // date. High, low or volume without another price is not enough.
    return (map.has(Column::datetime) || map.has(Column::date)) &&
           (map.has(Column::close) || map.has(Column::open) || map.has(Column::bid) ||
            map.has(Column::ask) || map.has(Column::last));
}

std::string plain_name(std::string_view field) {
    std::string out;
    for (std::size_t i = 0; i < field.size(); ++i) {
        const auto c = static_cast<unsigned char>(field[i]);
        if (c == 0xC3 && i + 1 < field.size()) {
            // UTF-8 of the Latin-1 letters U+00C0 to U+00FF
            const auto next = static_cast<unsigned char>(field[++i]);
            // The second byte runs from 0x80 to 0xBF, and adding 0x40 gives the Latin-1 code: C3
            // B4 becomes 0xF4. A sum outside that table folds to '?'.
            out.push_back(static_cast<char>(std::tolower(folded(0x40u + next))));
        } else if (c >= 0xC0) {
            out.push_back(static_cast<char>(std::tolower(folded(c))));
        } else {
            out.push_back(static_cast<char>(std::tolower(c)));
        }
    }
    const auto first = out.find_first_not_of("\"'<>[] \t\r\n");
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of("\"'<>[] \t\r\n") - first + 1);
}

std::vector<std::string> split_quoted(std::string_view line, char sep) {
    // Begins with one field, so an empty line gives one empty field and a separator at the end of
    // a line gives an empty last one.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // The doubled quote must be tested before the closing one. A quote that is never
            // closed keeps the rest of the line, separators included, in one field.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                fields.back().push_back('"');
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                fields.back().push_back(c);
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == sep) {
            fields.emplace_back();
        } else {
            fields.back().push_back(c);
        }
    }
    return fields;
}

std::optional<NamedColumns> named_columns(const std::vector<std::vector<std::string>>& rows) {
    if (rows.empty()) {
        return std::nullopt;
    }
    const std::vector<std::string>& header = rows[0];
    // yfinance from 0.2.51: "Price,Close,…" / "Ticker,GC=F,…" / "Datetime,,,,,": the first
    // names the prices, the third the time column, which the first labels "Price".
    if (rows.size() > 2 && !header.empty() && plain_name(header[0]) == "price" &&
        !rows[1].empty() && plain_name(rows[1][0]) == "ticker" && !rows[2].empty() &&
        std::all_of(rows[2].begin() + 1, rows[2].end(), blank)) {
        // Column 0 is skipped because its label "Price" would otherwise offer the time column as
        // the close.
        NamedColumns out = roles_of(header, 1);
        const Name time = meaning_of(plain_name(rows[2][0]));
        if (time != Name::datetime && time != Name::date) {
            return std::nullopt;
        }
        out.map.set(time == Name::date ? Column::date : Column::datetime, 0);
        out.lines = 3;
        return out;
    }
    NamedColumns out = roles_of(header, 0);
    // A single known name is too weak a sign of a header, as the table holds one-letter names such
    // as "d" and "c". Roles are counted after the date-time has displaced date and time.
    if (named_count(out.map) < 2) {
        return std::nullopt;
    }
    return out;
}

} // namespace orvex::pricedata::detail
