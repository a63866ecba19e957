/*
 * Turns the bytes of a price file into candle columns and a report that says what was read or why
 * nothing was. read_price_file brings UTF-16 to UTF-8, has the read planned, picks the clock shift
 * and passes both to read_table. That reads the leading lines to fix the column count, checks that
 * times and prices are present, and lets a RangeReader fill the columns from an estimated start.
 * describe then turns the counts and flags into the report. Failures during planning or reading
 * travel as exceptions and end up as the report's reason.
 */
#include "pricedata/csv/csv_reader.h"

#include "pricedata/csv/range_reader.h"
#include "pricedata/csv/read_plan.h"
#include "pricedata/csv/split_read.h"
#include "pricedata/csv/start_row.h"
#include "pricedata/csv/tokenizer.h"
#include "pricedata/csv/utf16.h"
#include "pricedata/mapped_file.h"
#include "pricedata/text_util.h"
#include "signal/utf8.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace orvex::pricedata {

using engine::CandleSeries;
using engine::Timestamp;
using std::chrono::year_month_day;

namespace {

using namespace detail;

// 8 MiB, or 8388608 bytes: with less than this left to read, one thread does the work.
constexpr std::size_t PARALLEL_MIN_BYTES = 8u << 20;
constexpr std::size_t SHOWN_CHARS = 60; // of a line quoted in a message

// What reading the table gave.
struct Table {
    Columns columns;
    ReadStats stats;
    // At most one of these two is set: prices are only reported missing when a time was found.
    bool no_time = false;
    bool no_prices = false;
    bool before_period = false; // the whole file precedes the period
};

// The smallest offset the file's clock can have near the period's start, for the start
// estimate: with a named zone, the one of the winter or summer side.
std::int64_t start_offset_us(const Shift& shift, std::optional<year_month_day> date_from) {
    if (shift.zone == nullptr || !date_from) {
        return shift.offset_us;
    }
    // The date is taken as if it were UTC. Two days on either side make sure that the window holds
    // the start of the local day whatever the zone's offset, and a clock change close to it.
    const base::TimeZone::Utc start{std::chrono::sys_days{*date_from}};
    return shift.zone->min_offset(start - std::chrono::days{2}, start + std::chrono::days{2})
        .count();
}

// Returns early with empty columns when there is no row or a needed role is missing, leaving the
// flags to tell why. Throws ReadFailure with a byte offset when the leading lines cannot be read.
Table read_table(std::string_view bytes, const ReadPlan& plan, std::optional<year_month_day> from,
                 std::optional<year_month_day> to, const Shift& shift, const MappedFile* source) {
    const CsvLayout& layout = plan.layout;
    Table table;
    // The estimate reads times as the tables do, which the times read beyond them are not.
    const std::size_t start =
        plan.ext_times
            ? 0
            : estimate_start(bytes, layout.enc, layout.sep, static_cast<int>(plan.header_lines),
                             from, layout.col_map, start_offset_us(shift, from));
    const std::size_t begin = layout.enc == Encoding::utf8 ? bom_length(bytes) : 0;

    // Line 0 fixes the number of columns; the widest mapped column bounds what is kept of it.
    const std::size_t mapped_width = layout.col_map.width();
    Tokenizer head(bytes, begin, bytes.size(), layout.sep, mapped_width);
    std::vector<std::string_view> first(mapped_width);
    std::size_t columns = 0;
    auto status = head.next(first.data(), columns);
    // The header rows after the first (yfinance's) are passed over.
    std::vector<std::string_view> skipped(mapped_width);
    for (std::size_t k = 1; k < plan.header_lines && status == Tokenizer::Status::row; ++k) {
        std::size_t fields = 0;
        status = head.next(skipped.data(), fields);
    }
    if (status == Tokenizer::Status::error) {
        throw ReadFailure{"a quoted field is never closed", begin};
    }
    // No flag is set here, so describe reports that there are no lines of data.
    if (status == Tokenizer::Status::end) {
        return table;
    }
    // Spreadsheets end every data row with a separator that their header lacks.
    if (layout.has_header) {
        // A second tokenizer looks ahead, so head stays in front of this row and it is still read
        // as data. With a header of 6 fields and a first row of 7 whose last is blank, columns
        // becomes 7.
        Tokenizer peek(bytes, head.pos(), bytes.size(), layout.sep, columns + 1);
        std::vector<std::string_view> row(columns + 1);
        std::size_t fields = 0;
        if (peek.next(row.data(), fields) == Tokenizer::Status::row && fields == columns + 1 &&
            strip(row[columns]).empty()) {
            ++columns;
        }
    }
    // Covers just the bytes head has passed, which the RangeReader does not start from.
    if (layout.enc == Encoding::utf8 && !signal::valid_utf8(bytes.substr(0, head.pos()))) {
        throw ReadFailure{"bytes that are not UTF-8 text", begin};
    }
    const ColMap& mapped = layout.col_map;
    // mapped keeps the roles as planned and roles only those the rows can fill; the tests below
    // need both to tell a role that was never mapped from one beyond the last column.
    ColMap roles = mapped.within(columns);
    roles.erase(Column::symbol); // read by no one: rows need not keep it
    // A date stands in only when no datetime was mapped at all. A datetime that lies beyond the
    // columns means no time, even beside a date.
    const bool has_time =
        roles.has(Column::datetime) || (!mapped.has(Column::datetime) && roles.has(Column::date));
    bool has_prices = false;
    if (plan.ticks) {
        has_prices = roles.has(Column::bid) || roles.has(Column::last);
    } else {
        // When both bid and ask are mapped, both must be within the columns, and a close does not
        // make up for a missing one.
        has_prices = (mapped.has(Column::bid) && mapped.has(Column::ask))
                         ? roles.has(Column::bid) && roles.has(Column::ask)
                         : roles.has(Column::close);
    }
    table.no_time = !has_time;
    table.no_prices = has_time && !has_prices;
    if (!has_time || !has_prices) {
        return table;
    }
    // Measured after the symbol is erased, so a symbol in the last column does not widen what is
    // kept of each row.
    const std::size_t width = roles.width();
    first.resize(width);
    const std::vector<std::string_view>* first_row = layout.has_header ? nullptr : &first;
    // The estimate can fall before the end of the leading lines, which must not be read again.
    const std::size_t data_begin = std::max(head.pos(), start);
    table.before_period = start >= bytes.size();

    const Converter conv(roles, shift, from, to, &plan);
    RangeReader reader(bytes, layout.enc, layout.sep, columns, width, conv, source,
                       plan.header_time);
    std::optional<std::int64_t> cut_us;
    // Newest first, the rows after the cut come first: every row is read.
    if (to && !plan.newest_first) {
        // For a last day of 10 January the cut is 12 January 23:59:59, two days beyond the end of
        // that day. The period itself is applied by conv, which is given from and to.
        cut_us = day_start_us(*to) + 2 * US_PER_DAY + (US_PER_DAY - 1000000);
    }
    const std::size_t rest = bytes.size() - data_begin;
    // The count of hardware threads may be 0 when it is unknown, which also leads to the
    // single-threaded read.
    if (!cut_us && !plan.ticks && rest >= PARALLEL_MIN_BYTES &&
        std::thread::hardware_concurrency() >= 2) {
        read_on_two_threads(reader, data_begin, first_row, table.columns);
    } else {
        TimeMode mode;
        bool mode_chosen = false;
        reader.read(data_begin, bytes.size(), cut_us ? CHUNK_ROWS : FAST_CHUNK_ROWS, cut_us,
                    std::numeric_limits<std::size_t>::max(), first_row, mode, mode_chosen,
                    table.columns);
        reader.finish(table.columns);
    }
    table.stats = reader.stats;
    return table;
}

// A line of the file as a message quotes it: at most SHOWN_CHARS characters, in UTF-8, control
// characters as blanks.
std::string shown(std::string_view line, Encoding enc) {
    std::string out;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < line.size() && line[i] != '\n' && line[i] != '\r'; ++i) {
        if (chars == SHOWN_CHARS) {
            return out + "\u2026";
        }
        const auto c = static_cast<unsigned char>(line[i]);
        if (c < 0x20) {
            out.push_back(' ');
        } else if (c >= 0x80 && enc == Encoding::latin1) {
            // A Latin-1 byte from 0x80 up becomes two bytes of UTF-8: 0xE9 turns into 0xC3 0xA9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(c));
        }
        chars += (c & 0xC0) != 0x80 || enc == Encoding::latin1 ? 1 : 0;
    }
    return out;
}

