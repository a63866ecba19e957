#include "pricedata/csv/start_row.h"

#include "pricedata/csv/time_converter.h"

#include <algorithm>

namespace orvex::pricedata::detail {

using std::chrono::year_month_day;

namespace {

constexpr std::size_t SKIP_MARGIN = 1500; // lines kept before the estimated start

// Field i of a line split at sep without quoting.
std::optional<std::string_view> field_at(std::string_view line, char sep, std::size_t i) {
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
std::size_t line_end(std::string_view b, std::size_t off) {
    const std::size_t end = b.find('\n', off);
    return end == std::string_view::npos ? b.size() : end;
}

std::size_t next_line(std::string_view b, std::size_t off) {
    return std::min(line_end(b, off) + 1, b.size());
}

// The start of the line that holds byte off.
std::size_t line_start(std::string_view b, std::size_t off) {
    const std::size_t lf = off == 0 ? std::string_view::npos : b.rfind('\n', off - 1);
    return lf == std::string_view::npos ? 0 : lf + 1;
}

} // namespace

std::size_t estimate_start(std::string_view bytes, Encoding enc, char sep, int skip,
                           std::optional<year_month_day> date_from, const ColMap& col_map,
                           std::int64_t from_offset_us) {
    // Probes single lines by bisection over the bytes, so a long file is never read whole.
    if (!date_from || bytes.empty()) {
        return 0;
    }
    const std::size_t bom = enc == Encoding::utf8 ? bom_length(bytes) : 0;
    const auto dt = col_map[Column::datetime];
    const auto date = col_map[Column::date];
    const auto time = col_map[Column::time];
    auto time_at = [&](std::size_t off) -> std::optional<LocalDateTime> {
        if (off >= bytes.size()) {
            return std::nullopt;
        }
        std::string_view line = bytes.substr(off, line_end(bytes, off) - off);
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.remove_suffix(1);
        }
        if (off == 0) {
            line.remove_prefix(std::min(bom, line.size()));
        }
        if (dt) {
            const auto f = field_at(line, sep, *dt);
            return f ? _parse_combined_dt(*f) : std::nullopt;
        }
        if (date) {
            const auto d = field_at(line, sep, *date);
            const auto t = time ? field_at(line, sep, *time) : std::nullopt;
            return d ? _parse_split_dt(*d, t ? *t : "000000") : std::nullopt;
        }
        return std::nullopt;
    };
    // Compared in UTC, so that a negative offset cannot move rows of the period's first day
    // into the lines passed over.
    const std::int64_t from_us = day_start_us(*date_from) + from_offset_us;
    auto before = [&](LocalDateTime t) { return t.time_since_epoch().count() < from_us; };

    std::size_t first = 0;
    for (int i = 0; i < skip; ++i) {
        first = next_line(bytes, first);
    }
    const auto t_first = time_at(first);
    if (!t_first || !before(*t_first)) {
        return 0;
    }
    const std::size_t last =
        line_start(bytes, bytes.back() == '\n' ? bytes.size() - 1 : bytes.size());
    const auto t_last = time_at(last);
    if (t_last && before(*t_last)) {
        return bytes.size(); // the whole file precedes the period
    }
    std::size_t lo = first;
    std::size_t hi = last;
    std::size_t best = first;
    while (lo <= hi) {
        const std::size_t mid = line_start(bytes, lo + (hi - lo) / 2);
        const auto t = time_at(mid);
        if (!t || before(*t)) {
            lo = next_line(bytes, mid);
            best = t ? lo : best;
            if (lo >= bytes.size()) {
                break;
            }
        } else {
            best = mid;
            if (mid == first) {
                break;
            }
            hi = line_start(bytes, mid - 1);
        }
    }
    for (std::size_t k = 0; k < SKIP_MARGIN && best > first; ++k) {
        best = line_start(bytes, best - 1);
    }
    return std::max(first, best);
}

} // namespace orvex::pricedata::detail
