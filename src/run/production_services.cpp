/*
 * Puts together the services of one run: a downloading fetcher, replaced by a fixed one when the
 * settings choose a price folder, goes with the price state into ModuleServices.
 */
#include "run/production_services.h"

#include <utility>

namespace orvex::run {

PriceFetcher source_price_fetcher(const settings::Sources& sources, PriceFetcher download) {
    if (sources.prices != settings::PriceSource::Folder) {
        return download;
    }
    return fixed_prices(sources.price_folder);
}

std::unique_ptr<RunServices> production_services(const settings::Paths& paths,
                                                 const settings::RunSettings& run_settings,
                                                 pricedata::PriceState& prices,
                                                 const PriceDownload& download) {
    // Folder and options are captured by value, since the fetcher outlives this call and its
    // arguments.
    PriceFetcher fetch = [folder = download.folder.value_or(paths.price_cache),
                          options = download.options](auto from, auto to,
                                                      const FetchControl& control) {
        // Each call fills its own copy, so one fetch's hooks never stay behind in the captured
        // options.
        pricedata::DownloadOptions run_options = options;
        run_options.progress = control.progress;
        run_options.on_wait = control.waiting;
        run_options.stop = control.stop;
        if (control.on_retry) {
            // Both hooks hear a retry, the caller's own first; without a run hook the copied one
            // stays in place.
            run_options.on_retry = [own = options.on_retry,
                                    run = control.on_retry](const std::string& line) {
                if (own) {
                    own(line);
                }
                run(line);
            };
        }
        return pricedata::_auto_fetch_csv(from, to, folder, run_options);
    };
    return std::make_unique<ModuleServices>(
        source_price_fetcher(run_settings.sources, std::move(fetch)), prices);
}

} // namespace orvex::run
