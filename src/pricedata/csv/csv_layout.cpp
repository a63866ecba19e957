/*
 * Works out how a price file is laid out from its first lines: encoding, separator, header and the
 * column of each role. detect_layout runs the steps in order, because each rests on the one
 * before: the encoding decides which bytes are text, the sampled lines give the separator, and the
 * separator gives the fields. A header line is mapped by its names; without one, the values of
 * each column are classified and the price columns are told apart by position. A map that lacks a
 * time or a price gives way to a fixed one. Rows reach the header and value code as callables that
 * pass each field to a function, so a split line and a vector of strings share the same code.
 */
#include "pricedata/csv/csv_layout.h"

#include "pricedata/csv/dt_formats.h"
#include "pricedata/mapped_file.h"
#include "pricedata/text_util.h"
#include "signal/gold_band.h"
#include "signal/utf8.h"

#include <algorithm>
#include <cmath>
#include <map>

namespace orvex::pricedata {

using detail::strip;

namespace detail {

std::size_t bom_length(std::string_view bytes) {
    // Fewer than three bytes give a shorter view, which compares unequal, so short and empty input
    // yield 0.
    return bytes.substr(0, 3) == "\xEF\xBB\xBF" ? 3 : 0;
}

} // namespace detail

namespace {

constexpr std::size_t SAMPLE_LINES = 80;
constexpr std::size_t PROBE_CHARS = 8192;
constexpr std::size_t SNIFF_LINES = 12;
constexpr std::size_t DATA_ROWS = 50;
constexpr std::size_t DT_TEST_VALUES = 15;
constexpr std::size_t NUM_TEST_VALUES = 30;
// Price files have a few columns; a garbage line of millions of fields is not classified
// column by column.
constexpr std::size_t MAX_CLASSIFIED_COLUMNS = 1000;

// Whether the first PROBE_CHARS characters decode as UTF-8.
bool probe_utf8(std::string_view text) {
    // A length of 0 ends the probe as not UTF-8. Only the probed characters count, so a bad byte
    // further on still leaves the file taken as UTF-8 here.
    std::size_t i = 0;
    for (std::size_t chars = 0; chars < PROBE_CHARS && i < text.size(); ++chars) {
        const std::size_t len = signal::utf8_sequence_length(text, i);
        if (len == 0) {
            return false;
        }
        i += len;
    }
    return true;
}

// Calls fn(index, field) for every field of the line split at sep (no quoting); returns the
// number of fields. Lines of millions of separators are never held as millions of strings.
template <class Fn> std::size_t for_each_field(std::string_view line, char sep, Fn fn) {
    std::size_t start = 0;
    for (std::size_t i = 0;; ++i) {
        // Without a further separator the rest of the line is the last field, so "a;;b" gives
        // three fields and an empty line gives one empty field.
        const std::size_t end = line.find(sep, start);
        fn(i, line.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) {
            return i + 1;
        }
        start = end + 1;
    }
}

// A row as its non-empty stripped values with their column index.
struct SparseRow {
    std::vector<std::pair<std::size_t, std::string_view>> values;
};

// The values are views into the row's text, which must outlive the result. Empty fields are left
// out but keep their place in the numbering, so an index is still the real column.
template <class Fields> SparseRow sparse_row(const Fields& for_each) {
    SparseRow row;
    for_each([&](std::size_t i, std::string_view f) {
        if (i < MAX_CLASSIFIED_COLUMNS && !strip(f).empty()) {
            row.values.emplace_back(i, strip(f));
        }
    });
    return row;
}

std::string_view strip_chars(std::string_view s, std::string_view chars) {
    const auto first = s.find_first_not_of(chars);
    if (first == std::string_view::npos) {
        return {};
    }
    // The second search cannot fail, since a character outside chars has been found already.
    return s.substr(first, s.find_last_not_of(chars) - first + 1);
}

// Changes ASCII letters only; bytes of other characters pass through as they are.
std::string cased(std::string_view s, bool upper) {
    std::string out(s);
    for (char& c : out) {
        if (upper && c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        } else if (!upper && c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

struct HeaderName {
    Column role;
    std::array<std::string_view, 5> names;
};

// Names are in upper case because header_map raises each field before comparing. Some words that
// help to mark a header, such as "askvol", have no entry here, so their columns stay unmapped.
const std::array<HeaderName, 11> HEADER_NAMES = {{
    {Column::date, {"D", "DATE", "BARDATE", "DTYYYYMMDD"}},
    {Column::time, {"T", "TIME", "BARTIME", "THHMMSS"}},
    {Column::datetime, {"DT", "TS", "DATETIME", "TIMESTAMP"}},
    {Column::open, {"O", "OPEN"}},
    {Column::high, {"H", "HIGH"}},
    {Column::low, {"L", "LOW"}},
    {Column::close, {"C", "CLOSE"}},
    {Column::volume, {"V", "VOL", "VOLUME", "TICKVOL"}},
    {Column::bid, {"BID", "BIDPRICE"}},
    {Column::ask, {"ASK", "ASKPRICE"}},
    {Column::symbol, {"SYM", "NAME", "PAIR", "SYMBOL", "TICKER"}},
}};

// The last two kinds are numbers outside the gold band: small has a mean of zero or more and can
// become the volume, none has a negative mean and is ignored.
enum class ColumnKind { none, datetime, date, time, text, gold, small };

// A test over the first values passes when at least min(5, sample size) of them pass it.
template <class Test> bool passes(const std::vector<std::string_view>& values, Test test) {
    // Of 40 values the first 15 are tried and 5 must pass; of 3 values all 3 must. An empty list
    // would pass any test, so callers must hand over columns that have at least one value.
    const std::size_t n = std::min(values.size(), DT_TEST_VALUES);
    const std::size_t need = std::min<std::size_t>(5, n);
    std::size_t hits = 0;
    for (std::size_t i = 0; i < n && hits < need; ++i) {
        hits += test(values[i]) ? 1 : 0;
    }
    return hits >= need;
}

// The first kind that fits wins, so a column that reads both as a date and as a number is a date.
// The tests in beyond, when given, come before the others and also supply the number reading. The
// mean is written only when enough values are numbers.
ColumnKind classify(const std::vector<std::string_view>& values, std::size_t index, double& mean,
                    const detail::ValueTests* beyond) {
    if (beyond != nullptr && passes(values, beyond->time)) {
        return ColumnKind::datetime;
    }
    if (passes(values, [](std::string_view v) { return _parse_combined_dt(v).has_value(); })) {
        return ColumnKind::datetime;
    }
    if (passes(values, [](std::string_view v) { return _looks_like_date(v); })) {
        return ColumnKind::date;
    }
    // The leftmost column is never taken as a separate time column.
    if (index > 0 && passes(values, [](std::string_view v) { return _looks_like_time(v); })) {
        return ColumnKind::time;
    }
    const std::size_t n = std::min(values.size(), NUM_TEST_VALUES);
    double sum = 0.0;
    std::size_t parsed = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const double v =
            beyond != nullptr ? beyond->number(values[i]) : detail::parse_decimal(values[i]);
        if (!std::isnan(v)) {
            sum += v;
            ++parsed;
        }
    }
    // Of 30 values 20 must be numbers, as 0.65 * 30 is 19.5. With at least one value, none parsed
    // also ends here, which keeps the division below from dividing by zero.
    if (static_cast<double>(parsed) < 0.65 * static_cast<double>(n)) {
        return ColumnKind::text;
    }
    mean = sum / static_cast<double>(parsed);
    if (signal::in_gold_band(mean)) {
        return ColumnKind::gold;
    }
    return mean >= 0.0 ? ColumnKind::small : ColumnKind::none;
}

} // namespace

namespace detail {

std::vector<std::string> sample_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t pos = 0;
    // Blank lines use up the count too, so the sample can hold fewer than SAMPLE_LINES lines even
    // in a long file.
    for (std::size_t count = 0; count < SAMPLE_LINES && pos < text.size(); ++count) {
        const std::size_t end = std::min(text.find_first_of("\r\n", pos), text.size());
        const std::string_view line = text.substr(pos, end - pos);
        pos = end;
        // A CR, an LF or the pair ends a line. The pair has to be consumed as one break, or each
        // CRLF would add a blank line that uses up the count.
        if (pos < text.size() && text[pos] == '\r') {
            ++pos;
        }
        if (pos < text.size() && text[pos] == '\n' && (pos == end || text[pos - 1] == '\r')) {
            ++pos;
        }
        if (!strip(line).empty()) {
            lines.emplace_back(line);
        }
    }
    return lines;
}

// A time of day alone is not enough, as it names no day; an open price alone will do.
bool usable(const ColMap& m) {
    return (m.has(Column::datetime) || m.has(Column::date)) &&
           (m.has(Column::close) || m.has(Column::bid) || m.has(Column::open));
}

std::string_view sample_text(std::string_view bytes, Encoding enc) {
    return enc == Encoding::utf8 ? bytes.substr(bom_length(bytes)) : bytes;
}

} // namespace detail

char _sniff_sep(const std::vector<std::string>& lines) {
    constexpr std::array<char, 4> CANDIDATES = {',', ';', '\t', '|'};
    std::array<std::vector<std::size_t>, CANDIDATES.size()> counts;
    for (std::size_t c = 0; c < CANDIDATES.size(); ++c) {
        for (const auto& line : lines) {
            counts[c].push_back(
                static_cast<std::size_t>(std::count(line.begin(), line.end(), CANDIDATES[c])));
        }
    }
    // First choice is a separator that occurs equally often, and at least once, in every line.
    // When several do, the earlier candidate wins.
    for (std::size_t c = 0; c < CANDIDATES.size(); ++c) {
        const auto& k = counts[c];
        if (!k.empty() && k[0] >= 1 &&
            std::all_of(k.begin(), k.end(), [&](auto v) { return v == k[0]; })) {
            return CANDIDATES[c];
        }
    }
    // Otherwise the candidate with the highest minimum per line wins: commas counted 3, 5, 4 beat
    // semicolons counted 2, 3, 2. One that is absent from some line has a minimum of 0 and drops
    // out, and with no candidate left the answer is a comma.
    std::optional<std::size_t> best;
    std::size_t best_min = 0;
    for (std::size_t c = 0; c < CANDIDATES.size(); ++c) {
        if (counts[c].empty()) {
            continue;
        }
        const std::size_t smallest = *std::min_element(counts[c].begin(), counts[c].end());
        if (smallest >= 1 && (!best || smallest > best_min)) {
            best = c;
            best_min = smallest;
        }
    }
    return best ? CANDIDATES[*best] : ',';
}

namespace {

// Two known words are needed, so one matching field in a data row does not make it a header.
// "<DATE>;<TIME>;x" counts two once the brackets are stripped and the case lowered.
template <class Fields> bool header_test(const Fields& for_each) {
    std::size_t hits = 0;
    for_each([&](std::size_t, std::string_view field) {
        const std::string word = cased(strip_chars(field, "<>[] \t\r\n"), false);
        if (std::find(HDR_KEYWORDS.begin(), HDR_KEYWORDS.end(), word) != HDR_KEYWORDS.end()) {
            ++hits;
        }
    });
    return hits >= 2;
}

template <class Fields> ColMap header_map(const Fields& for_each) {
    ColMap map;
    for_each([&](std::size_t i, std::string_view field) {
        const std::string name = cased(strip_chars(field, "<>[] \t"), true);
        if (name.empty()) {
            return; // the name lists are padded with empty names
        }
        for (const auto& entry : HEADER_NAMES) {
            if (std::find(entry.names.begin(), entry.names.end(), name) != entry.names.end()) {
                // add keeps the first column of a role: in "VOL,TICKVOL" the volume is column 0.
                map.add(entry.role, i);
            }
        }
    });
    return map;
}

ColMap data_map(const std::vector<SparseRow>& rows, const detail::ValueTests* beyond = nullptr) {
    // Columns without values are skipped, so only columns that have one are gathered.
    std::map<std::size_t, std::vector<std::string_view>> columns;
    for (const auto& r : rows) {
        for (const auto& [i, v] : r.values) {
            columns[i].push_back(v);
        }
    }
    ColMap map;
    std::vector<std::size_t> gold;
    std::optional<std::size_t> volume;
    double volume_mean = 0.0;
    // The map is ordered by column index, so where add meets a role twice the leftmost column
    // keeps it, and gold fills from left to right.
    for (const auto& [i, values] : columns) {
        double mean = 0.0;
        switch (classify(values, i, mean, beyond)) {
        case ColumnKind::datetime:
            map.add(Column::datetime, i);
            break;
        case ColumnKind::date:
            // A second column of dates is tried as the time, which takes it only if that role is
            // still free.
            if (!map.add(Column::date, i)) {
                map.add(Column::time, i);
            }
            break;
        case ColumnKind::time:
            map.add(Column::time, i);
            break;
        case ColumnKind::text:
            map.add(Column::symbol, i);
            break;
        case ColumnKind::gold:
            gold.push_back(i);
            break;
        case ColumnKind::small:
            // The largest mean wins: of columns averaging 2 and 150, the second becomes the volume
            // candidate.
            if (!volume || mean > volume_mean) {
                volume = i;
                volume_mean = mean;
            }
            break;
        case ColumnKind::none:
            break;
        }
    }
    // Prices are assigned purely by position: four or more are open, high, low and close, and a
    // fifth is the volume, ahead of any small column.
    if (gold.size() >= 4) {
        map.set(Column::open, gold[0]);
        map.set(Column::high, gold[1]);
        map.set(Column::low, gold[2]);
        map.set(Column::close, gold[3]);
        if (gold.size() >= 5) {
            map.set(Column::volume, gold[4]);
        }
    } else if (gold.size() == 3) {
        // With three, the first column serves as both open and low, so all four price roles are
        // still mapped.
        map.set(Column::open, gold[0]);
        map.set(Column::low, gold[0]);
        map.set(Column::high, gold[1]);
        map.set(Column::close, gold[2]);
    } else if (gold.size() == 2) {
        map.set(Column::bid, gold[0]);
        map.set(Column::ask, gold[1]);
    } else if (gold.size() == 1) {
        map.set(Column::close, gold[0]);
    }
    if (!map.has(Column::volume) && volume) {
        map.set(Column::volume, *volume);
    }
    return map;
}

// The fields of a vector as the field callbacks above take them.
auto fields_of(const std::vector<std::string>& row) {
    // The callable refers to row, so row must live as long as it is used.
    return [&row](auto fn) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            fn(i, std::string_view(row[i]));
        }
        return row.size();
    };
}

auto fields_of(std::string_view line, char sep) {
    return [line, sep](auto fn) { return for_each_field(line, sep, fn); };
}

} // namespace

