#include "pricedata/csv_reader.h"

#include "pricedata/mapped_file.h"
#include "pricedata/text_util.h"
#include "signal/gold_band.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <limits>
#include <string>
#include <thread>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orvex::pricedata {

using engine::CandleSeries;
using engine::Timestamp;
using std::chrono::year_month_day;

namespace {

constexpr std::size_t CHUNK_ROWS = 100000;    // chunk size of the reading with the date_to cut
constexpr std::size_t FAST_CHUNK_ROWS = 4096; // without a cut: small enough to stay in cache
constexpr std::size_t FORMAT_SAMPLE = 30;     // texts from which the time format is chosen
constexpr std::size_t SKIP_MARGIN = 1500;     // lines kept before the estimated start
constexpr std::size_t PARALLEL_MIN_BYTES = 8u << 20;
constexpr std::size_t INDEX_BLOCK = 1u << 16;
constexpr std::size_t MAX_JOINED_DT = 128; // longer "date time" texts match no format
constexpr std::int64_t US_PER_DAY = 86400LL * 1000000LL;

std::int64_t _offset_us(double tz_offset) { return std::llround(tz_offset * 3600e6); }

Timestamp _to_utc(LocalDateTime t, std::int64_t offset_us) {
    return Timestamp{t.time_since_epoch() - std::chrono::microseconds{offset_us}};
}

std::int64_t _day_start_us(year_month_day d) {
    return std::chrono::sys_days{d}.time_since_epoch().count() * US_PER_DAY;
}

std::size_t _count_lf(const char* p, std::size_t n) {
    std::size_t count = 0;
    std::size_t i = 0;
#ifdef __SSE2__
    const __m128i lf = _mm_set1_epi8('\n');
    while (i + 16 <= n) {
        // Per-byte counters overflow after 255 steps: fold them into the total before that.
        __m128i acc = _mm_setzero_si128();
        for (int step = 0; step < 255 && i + 16 <= n; ++step, i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            acc = _mm_sub_epi8(acc, _mm_cmpeq_epi8(v, lf));
        }
        const __m128i sums = _mm_sad_epu8(acc, _mm_setzero_si128());
        count += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                 static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (; i < n; ++i) {
        count += p[i] == '\n' ? 1 : 0;
    }
    return count;
}

// Where each line of the file starts, with lines counted by their LF bytes.
class LineIndex {
public:
    explicit LineIndex(std::string_view bytes) : bytes_(bytes) {
        std::size_t total = 0;
        for (std::size_t b = 0; b < bytes.size(); b += INDEX_BLOCK) {
            lf_before_.push_back(total);
            total += _count_lf(bytes.data() + b, std::min(INDEX_BLOCK, bytes.size() - b));
        }
        lines_ = total + (!bytes.empty() && bytes.back() != '\n' ? 1 : 0);
    }

    std::size_t lines() const { return lines_; }

    // Byte offset of line n; the file's size for n at or beyond the line count.
    std::size_t start_of(std::size_t n) const {
        if (n == 0) {
            return 0;
        }
        if (n >= lines_) {
            return bytes_.size();
        }
        // The block holding the n-th LF: the last block with fewer than n LFs before it.
        const auto it = std::lower_bound(lf_before_.begin(), lf_before_.end(), n);
        const std::size_t block = static_cast<std::size_t>(it - lf_before_.begin()) - 1;
        std::size_t seen = lf_before_[block];
        for (std::size_t i = block * INDEX_BLOCK; i < bytes_.size(); ++i) {
            if (bytes_[i] == '\n' && ++seen == n) {
                return i + 1;
            }
        }
        return bytes_.size();
    }

    // Line n without its trailing CR and LF characters.
    std::string_view line(std::size_t n) const {
        const std::size_t start = start_of(n);
        std::size_t end = bytes_.find('\n', start);
        end = end == std::string_view::npos ? bytes_.size() : end;
        std::string_view text = bytes_.substr(start, end - start);
        while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) {
            text.remove_suffix(1);
        }
        return text;
    }

private:
    std::string_view bytes_;
    std::vector<std::size_t> lf_before_;
    std::size_t lines_ = 0;
};

std::optional<std::size_t> _role(const ColMap& m, const char* name) {
    const auto it = m.find(name);
    return it == m.end() ? std::nullopt : std::optional<std::size_t>(it->second);
}

// Field i of a line split at sep without quoting.
std::optional<std::string_view> _field(std::string_view line, char sep, std::size_t i) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < i; ++k) {
        const std::size_t p = line.find(sep, start);
        if (p == std::string_view::npos) {
            return std::nullopt;
        }
        start = p + 1;
    }
    const std::size_t end = line.find(sep, start);
    return line.substr(start, end == std::string_view::npos ? line.size() - start : end - start);
}

