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
#include <sys/mman.h>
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

constexpr std::size_t MAX_JOINED_DT = 128; // longer "date time" texts match no format
constexpr std::int64_t US_PER_DAY = 86400LL * 1000000LL;

std::int64_t _offset_us(double tz_offset) { return std::llround(tz_offset * 3600e6); }

Timestamp _to_utc(LocalDateTime t, std::int64_t offset_us) {
    return Timestamp{t.time_since_epoch() - std::chrono::microseconds{offset_us}};
}

std::int64_t _day_start_us(year_month_day d) {
    return std::chrono::sys_days{d}.time_since_epoch().count() * US_PER_DAY;
}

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

// Line helpers over the bytes, lines ending at LF.
std::size_t _line_end(std::string_view b, std::size_t off) {
    const std::size_t end = b.find('\n', off);
    return end == std::string_view::npos ? b.size() : end;
}

std::size_t _next_line(std::string_view b, std::size_t off) {
    return std::min(_line_end(b, off) + 1, b.size());
}

// The start of the line that holds byte off.
std::size_t _line_start(std::string_view b, std::size_t off) {
    const std::size_t lf = off == 0 ? std::string_view::npos : b.rfind('\n', off - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

// Where the table reader starts, as a byte offset at a line start; 0 means read everything.
// Probes single lines by bisection over the bytes, so a long file is never read whole.
std::size_t _estimate(std::string_view bytes, Encoding enc, char sep, int skip,
                      std::optional<year_month_day> date_from, const ColMap& col_map,
                      double tz_offset) {
    if (!date_from || bytes.empty()) {
        return 0;
    }
    const std::size_t bom = enc == Encoding::utf8 ? detail::bom_length(bytes) : 0;
    const auto dt = _role(col_map, "datetime");
    const auto date = _role(col_map, "date");
    const auto time = _role(col_map, "time");
    auto time_at = [&](std::size_t off) -> std::optional<LocalDateTime> {
        if (off >= bytes.size()) {
            return std::nullopt;
        }
        std::string_view line = bytes.substr(off, _line_end(bytes, off) - off);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        if (off == 0) {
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

    std::size_t first = 0;
    for (int i = 0; i < skip; ++i) {
        first = _next_line(bytes, first);
    }
    const auto t_first = time_at(first);
    if (!t_first || !before(*t_first)) {
        return 0;
    }
    const std::size_t last =
        _line_start(bytes, bytes.back() == '\n' ? bytes.size() - 1 : bytes.size());
    const auto t_last = time_at(last);
    if (t_last && before(*t_last)) {
        return bytes.size(); // the whole file precedes the period
    }
    std::size_t lo = first;
    std::size_t hi = last;
    std::size_t best = first;
    while (lo <= hi) {
        const std::size_t mid = _line_start(bytes, lo + (hi - lo) / 2);
        const auto t = time_at(mid);
        if (!t || before(*t)) {
            lo = _next_line(bytes, mid);
            best = t ? lo : best;
            if (lo >= bytes.size()) {
                break;
            }
        } else {
            best = mid;
            if (mid == first) {
                break;
            }
            hi = _line_start(bytes, mid - 1);
        }
    }
    for (std::size_t k = 0; k < SKIP_MARGIN && best > first; ++k) {
        best = _line_start(bytes, best - 1);
    }
    return std::max(first, best);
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

    bool saw_quote() const { return saw_quote_; }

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
                pos_ = scan(pos_);
                while (pos_ < end_ && data_[pos_] == '"') {
                    saw_quote_ = true; // a quote inside a field is an ordinary character
                    pos_ = scan(pos_ + 1);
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
    // The first separator, line break or quote at or after pos; end_ when there is none.
    std::size_t scan(std::size_t pos) const {
#ifdef __SSE2__
        const __m128i sep = _mm_set1_epi8(sep_);
        const __m128i lf = _mm_set1_epi8('\n');
        const __m128i cr = _mm_set1_epi8('\r');
        const __m128i quote = _mm_set1_epi8('"');
        while (pos + 16 <= end_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data_ + pos));
            const __m128i hit =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, sep), _mm_cmpeq_epi8(v, lf)),
                             _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, quote)));
            const int mask = _mm_movemask_epi8(hit);
            if (mask != 0) {
                return pos + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask)));
            }
            pos += 16;
        }
