#pragma once

#include "base/time_zone.h"
#include "cli/cli_common.h"
#include "run/backtest_run.h"
#include "run/production_services.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orvex::cli {

// The zone of --tz: hours such as +2, -5 or 5.5, or an IANA zone name; UTC when not given.
// Throws UsageError for any other text.
base::TimeZone price_zone_option(const Args& args);

// The run's settings from --from, --to, --tp, --tz and the trade options; throws UsageError for a
// bad value.
run::RunInputs run_inputs(const Args& args, const settings::Paths& paths);

// The price path as the run's price folder, as it is; or with --download (and --service-url)
// where the period's candles are downloaded first: into the price path, or without one into
// the program folder's cache. Throws UsageError for --service-url without a download.
run::PriceDownload price_source(const Args& args, const std::optional<std::string>& prices,
                                settings::Sources& sources);

} // namespace orvex::cli