struct SkipEstimate {
    std::size_t line = 0;
    std::size_t offset = 0; // byte offset of that line
};

SkipEstimate _estimate(std::string_view bytes, Encoding enc, char sep, int skip,
                       std::optional<year_month_day> date_from, const ColMap& col_map,
                       double tz_offset) {
    if (!date_from) {
        return {};
    }
    const LineIndex index(bytes);
    const std::size_t bom = enc == Encoding::utf8 ? detail::bom_length(bytes) : 0;
    const auto dt = _role(col_map, "datetime");
    const auto date = _role(col_map, "date");
    const auto time = _role(col_map, "time");
    auto time_at = [&](std::size_t n) -> std::optional<LocalDateTime> {
        if (n >= index.lines()) {
            return std::nullopt;
        }
        std::string_view line = index.line(n);
        if (n == 0) {
            line.remove_prefix(std::min(bom, line.size()));
        }
        if (dt) {
            const auto f = _field(line, sep, *dt);
            return f ? _parse_combined_dt(*f) : std::nullopt;
        }
        if (date) {
            const auto d = _field(line, sep, *date);
            const auto t = time ? _field(line, sep, *time) : std::nullopt;
            return d ? _parse_split_dt(*d, t ? *t : "000000") : std::nullopt;
        }
        return std::nullopt;
    };
    // Compared in UTC, so that a negative tz_offset cannot move rows of the period's first day
    // into the lines passed over.
    const std::int64_t from_us = _day_start_us(*date_from) + _offset_us(tz_offset);
    auto before = [&](LocalDateTime t) { return t.time_since_epoch().count() < from_us; };

    const auto first = static_cast<std::size_t>(std::max(skip, 0));
    const auto t_first = time_at(first);
    if (!t_first || !before(*t_first)) {
        return {};
    }
    if (index.lines() > 0) {
        const auto t_last = time_at(index.lines() - 1);
        if (t_last && before(*t_last)) {
            return {index.lines(), bytes.size()};
        }
    }
    std::size_t lo = first;
    std::size_t hi = index.lines() - 1;
    std::size_t best = first;
    while (lo <= hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        const auto t = time_at(mid);
        if (!t) {
            lo = mid + 1;
        } else if (before(*t)) {
            lo = mid + 1;
            best = mid + 1;
        } else {
            best = mid;
            if (mid == 0) {
                break;
            }
            hi = mid - 1;
        }
    }
    const std::size_t start = std::max(first, best > SKIP_MARGIN ? best - SKIP_MARGIN : 0);
    return {start, index.start_of(start)};
}

// Column indices of the roles the reader uses; absent when unmapped or beyond the table.
struct Roles {
    std::optional<std::size_t> datetime, date, time, open, high, low, close, volume, bid, ask;

    Roles(const ColMap& m, std::size_t columns) {
        auto get = [&](const char* name) {
            auto r = _role(m, name);
            return r && *r < columns ? r : std::nullopt;
        };
        datetime = get("datetime");
        date = get("date");
        time = get("time");
        open = get("open");
        high = get("high");
        low = get("low");
        close = get("close");
        volume = get("volume");
        bid = get("bid");
        ask = get("ask");
    }

