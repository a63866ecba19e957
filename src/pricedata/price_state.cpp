#include "pricedata/price_state.h"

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
    return loaded_.data && fingerprint_ == fingerprint;
}

LoadedData PriceState::load(const std::filesystem::path& path,
                            std::optional<std::chrono::year_month_day> date_from,
                            std::optional<std::chrono::year_month_day> date_to, double tz_offset) {
    Fingerprint fingerprint = _get_fingerprint(path, date_from, date_to, tz_offset);
    if (holds(fingerprint)) {
        return {loaded_.data, loaded_.files, tz_offset};
    }
    LoadedData loaded = load_data(path, date_from, date_to, tz_offset);
    fingerprint_ = std::move(fingerprint);
    loaded_ = loaded;
    // The old series' arrays are no longer needed here; a holder keeps its own copy alive.
    arrays_.reset();
    arrays_series_ = 0;
    return loaded;
}

std::shared_ptr<const engine::PriceArrays> PriceState::arrays(const engine::CandleSeries& data) {
    if (!arrays_ || arrays_series_ != data.id()) {
        auto built = std::make_shared<SeriesWithArrays>();
        built->series = data;
        built->arrays = engine::build_price_arrays(built->series);
        arrays_ = std::shared_ptr<const engine::PriceArrays>(built, &built->arrays);
        arrays_series_ = data.id();
    }
    return arrays_;
}

} // namespace orvex::pricedata
