#include "pricedata/csv/csv_reader.h"

#include "pricedata/csv/range_reader.h"
#include "pricedata/csv/split_read.h"
#include "pricedata/csv/start_row.h"
#include "pricedata/csv/tokenizer.h"
#include "pricedata/mapped_file.h"
#include "signal/utf8.h"

#include <algorithm>
#include <limits>
#include <thread>

namespace orvex::pricedata {

using engine::CandleSeries;
using engine::Timestamp;
using std::chrono::year_month_day;

namespace {

// 8 MiB, measured on the bytes left to read and not on the file size.
constexpr std::size_t PARALLEL_MIN_BYTES = 8u << 20;

CandleSeries::Columns read_table(std::string_view bytes, const CsvLayout& layout,
                                 std::optional<year_month_day> date_from,
                                 std::optional<year_month_day> date_to, double tz_offset,
                                 const detail::MappedFile* source) {
    using namespace detail;
    const std::size_t start = estimate_start(bytes, layout.enc, layout.sep, layout.skip, date_from,
                                             layout.col_map, tz_offset);
    const std::size_t begin = layout.enc == Encoding::utf8 ? bom_length(bytes) : 0;

    // Line 0 fixes the number of columns; the widest mapped column bounds what is kept of it.
    const std::size_t mapped_width = layout.col_map.width();
    Tokenizer head(bytes, begin, bytes.size(), layout.sep, mapped_width);
    std::vector<std::string_view> first(mapped_width);
    std::size_t columns = 0;
    const auto status = head.next(first.data(), columns);
    if (status == Tokenizer::Status::error) {
        throw ReadFailure{};
    }
    if (status == Tokenizer::Status::end) {
        return {};
    }
    if (layout.enc == Encoding::utf8 && !signal::valid_utf8(bytes.substr(0, head.pos()))) {
        throw ReadFailure{};
    }
    const ColMap& mapped = layout.col_map;
    ColMap roles = mapped.within(columns);
    roles.erase(Column::symbol); // read by no one: rows need not keep it
    // A mapped datetime outside the table is not replaced by a date, nor a missing bid or ask by
    // the close. The price test is also stricter than detection's: a map with only an open, or
    // only a bid, passed there but gives an empty result here.
    const bool has_time =
        roles.has(Column::datetime) || (!mapped.has(Column::datetime) && roles.has(Column::date));
    const bool has_prices = (mapped.has(Column::bid) && mapped.has(Column::ask))
                                ? roles.has(Column::bid) && roles.has(Column::ask)
                                : roles.has(Column::close);
    if (!has_time || !has_prices) {
        return {};
    }
    const std::size_t width = roles.width();
    first.resize(width);
    const std::vector<std::string_view>* first_row = layout.has_header ? nullptr : &first;
    const std::size_t data_begin = std::max(head.pos(), start);

    const Converter conv(roles, tz_offset, date_from, date_to);
    CandleSeries::Columns out;
    RangeReader reader(bytes, layout.enc, layout.sep, columns, width, conv, source);
    const std::size_t rest = bytes.size() - data_begin;
    // hardware_concurrency may return 0 when the number is unknown, which leads to the
    // single-threaded path.
    if (!date_to && rest >= PARALLEL_MIN_BYTES && std::thread::hardware_concurrency() >= 2) {
        read_on_two_threads(reader, data_begin, first_row, out);
        return out;
    }
    std::optional<std::int64_t> cut_us;
    if (date_to) {
        // The cut is 23:59:59 two days after date_to: for January 10 it falls on January 12. The
        // exact end day is given to conv.
        cut_us = day_start_us(*date_to) + 2 * US_PER_DAY + (US_PER_DAY - 1000000);
    }
    TimeMode mode;
    bool mode_chosen = false;
    reader.read(data_begin, bytes.size(), cut_us ? CHUNK_ROWS : FAST_CHUNK_ROWS, cut_us,
                std::numeric_limits<std::size_t>::max(), first_row, mode, mode_chosen, out);
    return out;
}

} // namespace

namespace detail {

CandleSeries::Columns read_price_columns(std::string_view bytes,
                                         std::optional<year_month_day> date_from,
                                         std::optional<year_month_day> date_to, double tz_offset,
                                         const MappedFile* mapped) {
    // Detection is inside the guard too, so running out of memory there also ends in an empty
    // result.
    try {
        const auto layout = detect_layout(bytes);
        if (!layout) {
            return {};
        }
        return read_table(bytes, *layout, date_from, date_to, tz_offset, mapped);
    } catch (const ReadFailure&) {
        return {};
    } catch (const std::exception&) {
        return {};
    }
}

} // namespace detail

CandleSeries _read_single_csv(const std::filesystem::path& path,
                              std::optional<year_month_day> date_from,
                              std::optional<year_month_day> date_to, double tz_offset) {
    const detail::MappedFile file(path);
    return CandleSeries(
        detail::read_price_columns(file.bytes(), date_from, date_to, tz_offset, &file));
}

std::size_t _estimate_skiprows(const std::filesystem::path& path, Encoding enc, char sep, int skip,
                               std::optional<year_month_day> date_from, const ColMap& col_map,
                               double tz_offset) {
    try {
        const detail::MappedFile file(path);
        const std::string_view b = file.bytes();
        const std::size_t start =
            detail::estimate_start(b, enc, sep, skip, date_from, col_map, tz_offset);
        const auto lfs =
            std::count(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(start), '\n');
        // At the end, a last line without LF counts as a line too.
        return static_cast<std::size_t>(lfs) + (start == b.size() && b.back() != '\n' ? 1 : 0);
    } catch (const std::exception&) {
        // Zero means read everything, so a failed estimate passes over no line.
        return 0;
    }
}

std::vector<std::optional<Timestamp>>
_localize_to_utc(const std::vector<std::optional<LocalDateTime>>& times, double tz_offset) {
    // With an offset of 2.0, a local 10:00 becomes 08:00 UTC. The result keeps the length and
    // order of the input.
    const std::int64_t offset_us = detail::offset_us(tz_offset);
    std::vector<std::optional<Timestamp>> out;
    out.reserve(times.size());
    for (const auto& t : times) {
        out.push_back(t ? std::optional<Timestamp>(detail::to_utc(*t, offset_us)) : std::nullopt);
    }
    return out;
}

} // namespace orvex::pricedata