    // How many leading fields of a row the reader needs.
    std::size_t width() const {
        std::size_t w = 0;
        for (const auto& r : {datetime, date, time, open, high, low, close, volume, bid, ask}) {
            if (r) {
                w = std::max(w, *r + 1);
            }
        }
        return w;
    }
};

// Splits the bytes into rows of fields: double-quote quoting, line ends LF, CR or CR LF,
// blank lines skipped. Keeps the first `keep` fields of each row and counts the rest.
class Tokenizer {
public:
    enum class Status { row, end, error };

    Tokenizer(std::string_view bytes, std::size_t begin, std::size_t end, char sep,
              std::size_t keep)
        : data_(bytes.data()), pos_(begin), end_(end), sep_(sep), keep_(keep) {
        special_.fill(false);
        special_[static_cast<unsigned char>(sep)] = true;
        special_['\n'] = special_['\r'] = special_['"'] = true;
    }

    std::size_t pos() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    bool saw_quote() const { return saw_quote_; }
    void keep(std::size_t k) { keep_ = k; }
    void clear_arena() { arena_.clear(); }

    // Reads the next row into dest[0, keep); fields is the row's number of fields.
    Status next(std::string_view* dest, std::size_t& fields) {
        skip_blank_lines();
        if (pos_ >= end_) {
            return Status::end;
        }
        fields = 0;
        for (;;) {
            std::string_view value;
            if (data_[pos_] == '"') {
                if (!quoted(value)) {
                    return Status::error;
                }
            } else {
                const std::size_t start = pos_;
                while (pos_ < end_ && !special_[static_cast<unsigned char>(data_[pos_])]) {
                    ++pos_;
                }
                while (pos_ < end_ && data_[pos_] == '"') {
                    saw_quote_ = true; // a quote inside a field is an ordinary character
                    ++pos_;
                    while (pos_ < end_ && !special_[static_cast<unsigned char>(data_[pos_])]) {
                        ++pos_;
                    }
                }
                value = {data_ + start, pos_ - start};
            }
            if (fields < keep_) {
                dest[fields] = value;
            }
            ++fields;
            if (pos_ < end_ && data_[pos_] == sep_) {
                ++pos_;
                if (pos_ >= end_) {
                    // A separator at the very end leaves an empty last field.
                    if (fields < keep_) {
                        dest[fields] = {};
                    }
                    ++fields;
                    break;
                }
                continue;
            }
            end_line();
            break;
        }
        for (std::size_t i = fields; i < keep_; ++i) {
            dest[i] = {};
        }
        return Status::row;
    }

private:
    void end_line() {
        if (pos_ < end_ && data_[pos_] == '\r') {
            ++pos_;
        }
        if (pos_ < end_ && data_[pos_] == '\n') {
            ++pos_;
        }
    }

    void skip_blank_lines() {
        while (pos_ < end_) {
            std::size_t i = pos_;
            while (i < end_ && (data_[i] == ' ' || (data_[i] == '\t' && sep_ != '\t'))) {
                ++i;
            }
            if (i < end_ && data_[i] != '\n' && data_[i] != '\r') {
                return;
            }
            pos_ = i;
            end_line();
        }
    }

    // A field in double quotes: separators and line breaks inside belong to it, "" is one
    // quote, and text after the closing quote is appended.
    bool quoted(std::string_view& value) {
        saw_quote_ = true;
        ++pos_;
        std::string* copy = nullptr;
        std::size_t start = pos_;
        for (;;) {
            const void* q = std::memchr(data_ + pos_, '"', end_ - pos_);
            if (q == nullptr) {
                return false;
            }
            const std::size_t at = static_cast<std::size_t>(static_cast<const char*>(q) - data_);
            if (at + 1 < end_ && data_[at + 1] == '"') {
                if (copy == nullptr) {
                    copy = &arena_.emplace_back();
                }
                copy->append(data_ + start, at + 1 - start);
                pos_ = start = at + 2;
                continue;
            }
            pos_ = at + 1;
            const std::size_t tail = pos_;
            while (pos_ < end_ && data_[pos_] != sep_ && data_[pos_] != '\n' &&
                   data_[pos_] != '\r') {
                ++pos_;
            }
            if (copy == nullptr && tail == pos_) {
                value = {data_ + start, at - start};
                return true;
            }
            if (copy == nullptr) {
                copy = &arena_.emplace_back();
            }
            copy->append(data_ + start, at - start).append(data_ + tail, pos_ - tail);
            value = *copy;
            return true;
        }
    }

