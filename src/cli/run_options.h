#pragma once

#include "base/time_zone.h"
#include "cli/cli_common.h"
#include "run/backtest_run.h"
#include "run/production_services.h"

#include <filesystem>
#include <optional>
#include <string>

namespace orvex::cli {

// The zone of --tz: hours from -24 to 24 such as +2, -5 or 5.5, or an IANA zone name; UTC when
// not given. Throws UsageError for any other text.
base::TimeZone price_zone_option(const Args& args);

// --recognition standard|extended and --pip-size P (default standard and 1.0); throws
// UsageError for a bad value.
struct RecognitionOptions {
    signal::Recognition recognition = signal::Recognition::Standard;
    double pip_size = signal::DEFAULT_PIP_SIZE;
};
RecognitionOptions recognition_options(const Args& args);

// The run's settings from --from, --to, --tp, --tz, the trade options, --recognition, --pip-size,
// --export-tz, --skip-forwarded and --follow-ups; throws UsageError for a bad value.
run::RunInputs run_inputs(const Args& args, const settings::Paths& paths);

// The --report path made absolute, its folder created; absent without --report. Throws
// UsageError for a path that does not end in .xlsx: the report is always the workbook.
std::optional<std::filesystem::path> report_file(const Args& args);

// The price path as the run's price folder, as it is; or with --download (and --service-url)
// where the period's candles are downloaded first: into the price path, or without one into
// the program folder's cache. Throws UsageError for --service-url without a download.
run::PriceDownload price_source(const Args& args, const std::optional<std::string>& prices,
                                settings::Sources& sources);

} // namespace orvex::cli
