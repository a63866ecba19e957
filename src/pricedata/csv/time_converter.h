#pragma once

#include "base/time_zone.h"
#include "engine/candle_series.h"
#include "pricedata/csv/column_roles.h"
#include "pricedata/csv/dt_formats.h"
#include "pricedata/csv/read_plan.h"
#include "pricedata/csv/read_stats.h"
#include "pricedata/csv/tick_candles.h"
#include "pricedata/text_util.h"
#include "signal/gold_band.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace orvex::pricedata::detail {

inline constexpr std::int64_t US_PER_DAY = 86400LL * 1000000LL;
inline constexpr std::size_t MAX_JOINED_DT = 128; // longer "date time" texts match no format

inline std::int64_t offset_us(double tz_offset) { return std::llround(tz_offset * 3600e6); }

inline engine::Timestamp to_utc(LocalDateTime t, std::int64_t offset_us) {
    return engine::Timestamp{t.time_since_epoch() - std::chrono::microseconds{offset_us}};
}

inline std::int64_t day_start_us(std::chrono::year_month_day d) {
    return std::chrono::sys_days{d}.time_since_epoch().count() * US_PER_DAY;
}

// How a file's times move to UTC: back by a fixed offset, or by the offset a named zone has in
// force at each of them.
struct Shift {
    std::int64_t offset_us = 0;
    const base::TimeZone* zone = nullptr;

    engine::Timestamp to_utc(LocalDateTime t) const {
        if (zone != nullptr) {
            return engine::Timestamp{
                zone->to_utc(base::TimeZone::Local{t.time_since_epoch()}).time_since_epoch()};
        }
        return detail::to_utc(t, offset_us);
    }
};

// How the times of the table are read: one format of the tables, or the general parser.
struct TimeMode {
    const DtFormat* format = nullptr;
};

// Turns rows of fields into candles; also holds what is fixed for one read. The per-row calls
// are inline: they run once per row of files of millions of rows.
class Converter {
public:
    // roles: only columns that every kept row has (the row is padded with empty fields). plan,
    // when given and extended, says how the file is read beyond the tables.
    Converter(const ColMap& roles, const Shift& shift,
              std::optional<std::chrono::year_month_day> date_from,
              std::optional<std::chrono::year_month_day> date_to, const ReadPlan* plan = nullptr)
        : r_(roles), offset_us_(shift.offset_us), zone_(shift.zone),
          bid_ask_(roles.has(Column::bid) && roles.has(Column::ask)) {
        if (date_from) {
            from_us_ = day_start_us(*date_from);
        }
        if (date_to) {
            to_us_ = day_start_us(*date_to) + US_PER_DAY;
        }
        if (plan != nullptr && plan->extended) {
            numbers_ = plan->numbers;
            suffixes_ = plan->volume_suffixes;
            ticks_ = plan->ticks;
            tick_volume_sum_ = plan->tick_volume_sum;
            if (plan->ext_times) {
                // The times come out in UTC; the shift applies to those without an offset.
                ext_.emplace(plan->order);
                ext_shift_ = shift;
                offset_us_ = 0;
                zone_ = nullptr;
            }
        }
    }

    bool combined() const { return r_.has(Column::datetime); }
    // Read as the tables read: no number style, time reading or ticks of its own.
    bool plain() const { return !ext_ && numbers_ == NumberStyle::plain && !suffixes_ && !ticks_; }
    bool ticks() const { return ticks_; }
    bool ext_times() const { return ext_.has_value(); }

    // The time field of the row: the datetime, or the date.
    std::string_view time_field(const std::string_view* f) const {
        return strip(f[*r_[combined() ? Column::datetime : Column::date]]);
    }

    // The text of the row's time: the datetime field, or "date time" ("000000" without a
    // time), stripped. Uses buf for the joined text.
    std::string_view time_text(const std::string_view* f,
                               std::array<char, MAX_JOINED_DT>& buf) const {
        if (combined()) {
            return strip(f[*r_[Column::datetime]]);
        }
        const std::string_view d = strip(f[*r_[Column::date]]);
        const auto time = r_[Column::time];
        const std::string_view t = time ? strip(f[*time]) : "000000";
        if (d.size() + t.size() + 1 > buf.size()) {
            return {};
        }
        // A missing field is an empty view without data: std::copy, unlike memcpy, takes it.
        char* const joined = std::copy(d.begin(), d.end(), buf.data());
        *joined = ' ';
        std::copy(t.begin(), t.end(), joined + 1);
        return strip({buf.data(), d.size() + 1 + t.size()});
    }

    std::optional<LocalDateTime> time_of(const std::string_view* f, const TimeMode& mode,
                                         DtFormat::DayCache* cache = nullptr) const {
        std::array<char, MAX_JOINED_DT> buf;
        const std::string_view text = time_text(f, buf);
        if (ext_) {
            return ext_time(text);
        }
        if (!mode.format) {
            return parse_general_datetime(text);
        }
        return cache ? mode.format->match(text, *cache) : mode.format->match(text);
    }

    // The format of the first of the first rows whose time text any table format matches.
    TimeMode choose(const std::string_view* rows, std::size_t count, std::size_t width) const;