    const char* data_;
    std::size_t pos_;
    std::size_t end_;
    char sep_;
    std::size_t keep_;
    bool saw_quote_ = false;
    std::array<bool, 256> special_{};
    std::deque<std::string> arena_; // fields that had to be unescaped
};

// How the times of the table are read: one format of the tables, or the general parser.
struct TimeMode {
    const DtFormat* format = nullptr;
};

// Turns rows of fields into candles; also holds what is fixed for one read.
class Converter {
public:
    Converter(const Roles& roles, double tz_offset, std::optional<year_month_day> date_from,
              std::optional<year_month_day> date_to)
        : r_(roles), offset_us_(_offset_us(tz_offset)), bid_ask_(roles.bid && roles.ask) {
        if (date_from) {
            from_us_ = _day_start_us(*date_from);
        }
        if (date_to) {
            to_us_ = _day_start_us(*date_to) + US_PER_DAY;
        }
    }

    bool combined() const { return r_.datetime.has_value(); }

    // The text of the row's time: the datetime field, or "date time" ("000000" without a
    // time), stripped. Uses buf for the joined text.
    std::string_view time_text(const std::string_view* f,
                               std::array<char, MAX_JOINED_DT>& buf) const {
        if (combined()) {
            return detail::strip(f[*r_.datetime]);
        }
        const std::string_view d = detail::strip(f[*r_.date]);
        const std::string_view t = r_.time ? detail::strip(f[*r_.time]) : "000000";
        if (d.size() + t.size() + 1 > buf.size()) {
            return {};
        }
        std::memcpy(buf.data(), d.data(), d.size());
        buf[d.size()] = ' ';
        std::memcpy(buf.data() + d.size() + 1, t.data(), t.size());
        return detail::strip({buf.data(), d.size() + 1 + t.size()});
    }

    std::optional<LocalDateTime> time_of(const std::string_view* f, const TimeMode& mode) const {
        std::array<char, MAX_JOINED_DT> buf;
        const std::string_view text = time_text(f, buf);
        return mode.format ? mode.format->match(text) : parse_general_datetime(text);
    }

    // The format of the first of the first rows whose time text any table format matches.
    TimeMode choose(const std::string_view* rows, std::size_t count, std::size_t width) const {
        const std::size_t n = std::min(count, FORMAT_SAMPLE);
        std::array<char, MAX_JOINED_DT> buf;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view text = time_text(&rows[i * width], buf);
            if (combined()) {
                for (const DtFormat& f : combined_formats()) {
                    if (f.match(text)) {
                        return {&f};
                    }
                }
            } else {
                for (const DtFormat& f : split_formats()) {
                    if (f.match(text)) {
                        return {&f};
                    }
                }
            }
        }
        return {};
    }

    void convert(const std::string_view* f, const TimeMode& mode,
                 CandleSeries::Columns& out) const {
        const auto t = time_of(f, mode);
        if (!t) {
            return;
        }
        auto num = [&](const std::optional<std::size_t>& role) {
            return detail::parse_decimal(detail::strip(f[*role]));
        };
        double open, high, low, close, volume;
        if (bid_ask_) {
            close = (num(r_.bid) + num(r_.ask)) / 2.0;
            open = high = low = close;
            volume = r_.volume ? num(r_.volume) : 1.0;
        } else {
            close = num(r_.close);
            open = r_.open ? num(r_.open) : close;
            high = r_.high ? num(r_.high) : close;
            low = r_.low ? num(r_.low) : close;
            volume = r_.volume ? num(r_.volume) : 0.0;
            open = std::isnan(open) ? close : open;
            high = std::isnan(high) ? close : high;
            low = std::isnan(low) ? close : low;
            volume = std::isnan(volume) ? 0.0 : volume;
            high = std::max({high, open, close});
            low = std::min({low, open, close});
        }
        if (std::isnan(close) || !signal::in_gold_band(close)) {
            return;
        }
        const Timestamp utc = _to_utc(*t, offset_us_);
        const std::int64_t utc_us = utc.time_since_epoch().count();
        if ((from_us_ && utc_us < *from_us_) || (to_us_ && utc_us >= *to_us_)) {
            return;
        }
        out.time.push_back(utc);
        out.open.push_back(open);
        out.high.push_back(high);
        out.low.push_back(low);
        out.close.push_back(close);
        out.volume.push_back(volume);
    }