#endif
        while (pos < end_ && !special_[static_cast<unsigned char>(data_[pos])]) {
            ++pos;
        }
        return pos;
    }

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

    std::optional<LocalDateTime> time_of(const std::string_view* f, const TimeMode& mode,
                                         DtFormat::DayCache* cache = nullptr) const {
        std::array<char, MAX_JOINED_DT> buf;
        const std::string_view text = time_text(f, buf);
        if (!mode.format) {
            return parse_general_datetime(text);
        }
        return cache ? mode.format->match(text, *cache) : mode.format->match(text);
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

    // Adds the row with its time t (in the file's time) to out, unless it is dropped.
    void convert(const std::string_view* f, std::optional<LocalDateTime> t,
                 CandleSeries::Columns& out) const {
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

// Reserves room for n values and asks for huge pages for it: filling a large column page by
// page costs one fault per 4 KB otherwise, which is much of the reading time on virtual machines.
template <class T> void _reserve_huge(std::vector<T>& v, std::size_t n) {
    v.reserve(n);
    constexpr std::uintptr_t HUGE_PAGE = 2u << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(v.data());
    const std::uintptr_t first = (begin + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
    const std::uintptr_t last = (begin + n * sizeof(T)) & ~(HUGE_PAGE - 1);
    if (last > first) {
        ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
}

void _reserve(CandleSeries::Columns& c, std::size_t n) {
    _reserve_huge(c.time, n);
    _reserve_huge(c.open, n);
    _reserve_huge(c.high, n);
    _reserve_huge(c.low, n);
    _reserve_huge(c.close, n);
    _reserve_huge(c.volume, n);
}

} // namespace

void detail::append_columns(CandleSeries::Columns& to, const CandleSeries::Columns& from) {
    auto add = [](auto& a, const auto& b) { a.insert(a.end(), b.begin(), b.end()); };
    add(to.time, from.time);
    add(to.open, from.open);
    add(to.high, from.high);
    add(to.low, from.low);
    add(to.close, from.close);
    add(to.volume, from.volume);
}

namespace {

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
        std::vector<std::string_view> rows;
        _reserve_huge(rows, (chunk_rows + 1) * width_);
        rows.resize(std::min(rows.capacity(), width_ * 64));
        _reserve_huge(times_, chunk_rows + 1);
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
                    rows.resize(std::min(rows.size() * 2, rows.capacity()));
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
            const bool choosing = !mode_chosen;
            if (n > 0 && choosing) {
                mode = conv_.choose(rows.data(), n, width_);
                mode_chosen = true;
            }
            times_.resize(n);
            for (std::size_t i = 0; i < n; ++i) {
                times_[i] = conv_.time_of(&rows[i * width_], mode, &day_cache_);
            }
            if (cut_us && n > 0) {
                const std::size_t kept = apply_cut(rows, n, *cut_us, mode, stop);
                // The format is chosen from the first rows that survive the cut.
                if (choosing && kept < n) {
                    mode = conv_.choose(rows.data(), kept, width_);
                    for (std::size_t i = 0; i < kept; ++i) {
                        times_[i] = conv_.time_of(&rows[i * width_], mode);
                    }
                }
                n = kept;
            }
            for (std::size_t i = 0; i < n; ++i) {
                conv_.convert(&rows[i * width_], times_[i], out);
            }
            if (stop) {
                break;
            }
        }
        return tok.pos();
    }

private:
    // The time of row i as the general parser reads it. The general parser reads the texts of
    // the table formats as they do, so a time the chosen format gave stands for its reading.
    std::optional<LocalDateTime> general_time(const std::vector<std::string_view>& rows,
                                              std::size_t i, const TimeMode& mode) const {
        if (times_[i] || !mode.format) {
            return times_[i];
        }
        return conv_.time_of(&rows[i * width_], TimeMode{});
    }

    // When the chunk's last readable time lies after the cut, keeps the rows (and their times)
    // whose time is readable and not after it, and ends the reading.
    std::size_t apply_cut(std::vector<std::string_view>& rows, std::size_t n, std::int64_t cut_us,
                          const TimeMode& mode, bool& stop) {
        std::optional<LocalDateTime> last;
        for (std::size_t i = n; i-- > 0 && !last;) {
            last = general_time(rows, i, mode);
        }
        if (!last || last->time_since_epoch().count() <= cut_us) {
            return n;
        }
        stop = true;
        std::size_t kept = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const auto t = general_time(rows, i, mode);
            if (t && t->time_since_epoch().count() <= cut_us) {
                std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(i * width_), width_,
                            rows.begin() + static_cast<std::ptrdiff_t>(kept * width_));
                times_[kept] = times_[i];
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
    std::vector<std::optional<LocalDateTime>> times_; // of the chunk's rows, as converted
    DtFormat::DayCache day_cache_;
};

CandleSeries::Columns _read_table(std::string_view bytes, const CsvLayout& layout,
                                  std::optional<year_month_day> date_from,
                                  std::optional<year_month_day> date_to, double tz_offset) {
    const std::size_t start =
        _estimate(bytes, layout.enc, layout.sep, layout.skip, date_from, layout.col_map, tz_offset);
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
    const std::size_t data_begin = std::max(head.pos(), start);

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
    if (!mode_chosen) {
        // No row yet to choose the time format from: both halves could not share it.
        reader.read(split_from, bytes.size(), FAST_CHUNK_ROWS, cut_us, no_limit, nullptr, mode,
                    mode_chosen, out);
        return out;
    }
    const std::size_t bytes_per_row =
        out.time.empty() ? 64
                         : std::max<std::size_t>(16, (split_from - data_begin) / out.time.size());
    const std::size_t lf = bytes.find('\n', split_from + (bytes.size() - split_from) / 2);
    const std::size_t mid = lf == std::string_view::npos ? bytes.size() : lf + 1;
    auto rows_in = [&](std::size_t n) { return n / bytes_per_row * 21 / 20 + 16; };
    _reserve(out, out.time.size() + rows_in(bytes.size() - split_from));
    const std::size_t out_start = out.time.size();
    reader.saw_quote = false;
    CandleSeries::Columns second;
    _reserve(second, rows_in(bytes.size() - mid));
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
    detail::append_columns(out, second);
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
        const std::string_view b = file.bytes();
        const std::size_t start = _estimate(b, enc, sep, skip, date_from, col_map, tz_offset);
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
    const std::int64_t offset_us = _offset_us(tz_offset);
    std::vector<std::optional<Timestamp>> out;
    out.reserve(times.size());
    for (const auto& t : times) {
        out.push_back(t ? std::optional<Timestamp>(_to_utc(*t, offset_us)) : std::nullopt);
    }
    return out;
}

} // namespace orvex::pricedata