    // Whether the roles are those of the cache file, read as the tables read: datetime, open,
    // high, low, close, volume in columns 0 to 5.
    bool cache_columns() const {
        static constexpr ColMap CACHE = {{Column::datetime, 0}, {Column::open, 1},
                                         {Column::high, 2},     {Column::low, 3},
                                         {Column::close, 4},    {Column::volume, 5}};
        return plain() && r_ == CACHE;
    }

    // The time of a datetime text that needs no stripping, written to out; false when it has
    // none.
    static bool time_of_text(std::string_view text, const TimeMode& mode, DtFormat::DayCache& cache,
                             LocalDateTime& out) {
        if (mode.format) {
            return mode.format->match(text, cache, out);
        }
        const auto t = parse_general_datetime(text);
        if (t) {
            out = *t;
        }
        return t.has_value();
    }

    // Adds the row with its time t (in the file's time) to out, unless it is dropped.
    RowFate convert(const std::string_view* f, std::optional<LocalDateTime> t,
                    engine::CandleSeries::Columns& out) const {
        if (!t) {
            return RowFate::unreadable;
        }
        auto num = [&](Column role) { return number(f, role); };
        double open, high, low, close, volume;
        if (bid_ask_) {
            close = (num(Column::bid) + num(Column::ask)) / 2.0;
            open = high = low = close;
            volume = r_.has(Column::volume) ? num(Column::volume) : 1.0;
        } else {
            close = num(Column::close);
            open = r_.has(Column::open) ? num(Column::open) : close;
            high = r_.has(Column::high) ? num(Column::high) : close;
            low = r_.has(Column::low) ? num(Column::low) : close;
            volume = r_.has(Column::volume) ? num(Column::volume) : 0.0;
            open = std::isnan(open) ? close : open;
            high = std::isnan(high) ? close : high;
            low = std::isnan(low) ? close : low;
            volume = std::isnan(volume) ? 0.0 : volume;
        }
        return add(*t, open, high, low, close, volume, out);
    }

    // Adds a candle unless its close is missing or it lies outside the gold band or the period;
    // high and low are widened to open and close. Inlined into the row loops, which it is most
    // of.
    [[gnu::always_inline]] RowFate add(LocalDateTime t, double open, double high, double low,
                                       double close, double volume,
                                       engine::CandleSeries::Columns& out) const {
        high = std::max({high, open, close});
        low = std::min({low, open, close});
        if (std::isnan(close) || !signal::in_gold_band(close)) [[unlikely]] {
            return std::isnan(close) ? RowFate::unreadable : RowFate::out_of_band;
        }
        const engine::Timestamp utc = utc_of(t);
        const std::int64_t utc_us = utc.time_since_epoch().count();
        if ((from_us_ && utc_us < *from_us_) || (to_us_ && utc_us >= *to_us_)) [[unlikely]] {
            return RowFate::out_of_period;
        }
        out.time.push_back(utc);
        out.open.push_back(open);
        out.high.push_back(high);
        out.low.push_back(low);
        out.close.push_back(close);
        out.volume.push_back(volume);
        return RowFate::kept;
    }

    // A row of a tick file: its UTC time, its bid (else its last price; NaN when it writes none)
    // and volume.
    struct Tick {
        RowFate fate = RowFate::unreadable;
        std::int64_t utc_us = 0;
        double price = 0.0;
        double volume = 0.0;
    };
    // Unreadable without a time, or with a price that is no number.
    Tick tick_of(const std::string_view* f, std::optional<LocalDateTime> t) const {
        if (!t) {
            return {};
        }
        const Column priced = r_.has(Column::bid) ? Column::bid : Column::last;
        Tick tick{RowFate::kept, utc_of(*t).time_since_epoch().count(),
                  std::numeric_limits<double>::quiet_NaN(),
                  r_.has(Column::volume) ? number(f, Column::volume) : 0.0};
        if (!strip(f[*r_[priced]]).empty()) {
            tick.price = number(f, priced);
            tick.fate = std::isnan(tick.price) ? RowFate::unreadable : RowFate::kept;
        }
        return tick;
    }
    TickCandles tick_candles() const { return TickCandles(tick_volume_sum_, from_us_, to_us_); }

private:
    engine::Timestamp utc_of(LocalDateTime t) const {
        if (zone_ != nullptr) [[unlikely]] {
            return Shift{0, zone_}.to_utc(t);
        }
        return to_utc(t, offset_us_);
    }

    double number(const std::string_view* f, Column role) const {
        const std::string_view text = strip(f[*r_[role]]);
        const bool suffixed = suffixes_ && role == Column::volume;
        if (numbers_ == NumberStyle::plain && !suffixed) {
            return parse_decimal(text);
        }
        return parse_number(text, numbers_, suffixed);
    }

    // An ExtTimes time, in UTC.
    std::optional<LocalDateTime> ext_time(std::string_view text) const {
        const auto read = ext_->read(text);
        if (!read) {
            return std::nullopt;
        }
        if (read->utc) {
            return read->time;
        }
        return LocalDateTime{ext_shift_.to_utc(read->time).time_since_epoch()};
    }

    ColMap r_;
    std::int64_t offset_us_;
    const base::TimeZone* zone_;
    bool bid_ask_;
    std::optional<std::int64_t> from_us_, to_us_;
    NumberStyle numbers_ = NumberStyle::plain;
    bool suffixes_ = false;
    bool ticks_ = false;
    bool tick_volume_sum_ = false;
    std::optional<ExtTimes> ext_;
    Shift ext_shift_;
};

} // namespace orvex::pricedata::detail