bool _is_header_row(const std::vector<std::string>& row) { return header_test(fields_of(row)); }

ColMap _col_map_from_header(const std::vector<std::string>& header) {
    return header_map(fields_of(header));
}

namespace {

std::vector<SparseRow> sparse_rows(const std::vector<std::vector<std::string>>& rows) {
    std::vector<SparseRow> sparse;
    sparse.reserve(rows.size());
    for (const auto& r : rows) {
        sparse.push_back(sparse_row(fields_of(r)));
    }
    return sparse;
}

} // namespace

ColMap _col_map_from_data(const std::vector<std::vector<std::string>>& rows) {
    return data_map(sparse_rows(rows));
}

namespace detail {

ColMap col_map_from_values(const std::vector<std::vector<std::string>>& rows,
                           const ValueTests& beyond) {
    return data_map(sparse_rows(rows), &beyond);
}

std::optional<CsvLayout> detect_layout(std::string_view bytes, bool* fell_back) {
    CsvLayout layout;
    const std::size_t bom = bom_length(bytes);
    std::string_view text = bytes.substr(bom);
    // Read as Latin-1 the text is the whole input, including any byte-order mark, as sample_text
    // also has it.
    if (!probe_utf8(text)) {
        layout.enc = Encoding::latin1;
        text = bytes;
    }
    const auto lines = sample_lines(text);
    // This return leaves fell_back untouched.
    if (lines.empty()) {
        return std::nullopt;
    }
    layout.sep = _sniff_sep({lines.begin(), lines.begin() + std::min(lines.size(), SNIFF_LINES)});
    layout.has_header = header_test(fields_of(lines[0], layout.sep));
    layout.skip = layout.has_header ? 1 : 0;
    if (layout.has_header) {
        layout.col_map = header_map(fields_of(lines[0], layout.sep));
    } else {
        std::vector<SparseRow> rows;
        for (std::size_t i = 0; i < std::min(lines.size(), DATA_ROWS); ++i) {
            rows.push_back(sparse_row(fields_of(lines[i], layout.sep)));
        }
        layout.col_map = data_map(rows);
    }
    // Has to be settled before the fixed map goes in, since that map is itself usable.
    if (fell_back != nullptr) {
        *fell_back = !usable(layout.col_map);
    }
    if (!usable(layout.col_map)) {
        // This map takes no account of how many columns the file has; a reader must drop the roles
        // that lie beyond them.
        layout.col_map = {{Column::datetime, 0}, {Column::open, 1},  {Column::high, 2},
                          {Column::low, 3},      {Column::close, 4}, {Column::volume, 5}};
    }
    return layout;
}

} // namespace detail

std::optional<CsvLayout> detect_csv_layout(const std::filesystem::path& path) {
    const detail::MappedFile file(path);
    return detail::detect_layout(file.bytes());
}

} // namespace orvex::pricedata
