#pragma once

#include "pricedata/download/auto_fetch.h"
#include "run/module_services.h"
#include "run/run_services.h"
#include "settings/program_folder.h"
#include "settings/run_settings.h"
#include "settings/sources.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace orvex::pricedata {
class PriceState;
}

namespace orvex::run {

// Where a run's download puts the candles and how it reaches the chart-data service, when not as
// the window has it.
struct PriceDownload {
    std::optional<std::filesystem::path> folder; // instead of the price cache of the paths
    pricedata::DownloadOptions options;          // the run adds its progress and stop request
};

// The run's price fetch: the chosen price folder as it is, or else the download.
PriceFetcher source_price_fetcher(const settings::Sources& sources, PriceFetcher download);

// The services of one run over the real parser, trade engine, price loader and report writer:
// the candles of the settings' price folder (or file) as they are, or else downloaded for the
// period with the run's progress and stop request. prices belongs to the front end and
// outlives the services.
std::unique_ptr<RunServices> production_services(const settings::Paths& paths,
                                                 const settings::RunSettings& run_settings,
                                                 pricedata::PriceState& prices,
                                                 const PriceDownload& download = {});

} // namespace orvex::run
