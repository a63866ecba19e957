/*
 * Decides from a sample of a price file how the whole file is to be read. plan_read starts from
 * the detected layout, replaces its column map when the header names, or failing a named header
 * the values, point to other columns, and then studies at most 50 data rows. The later steps build
 * on the earlier ones through the shared ReadPlan: the map gives the number columns and their
 * style, plan_times settles the time reader and the order of day and month, and plan_ticks needs
 * both results. Last, extended records whether the plan goes beyond the tables' reader.
 */
#include "pricedata/csv/read_plan.h"

#include "pricedata/csv/date_order.h"
#include "pricedata/csv/header_names.h"
#include "pricedata/text_util.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <span>

namespace orvex::pricedata::detail {

namespace {

constexpr std::size_t DATA_ROWS = 50; // as many as detection classifies

constexpr std::array<Column, 10> READ_ROLES = {
    Column::datetime, Column::date,  Column::time, Column::open, Column::high,
    Column::low,      Column::close, Column::bid,  Column::ask,  Column::last,
};

// Whether the maps read the same columns as times and prices (the volume aside).
bool same_roles(const ColMap& a, const ColMap& b) {
    return std::all_of(READ_ROLES.begin(), READ_ROLES.end(),
                       [&](Column c) { return a[c] == b[c]; });
}

// The style most of the fields written with both separators have, among the columns given (all
// when none is).
NumberStyle number_style(std::span<const std::vector<std::string>> rows,
                         const std::vector<std::size_t>& columns) {
    std::size_t comma = 0;
    std::size_t dot = 0;
    for (const auto& row : rows) {
        for (std::size_t i = 0; i < row.size(); ++i) {
            if (!columns.empty() && std::find(columns.begin(), columns.end(), i) == columns.end()) {
                continue;
            }
            // Each field votes by itself. "1,234" has only one separator and votes for neither
            // style, so a file with nothing but such numbers stays plain.
            const NumberStyle style = thousands_style(row[i]);
            comma += style == NumberStyle::comma_thousands ? 1 : 0;
            dot += style == NumberStyle::dot_thousands ? 1 : 0;
        }
    }
    if (comma == 0 && dot == 0) {
        return NumberStyle::plain;
    }
    // A tie goes to the comma style.
    return comma >= dot ? NumberStyle::comma_thousands : NumberStyle::dot_thousands;
}

std::string_view field(const std::vector<std::string>& row, std::optional<std::size_t> i) {
    // A role without a column and a row too short to reach it both give an empty field, so callers
    // need no check of their own.
    return i && *i < row.size() ? strip(row[*i]) : std::string_view{};
}

// The row's time as the reader joins it: the date-time, or "date time".
std::string time_text(const std::vector<std::string>& row, const ColMap& map) {
    if (map.has(Column::datetime)) {
        return std::string(field(row, map[Column::datetime]));
    }
    const auto time = map[Column::time];
    // A missing time means midnight: the date 20240105 alone becomes "20240105 000000". A time
    // field that is there but blank stays blank.
    const std::string_view t = time && *time < row.size() ? field(row, time) : "000000";
    return std::string(field(row, map[Column::date])) + " " + std::string(t);
}

std::optional<LocalDateTime> table_time(std::string_view text, bool combined) {
    // The formats are tried in the order of their list, so that order decides for a text that fits
    // several.
    const auto first_match = [&](auto formats) -> std::optional<LocalDateTime> {
        for (const DtFormat& f : formats) {
            if (auto t = f.match(text)) {
                return t;
            }
        }
        return std::nullopt;
    };
    return combined ? first_match(std::span(combined_formats()))
                    : first_match(std::span(split_formats()));
}

std::string order_note(const NumericDate& d, bool day_first) {
    static constexpr std::array<const char*, 12> MONTHS = {
        "January", "February", "March",     "April",   "May",      "June",
        "July",    "August",   "September", "October", "November", "December"};
    // For 03/04/2024 read month first, first is 3 and second is 4, which gives "4 March 2024";
    // read day first it gives "3 April 2024". A month outside 1 to 12 prints as "?" instead of
    // indexing past the names.
    const int day = day_first ? d.first : d.second;
    const int month = day_first ? d.second : d.first;
    char text[160];
    std::snprintf(text, sizeof text,
                  "day and month fit either order in every date: read %s first (%02d%c%02d%c%d "
                  "as %d %s %d)",
                  day_first ? "day" : "month", d.first, d.sep, d.second, d.sep, d.year, day,
                  month >= 1 && month <= 12 ? MONTHS[static_cast<std::size_t>(month - 1)] : "?",
                  d.year);
    return text;
}

// Times: what the tables read, what only ExtTimes reads, the order of day and month, and
// whether the file runs newest first.
void plan_times(ReadPlan& plan, std::string_view text,
                std::span<const std::vector<std::string>> data) {
    const ColMap& map = plan.layout.col_map;
    const bool combined = map.has(Column::datetime);
    std::vector<std::string> texts;
    for (const auto& row : data) {
        texts.push_back(time_text(row, map));
    }
    std::size_t by_tables = 0;
    std::size_t by_general = 0;
    std::size_t zoned = 0;
    std::size_t by_ext = 0;
    for (const std::string& t : texts) {
        // The general parser gets only what the tables miss, so no text counts for both and their
        // counts can be added up. ExtTimes is tried on every text, for comparison with that sum.
        if (table_time(t, combined)) {
            ++by_tables;
        } else if (parse_general_datetime(t)) {
            ++by_general;
            zoned += has_zone_suffix(t) ? 1 : 0;
        }
        by_ext += ExtTimes(DateOrder::tables).read(t) ? 1 : 0;
    }
    // ExtTimes has to read strictly more. With 10 of 50 times read by the general parser, none by
    // the tables and all 50 by ExtTimes, it takes over; at 50 against 50 the tables' way stays.
    plan.ext_times = by_ext > by_tables + by_general;
    plan.own_offsets = by_tables == 0 && zoned > 0;
    const auto first_date = texts.empty() ? std::nullopt : numeric_date(texts.front());
    if (first_date) {
        const auto column = combined ? map[Column::datetime] : map[Column::date];
        // The order the tables assume: 03/04 is March 4, while 03.04 or 03-04 is 3 April.
        const DateOrder tables =
            first_date->sep == '/' ? DateOrder::month_first : DateOrder::day_first;
        const auto decided = decide_date_order(text, 0, plan.layout.sep, *column);
        if (!decided) {
            // Undecided dates keep the tables' order, and the note tells which one that was.
            plan.notes.push_back(order_note(*first_date, tables == DateOrder::day_first));
        } else if (*decided != tables) {
            // The tables have one fixed order for each separator, so the other order is left to
            // ExtTimes even when the tables could read the texts.
            plan.ext_times = true;
            plan.order = *decided;
        }
    }
    // Built only now, since the order may just have changed.
    const ExtTimes ext(plan.order);
    // Reads a time the way the plan has settled on, so that the direction of the file is judged by
    // the times the reader will see.
    const auto read_time = [&](const std::string& t) -> std::optional<LocalDateTime> {
        if (plan.ext_times) {
            const auto read = ext.read(t);
            return read ? std::optional(read->time) : std::nullopt;
        }
        if (auto read = table_time(t, combined)) {
            return read;
        }
        return parse_general_datetime(t);
    };
    std::optional<LocalDateTime> first, last;
    for (const std::string& t : texts) {
        if (const auto read = read_time(t)) {
            first = first ? first : read;
            last = read;
        }
    }
    // Unreadable times are skipped, and a single time or two equal ends count as oldest first.
    // Rows running from 5 January down to 2 January give true.
    plan.newest_first = first && last && *first > *last;
}

// Ticks, when the columns hold quotes and no candle prices, unless the tables read them as
// they are (a bid and an ask on every row).
void plan_ticks(ReadPlan& plan, std::span<const std::vector<std::string>> data, bool own_map) {
    const ColMap& map = plan.layout.col_map;
    const bool candles = map.has(Column::open) || map.has(Column::high) || map.has(Column::low) ||
                         map.has(Column::close);
    if (candles || !(map.has(Column::bid) || map.has(Column::last))) {
        return;
    }
    // A column the map lacks gives empty fields too, so a file with only last prices counts as
    // having blank quotes.
    const bool blank_quote = std::any_of(data.begin(), data.end(), [&](const auto& row) {
        return field(row, map[Column::bid]).empty() || field(row, map[Column::ask]).empty();
    });
    plan.ticks = own_map || plan.ext_times || blank_quote || plan.numbers != NumberStyle::plain ||
                 !map.has(Column::ask);
    // One volume above zero is enough to sum volumes. Blank or unreadable ones are NaN, which
    // compares false, so a column of blanks and zeros leaves the count of ticks as volume.
    plan.tick_volume_sum =
        map.has(Column::volume) && std::any_of(data.begin(), data.end(), [&](const auto& row) {
            return parse_number(field(row, map[Column::volume]), plan.numbers, true) > 0.0;
        });
}

} // namespace

std::optional<ReadPlan> plan_read(std::string_view bytes) {
    bool fell_back = false;
    const auto detected = detect_layout(bytes, &fell_back);
    if (!detected) {
        return std::nullopt;
    }
    ReadPlan plan;
    plan.layout = *detected;
    plan.header_lines = static_cast<std::size_t>(detected->skip);
    const std::string_view text = sample_text(bytes, detected->enc);
    const auto lines = sample_lines(text);
    plan.first_line = lines.front();
    std::vector<std::vector<std::string>> rows;
    rows.reserve(lines.size());
    for (const std::string& line : lines) {
        rows.push_back(split_quoted(line, detected->sep));
    }
    const auto named = named_columns(rows);
    bool own_map = false;
    // The header's map wins only where it puts a time or price column elsewhere; if just the
    // volume differs, the detected map stays.
    if (named && named->usable() && !same_roles(named->map, detected->col_map)) {
        plan.layout.col_map = named->map;
        plan.layout.has_header = true;
        plan.layout.skip = 1;
        plan.header_lines = named->lines;
        own_map = true;
    } else if (!named && fell_back) {
        // No column is known yet, so the style is taken from all fields. The value tests need it
        // to recognise "2.063,15" as a number.
        const NumberStyle numbers = number_style(rows, {});
        const ValueTests tests{beyond_tables, [numbers](std::string_view v) {
                                   return parse_number(v, numbers, true);
                               }};
        const std::span<const std::vector<std::string>> sample(rows.data(),
                                                               std::min(rows.size(), DATA_ROWS));
        const ColMap values = col_map_from_values({sample.begin(), sample.end()}, tests);
        if (usable(values) && !same_roles(values, detected->col_map)) {
            plan.layout.col_map = values;
            own_map = true;
        }
    }
    // Stays true only when detection fell back and neither the names nor the values gave a map to
    // replace its own.
    plan.time_guessed = fell_back && !own_map;
    const ColMap& map = plan.layout.col_map;
    // The longer of the two headers is skipped: 2 named lines against 1 detected start the data at
    // row 2. The bound by the sample's size leaves data empty when there is nothing but header.
    const std::size_t data_from = std::min(
        rows.size(), named ? std::max(named->lines, plan.header_lines) : plan.header_lines);
    const std::span<const std::vector<std::string>> data(
        rows.data() + data_from, std::min(rows.size() - data_from, DATA_ROWS));
    if (data_from > 0) {
        plan.header_time = std::string(
            field(rows[0], map.has(Column::datetime) ? map[Column::datetime] : map[Column::date]));
    }
    std::vector<std::size_t> number_columns;
    for (const Column c : {Column::open, Column::high, Column::low, Column::close, Column::bid,
                           Column::ask, Column::last, Column::volume}) {
        if (const auto i = map[c]) {
            number_columns.push_back(*i);
        }
    }
    // An empty column list would make number_style look at every field, dates included, hence the
    // separate case.
    plan.numbers = number_columns.empty() ? NumberStyle::plain : number_style(data, number_columns);
    plan.volume_suffixes =
        map.has(Column::volume) && std::any_of(data.begin(), data.end(), [&](const auto& row) {
            return has_magnitude_suffix(field(row, map[Column::volume]));
        });
    if (map.has(Column::datetime) || map.has(Column::date)) {
        // Has to come before plan_ticks, which reads ext_times. The check above also ensures that
        // plan_times finds a date column to dereference.
        plan_times(plan, text, data);
    }
    plan_ticks(plan, data, own_map);
    // The direction of the file, own offsets and a guessed time column do not make a plan extended
    // by themselves.
    plan.extended = own_map || plan.ext_times || plan.numbers != NumberStyle::plain ||
                    plan.volume_suffixes || plan.ticks || plan.header_lines > 1;
    return plan;
}

} // namespace orvex::pricedata::detail
