#pragma once

#include "cli/cli_common.h"
#include "run/backtest_run.h"
#include "run/module_services.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orvex::cli {

// The run's settings from --from, --to, --tp and the trade options; throws UsageError for a bad
// value.
run::RunInputs run_inputs(const Args& args, const settings::Paths& paths);

// The price path as it is, or with --download (and --service-url) the period's candles
// downloaded into it first. Without a price path the candles are downloaded into the program
// folder's cache. Throws UsageError for --service-url without a download.
run::PriceFetcher price_fetcher(const Args& args, const std::optional<std::string>& prices,
                                const settings::Paths& paths);

} // namespace orvex::cli
