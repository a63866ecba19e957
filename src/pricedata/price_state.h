#pragma once

#include "engine/candle_series.h"
#include "engine/price_arrays.h"
#include "pricedata/load_data.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>

namespace orvex::pricedata {

// The price data a front end keeps from one run to the next: the last series loaded, the names
// it came from, and the price arrays of the series being evaluated, built once. Not
// synchronised: one run uses it at a time.
class PriceState {
public:
    // Whether load() with this fingerprint would be answered from memory.
    bool holds(const Fingerprint& fingerprint) const;

    // load_data, answered from memory when the source and the arguments are unchanged since the
    // last successful load, or when only the start moved later and the same files would be read:
    // then the last series is cut to the new start (it is the last series itself when no candle
    // falls before that start). A failed load leaves the state as it was.
    LoadedData load(const std::filesystem::path& path,
                    std::optional<std::chrono::year_month_day> date_from,
                    std::optional<std::chrono::year_month_day> date_to, double tz_offset = 0.0);
    // The same for files whose clock is in zone (load_data in a zone).
    LoadedData load(const std::filesystem::path& path,
                    std::optional<std::chrono::year_month_day> date_from,
                    std::optional<std::chrono::year_month_day> date_to, const base::TimeZone& zone);

    // Starts load_data with these arguments on a thread of its own, for a caller with other work
    // meanwhile: the next load() that would read these files afresh with the same arguments takes
    // its result (or its error). holds() does not count it.
    void prefetch(const std::filesystem::path& path,
                  std::optional<std::chrono::year_month_day> date_from,
                  std::optional<std::chrono::year_month_day> date_to, double tz_offset = 0.0);
    // The same for a load in zone.
    void prefetch(const std::filesystem::path& path,
                  std::optional<std::chrono::year_month_day> date_from,
                  std::optional<std::chrono::year_month_day> date_to, const base::TimeZone& zone);

    // The arrays of `data`, built on the first request for that series. The pointer also owns the
    // series' columns, so the views stay valid for as long as it is held, whatever is loaded next.
    std::shared_ptr<const engine::PriceArrays> arrays(const engine::CandleSeries& data);

private:
    // The answer from memory for the fingerprint, else what read gives.
    LoadedData load_with(const std::filesystem::path& path, Fingerprint fingerprint,
                         const std::function<LoadedData()>& read);
    // The last load cut to a later start, when that is what load_data would give.
    std::optional<LoadedData> narrowed(const std::filesystem::path& path,
                                       const Fingerprint& fingerprint) const;

    struct Prefetch {
        Fingerprint fingerprint;
        std::future<LoadedData> data;
    };
    std::optional<Prefetch> prefetch_;
    std::optional<Fingerprint> fingerprint_;
    LoadedData loaded_{};
    std::shared_ptr<const engine::PriceArrays> arrays_;
    std::uint64_t arrays_series_ = 0; // id of the series arrays_ was built from
};

} // namespace orvex::pricedata