std::size_t line_number(std::string_view bytes, std::size_t offset) {
    return static_cast<std::size_t>(std::count(
               bytes.begin(),
               bytes.begin() + static_cast<std::ptrdiff_t>(std::min(offset, bytes.size())), '\n')) +
           1;
}

std::string line_at(std::string_view bytes, std::size_t offset, Encoding enc) {
    return "line " + std::to_string(line_number(bytes, offset)) + ": " +
           shown(bytes.substr(std::min(offset, bytes.size())), enc);
}

// The report of a file read: its counts, and why it gave no candles.
FileReport describe(const ReadPlan& plan, const Table& table, std::string_view bytes) {
    FileReport r;
    r.candles = table.columns.time.size();
    r.from_ticks = plan.ticks;
    r.notes = plan.notes;
    r.unreadable = table.stats[RowFate::unreadable];
    if (table.stats.first_unreadable) {
        r.first_unreadable = line_at(bytes, *table.stats.first_unreadable, plan.layout.enc);
    }
    if (r.candles > 0) {
        return r;
    }
    const std::string first_line = "(first line: " + shown(plan.first_line, plan.layout.enc) + ")";
    // The rows whose time could be read, whatever became of them afterwards.
    const std::size_t timed =
        r.candles + table.stats[RowFate::out_of_band] + table.stats[RowFate::out_of_period];
    // The fixed map's first column holds no time when nothing of it reads as one.
    const bool guessed_wrong =
        plan.time_guessed && (table.no_prices || (timed == 0 && r.unreadable > 0));
    // The first cause that applies is the one given: missing columns, then the period, then the
    // gold band, then unreadable lines. One row outside the period is enough to name the period
    // ahead of the band.
    if (table.no_time || guessed_wrong) {
        r.no_candles = "no column of times found " + first_line;
    } else if (table.no_prices) {
        r.no_candles = "no column of prices found " + first_line;
    } else if (table.before_period || table.stats[RowFate::out_of_period] > 0) {
        r.no_candles = "all of them lie outside the period";
        r.outside_period = true;
    } else if (table.stats[RowFate::out_of_band] > 0) {
        r.no_candles = "no prices within the gold band (200 to 20000)";
    } else if (r.unreadable > 0) {
        r.no_candles = "no line could be read (first: " + r.first_unreadable + ")";
    } else {
        r.no_candles = "no lines of data " + first_line;
    }
    return r;
}

} // namespace

