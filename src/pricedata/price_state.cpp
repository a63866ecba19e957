/*
 * Keeps the last loaded series in memory and answers new loads from it where it can. Each load()
 * overload turns its arguments into a fingerprint and hands it to load_with, which tries an exact
 * match, then a cut of the held series, then a matching prefetch, and last a fresh read. The held
 * series and its fingerprint are replaced only once the new data is in hand. The price arrays are
 * cached apart, keyed by series id, and dropped when a load brings in a series with another id.
 */
#include "pricedata/price_state.h"

#include <algorithm>
#include <future>
#include <utility>

namespace orvex::pricedata {

namespace {

// A series copy shares the columns, so holding one keeps the arrays' views valid.
struct SeriesWithArrays {
    engine::CandleSeries series;
    engine::PriceArrays arrays;
};

} // namespace

bool PriceState::holds(const Fingerprint& fingerprint) const {
    // An empty fingerprint_ compares unequal to any fingerprint, so nothing matches before the
    // first successful load.
    return loaded_.data && fingerprint_ == fingerprint;
}

std::optional<LoadedData> PriceState::narrowed(const std::filesystem::path& path,
                                               const Fingerprint& fp) const {
    // Only a request with a start date can be a cut of what is held, and an mtime of 0 rules the
    // cut out whatever else matches.
    if (!loaded_.data || !fingerprint_ || !fp.date_from || fp.mtime == 0) {
        return std::nullopt;
    }
    // A held load without a start covers any later one. Held from 1 March, a request from 1 April
    // can be cut; the other way round, the March candles are not in memory and must be read.
    const Fingerprint& held = *fingerprint_;
    // The reader's cut after the end depends on the end, so only the start may differ.
    if (fp.path != held.path || fp.mtime != held.mtime || fp.size != held.size ||
        fp.tz_offset != held.tz_offset || fp.zone != held.zone || fp.date_to != held.date_to ||
        (held.date_from && *held.date_from > *fp.date_from)) {
        return std::nullopt;
    }
    std::error_code ec;
    // With the error code a failed check gives false instead of throwing, and the names are then
    // not tested against the period.
    const bool folder = std::filesystem::is_directory(path, ec);
    for (const std::string& name : loaded_.files) {
        // A file the new period passes over may still hold candles inside it.
        if (folder && !_file_relevant(name, fp.date_from, fp.date_to)) {
            return std::nullopt;
        }
    }
    const engine::CandleSeries& all = *loaded_.data;
    const engine::Timestamp start{std::chrono::sys_days{*fp.date_from}};
    // The binary search needs ascending times. The index is also the number of candles before
    // midnight of the new start date.
    const auto first = static_cast<std::size_t>(
        std::lower_bound(all.time().begin(), all.time().end(), start) - all.time().begin());
    // Sharing the held series keeps its id, so load_with leaves the arrays built from it in place.
    // An empty series also ends here, since its index is 0.
    if (first == 0) {
        return LoadedData{loaded_.data, loaded_.files, fp.tz_offset, loaded_.reports};
    }
    if (first == all.size()) {
        return std::nullopt; // load_data says what an empty period means for this source
    }
    // All six columns are cut at the same index, which keeps each candle's values on one row.
    const auto tail = [first](const auto& column) {
        return std::vector(column.begin() + static_cast<std::ptrdiff_t>(first), column.end());
    };
    engine::CandleSeries::Columns cut{tail(all.time()), tail(all.open()),  tail(all.high()),
                                      tail(all.low()),  tail(all.close()), tail(all.volume())};
    return LoadedData{std::make_shared<const engine::CandleSeries>(std::move(cut)), loaded_.files,
                      fp.tz_offset, loaded_.reports};
}

LoadedData PriceState::load(const std::filesystem::path& path,
                            std::optional<std::chrono::year_month_day> date_from,
                            std::optional<std::chrono::year_month_day> date_to, double tz_offset) {
    return load_with(path, _get_fingerprint(path, date_from, date_to, tz_offset),
                     [&] { return load_data(path, date_from, date_to, tz_offset); });
}

LoadedData PriceState::load(const std::filesystem::path& path,
                            std::optional<std::chrono::year_month_day> date_from,
                            std::optional<std::chrono::year_month_day> date_to,
                            const base::TimeZone& zone) {
    return load_with(path, _get_fingerprint(path, date_from, date_to, zone),
                     [&] { return load_data(path, date_from, date_to, zone); });
}

LoadedData PriceState::load_with(const std::filesystem::path& path, Fingerprint fingerprint,
                                 const std::function<LoadedData()>& read) {
    // A hit here, or a successful cut below, leaves a pending prefetch where it is.
    if (holds(fingerprint)) {
        return {loaded_.data, loaded_.files, fingerprint.tz_offset, loaded_.reports};
    }
    std::optional<LoadedData> cut = narrowed(path, fingerprint);
    // A prefetch for other arguments is let go before the candles are read afresh.
    const auto fresh = [&] {
        // The member is emptied first, so a prefetch is used once at most, even if it failed. A
        // future from std::async waits for its thread when destroyed, so one that does not match
        // finishes before read() starts.
        if (std::optional<Prefetch> fetched = std::exchange(prefetch_, std::nullopt);
            fetched && fetched->fingerprint == fingerprint) {
            return fetched->data.get();
        }
        return read();
    };
    // Whatever throws here does so before the members change. After a cut the narrower fingerprint
    // is held, so asking for the earlier start again reads afresh.
    LoadedData loaded = cut ? std::move(*cut) : fresh();
    fingerprint_ = std::move(fingerprint);
    loaded_ = loaded;
    if (loaded.data->id() != arrays_series_) {
        // The old series' arrays are no longer needed here; a holder keeps its own copy alive.
        arrays_.reset();
        arrays_series_ = 0;
    }
    return loaded;
}

void PriceState::prefetch(const std::filesystem::path& path,
                          std::optional<std::chrono::year_month_day> date_from,
                          std::optional<std::chrono::year_month_day> date_to, double tz_offset) {
    // The fingerprint is taken before the thread starts. The lambda copies its arguments, so the
    // caller's may go away. Replacing a prefetch that is still running waits for it to end.
    prefetch_ = Prefetch{_get_fingerprint(path, date_from, date_to, tz_offset),
                         std::async(std::launch::async, [=] {
                             return load_data(path, date_from, date_to, tz_offset);
                         })};
}

void PriceState::prefetch(const std::filesystem::path& path,
                          std::optional<std::chrono::year_month_day> date_from,
                          std::optional<std::chrono::year_month_day> date_to,
                          const base::TimeZone& zone) {
    prefetch_ = Prefetch{
        _get_fingerprint(path, date_from, date_to, zone),
        std::async(std::launch::async, [=] { return load_data(path, date_from, date_to, zone); })};
}

std::shared_ptr<const engine::PriceArrays> PriceState::arrays(const engine::CandleSeries& data) {
    if (!arrays_ || arrays_series_ != data.id()) {
        auto built = std::make_shared<SeriesWithArrays>();
        // The copy comes first because the arrays are views into the columns of built->series.
        built->series = data;
        built->arrays = engine::build_price_arrays(built->series);
        // This shared_ptr points at the arrays but owns the whole struct, so the series lives as
        // long as any holder.
        arrays_ = std::shared_ptr<const engine::PriceArrays>(built, &built->arrays);
        arrays_series_ = data.id();
    }
    return arrays_;
}

} // namespace orvex::pricedata