private:
    Roles r_;
    std::int64_t offset_us_;
    bool bid_ask_;
    std::optional<std::int64_t> from_us_, to_us_;
};

void _reserve(CandleSeries::Columns& c, std::size_t n) {
    c.time.reserve(n);
    c.open.reserve(n);
    c.high.reserve(n);
    c.low.reserve(n);
    c.close.reserve(n);
    c.volume.reserve(n);
}

void _append(CandleSeries::Columns& to, const CandleSeries::Columns& from) {
    auto add = [](auto& a, const auto& b) { a.insert(a.end(), b.begin(), b.end()); };
    add(to.time, from.time);
    add(to.open, from.open);
    add(to.high, from.high);
    add(to.low, from.low);
    add(to.close, from.close);
    add(to.volume, from.volume);
}

// Reading failed somewhere: the whole file gives the empty series.
struct ReadFailure {};

// The table reader over one byte range, chunk by chunk.
class RangeReader {
public:
    RangeReader(std::string_view bytes, Encoding enc, char sep, std::size_t columns,
                std::size_t width, const Converter& conv)
        : bytes_(bytes), enc_(enc), sep_(sep), columns_(columns), width_(width), conv_(conv) {}

    bool saw_quote = false;

    // Reads [begin, end) into out; stops early after the chunk that passes the cut. Returns
    // where reading stopped. The first row, when given, opens the first chunk.
    std::size_t read(std::size_t begin, std::size_t end, std::size_t chunk_rows,
                     std::optional<std::int64_t> cut_us, std::size_t max_chunks,
                     const std::vector<std::string_view>* first_row, TimeMode& mode,
                     bool& mode_chosen, CandleSeries::Columns& out) {
        Tokenizer tok(bytes_, begin, end, sep_, width_);
        std::vector<std::string_view> rows(width_ * 64);
        for (std::size_t chunk = 0; chunk < max_chunks; ++chunk) {
            const std::size_t chunk_begin = tok.pos();
            tok.clear_arena();
            std::size_t n = 0;
            if (first_row != nullptr && chunk == 0) {
                std::copy(first_row->begin(), first_row->end(), rows.begin());
                n = 1;
            }
            Tokenizer::Status status = Tokenizer::Status::row;
            while (n < chunk_rows) {
                if ((n + 1) * width_ > rows.size()) {
                    rows.resize(rows.size() * 2);
                }
                std::size_t fields = 0;
                status = tok.next(&rows[n * width_], fields);
                if (status != Tokenizer::Status::row) {
                    break;
                }
                n += fields <= columns_ ? 1 : 0;
            }
            saw_quote = saw_quote || tok.saw_quote();
            if (status == Tokenizer::Status::error ||
                (enc_ == Encoding::utf8 &&
                 !detail::valid_utf8(bytes_.substr(chunk_begin, tok.pos() - chunk_begin)))) {
                throw ReadFailure{};
            }
            bool stop = status == Tokenizer::Status::end;
            if (cut_us && n > 0) {
                n = apply_cut(rows, n, *cut_us, stop);
            }
            if (n > 0 && !mode_chosen) {
                mode = conv_.choose(rows.data(), n, width_);
                mode_chosen = true;
            }
            for (std::size_t i = 0; i < n; ++i) {
                conv_.convert(&rows[i * width_], mode, out);
            }
            if (stop) {
                break;
            }
        }
        return tok.pos();
    }

private:
    // When the chunk's last readable time lies after the cut, keeps the rows whose time is
    // readable and not after it, and ends the reading.
    std::size_t apply_cut(std::vector<std::string_view>& rows, std::size_t n, std::int64_t cut_us,
                          bool& stop) const {
        const TimeMode general{};
        std::optional<LocalDateTime> last;
        for (std::size_t i = n; i-- > 0 && !last;) {
            last = conv_.time_of(&rows[i * width_], general);
        }
        if (!last || last->time_since_epoch().count() <= cut_us) {
            return n;
        }
        stop = true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto t = conv_.time_of(&rows[i * width_], general);
            if (t && t->time_since_epoch().count() <= cut_us) {
                std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(i * width_), width_,
                            rows.begin() + static_cast<std::ptrdiff_t>(kept * width_));
                ++kept;
            }
        }
        return kept;
    }

    std::string_view bytes_;
    Encoding enc_;
    char sep_;
    std::size_t columns_;
    std::size_t width_;
    const Converter& conv_;
};