namespace detail {

FileRead read_price_file(std::string_view bytes, std::optional<year_month_day> date_from,
                         std::optional<year_month_day> date_to, const base::TimeZone& zone,
                         bool shift_own_offsets, const MappedFile* mapped) {
    FileRead out;
    // Has to outlive the try block, because bytes points into it from here on and the handler
    // below still counts lines in it. The mapping no longer matches those bytes, so it is dropped.
    const std::optional<std::string> utf8 = utf16_as_utf8(bytes);
    if (utf8) {
        bytes = *utf8;
        mapped = nullptr;
    }
    try {
        const auto plan = plan_read(bytes);
        if (!plan) {
            out.report.no_candles =
                bytes.empty() ? "the file is empty" : "its first 80 lines are blank";
            return out;
        }
        Shift shift{offset_us(zone.hours()), zone.is_named() ? &zone : nullptr};
        // Times that carry their own offset are left unshifted unless the caller asks for the zone
        // to apply to them too.
        if (plan->own_offsets && !shift_own_offsets) {
            shift = Shift{};
        }
        Table table = read_table(bytes, *plan, date_from, date_to, shift, mapped);
        // Must come before the move, since the report counts the candles in table.columns.
        out.report = describe(*plan, table, bytes);
        out.columns = std::move(table.columns);
    } catch (const ReadFailure& failure) {
        // Both parts are reset, so that a failure gives a reason and no partial candles. The
        // offset refers to bytes as they were read, after any conversion.
        out.columns = {};
        out.report = {};
        out.report.no_candles = std::string("could not be read: ") + failure.why + " (" + "line " +
                                std::to_string(line_number(bytes, failure.offset)) + ")";
    } catch (const std::exception& e) {
        out.columns = {};
        out.report = {};
        out.report.no_candles = std::string("could not be read: ") + e.what();
    }
    return out;
}

} // namespace detail

// The offset is applied even to times that carry their own. The report is dropped, so a file whose
// reading fails gives an empty series instead of an error.
CandleSeries _read_single_csv(const std::filesystem::path& path,
                              std::optional<year_month_day> date_from,
                              std::optional<year_month_day> date_to, double tz_offset) {
    const detail::MappedFile file(path);
    return CandleSeries(detail::read_price_file(file.bytes(), date_from, date_to,
                                                base::TimeZone::fixed(tz_offset), true, &file)
                            .columns);
}

// Turns the byte offset of the estimate into a number of lines by counting the line feeds before
// it: a start just after the third gives 3. An exception gives 0, so nothing is skipped.
std::size_t _estimate_skiprows(const std::filesystem::path& path, Encoding enc, char sep, int skip,
                               std::optional<year_month_day> date_from, const ColMap& col_map,
                               double tz_offset) {
    try {
        const detail::MappedFile file(path);
        const std::string_view b = file.bytes();
        const std::size_t start = detail::estimate_start(b, enc, sep, skip, date_from, col_map,
                                                         detail::offset_us(tz_offset));
        const auto lfs =
            std::count(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(start), '\n');
        // At the end, a last line without LF counts as a line too.
        return static_cast<std::size_t>(lfs) + (start == b.size() && b.back() != '\n' ? 1 : 0);
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<std::optional<Timestamp>>
_localize_to_utc(const std::vector<std::optional<LocalDateTime>>& times, double tz_offset) {
    const std::int64_t offset_us = detail::offset_us(tz_offset);
    std::vector<std::optional<Timestamp>> out;
    out.reserve(times.size());
    for (const auto& t : times) {
        // A missing time stays missing in its place, so the result lines up with times index by
        // index.
        out.push_back(t ? std::optional<Timestamp>(detail::to_utc(*t, offset_us)) : std::nullopt);
    }
    return out;
}

} // namespace orvex::pricedata