CandleSeries::Columns _read_table(std::string_view bytes, const CsvLayout& layout,
                                  std::optional<year_month_day> date_from,
                                  std::optional<year_month_day> date_to, double tz_offset) {
    const SkipEstimate start = date_from ? _estimate(bytes, layout.enc, layout.sep, layout.skip,
                                                     date_from, layout.col_map, tz_offset)
                                         : SkipEstimate{};
    const std::size_t begin = layout.enc == Encoding::utf8 ? detail::bom_length(bytes) : 0;

    // Line 0 fixes the number of columns; the widest mapped column bounds what is kept of it.
    std::size_t mapped_width = 0;
    for (const auto& [role, index] : layout.col_map) {
        mapped_width = std::max(mapped_width, index + 1);
    }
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
    if (layout.enc == Encoding::utf8 && !detail::valid_utf8(bytes.substr(0, head.pos()))) {
        throw ReadFailure{};
    }
    const Roles roles(layout.col_map, columns);
    const bool has_time = roles.datetime || (!layout.col_map.count("datetime") && roles.date);
    const bool has_prices = (layout.col_map.count("bid") && layout.col_map.count("ask"))
                                ? roles.bid && roles.ask
                                : roles.close.has_value();
    if (!has_time || !has_prices) {
        return {};
    }
    const std::size_t width = roles.width();
    first.resize(width);
    const std::vector<std::string_view>* first_row = layout.has_header ? nullptr : &first;
    const std::size_t data_begin = std::max(head.pos(), start.line > 1 ? start.offset : 0);

    const Converter conv(roles, tz_offset, date_from, date_to);
    std::optional<std::int64_t> cut_us;
    if (date_to) {
        cut_us = _day_start_us(*date_to) + 2 * US_PER_DAY + (US_PER_DAY - 1000000);
    }
    TimeMode mode;
    bool mode_chosen = false;
    CandleSeries::Columns out;
    RangeReader reader(bytes, layout.enc, layout.sep, columns, width, conv);
    const std::size_t rest = bytes.size() - data_begin;
    const std::size_t no_limit = std::numeric_limits<std::size_t>::max();
    if (cut_us || rest < PARALLEL_MIN_BYTES || std::thread::hardware_concurrency() < 2) {
        reader.read(data_begin, bytes.size(), cut_us ? CHUNK_ROWS : FAST_CHUNK_ROWS, cut_us,
                    no_limit, first_row, mode, mode_chosen, out);
        return out;
    }

    // A large file without a cut: the first chunk settles the time format, then two threads
    // read the two halves of the rest. A quote anywhere can make a line break part of a
    // field, so then the rest is read again by one thread.
    const std::size_t split_from = reader.read(data_begin, bytes.size(), FAST_CHUNK_ROWS, cut_us, 1,
                                               first_row, mode, mode_chosen, out);
    if (split_from >= bytes.size()) {
        return out;
    }
    const std::size_t bytes_per_row =
        out.time.empty() ? 64
                         : std::max<std::size_t>(16, (split_from - data_begin) / out.time.size());
    _reserve(out, out.time.size() + (bytes.size() - split_from) / bytes_per_row * 21 / 20 + 16);
    const std::size_t lf = bytes.find('\n', split_from + (bytes.size() - split_from) / 2);
    const std::size_t mid = lf == std::string_view::npos ? bytes.size() : lf + 1;
    const std::size_t out_start = out.time.size();
    reader.saw_quote = false;
    CandleSeries::Columns second;
    RangeReader reader2(bytes, layout.enc, layout.sep, columns, width, conv);
    std::exception_ptr second_error;
    bool second_failed = false;
    {
        std::jthread worker([&] {
            try {
                TimeMode m = mode;
                bool chosen = true;
                reader2.read(mid, bytes.size(), FAST_CHUNK_ROWS, cut_us, no_limit, nullptr, m,
                             chosen, second);
            } catch (const ReadFailure&) {
                second_failed = true;
            } catch (...) {
                second_error = std::current_exception();
            }
        });
        bool first_failed = false;
        try {
            reader.read(split_from, mid, FAST_CHUNK_ROWS, cut_us, no_limit, nullptr, mode,
                        mode_chosen, out);
        } catch (const ReadFailure&) {
            first_failed = true;
        }
        worker.join();
        if (second_error) {
            std::rethrow_exception(second_error);
        }
        if (!reader.saw_quote && !reader2.saw_quote && (first_failed || second_failed)) {
            throw ReadFailure{};
        }
    }
    if (reader.saw_quote || reader2.saw_quote) {
        auto resize = [&](auto& v) { v.resize(out_start); };
        resize(out.time), resize(out.open), resize(out.high), resize(out.low), resize(out.close),
            resize(out.volume);
        RangeReader again(bytes, layout.enc, layout.sep, columns, width, conv);
        again.read(split_from, bytes.size(), FAST_CHUNK_ROWS, cut_us, no_limit, nullptr, mode,
                   mode_chosen, out);
        return out;
    }
    _append(out, second);
    return out;
}

} // namespace

namespace detail {

CandleSeries::Columns read_price_columns(std::string_view bytes,
                                         std::optional<year_month_day> date_from,
                                         std::optional<year_month_day> date_to, double tz_offset) {
    try {
        const auto layout = detect_layout(bytes);
        if (!layout) {
            return {};
        }
        return _read_table(bytes, *layout, date_from, date_to, tz_offset);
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
    return CandleSeries(detail::read_price_columns(file.bytes(), date_from, date_to, tz_offset));
}

std::size_t _estimate_skiprows(const std::filesystem::path& path, Encoding enc, char sep, int skip,
                               std::optional<year_month_day> date_from, const ColMap& col_map,
                               double tz_offset) {
    try {
        const detail::MappedFile file(path);
        return _estimate(file.bytes(), enc, sep, skip, date_from, col_map, tz_offset).line;
    } catch (const std::exception&) {
        return 0;
    }
}

std::vector<std::optional<Timestamp>>
_localize_to_utc(const std::vector<std::optional<LocalDateTime>>& times, double tz_offset) {
    const std::int64_t offset_us = _offset_us(tz_offset);
    std::vector<std::optional<Timestamp>> out;
    out.reserve(times.size());
    for (const auto& t : times) {
        out.push_back(t ? std::optional<Timestamp>(_to_utc(*t, offset_us)) : std::nullopt);
    }
    return out;
}

} // namespace orvex::pricedata
