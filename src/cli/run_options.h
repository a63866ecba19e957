#pragma once

#include "cli/cli_common.h"
#include "run/backtest_run.h"
#include "run/module_services.h"
#include "run/run_listener.h"

#include <string>
#include <vector>

namespace orvex::cli {

// Prints terminal lines, coloured by tag when stdout is a terminal.
class StdoutListener : public run::RunListener {
public:
    StdoutListener();

    void log(const std::string& text, const std::string& tag) override;
    void log_batch(const std::vector<run::LogLine>& lines) override;
    std::string ask(const std::string&, const std::string&, bool) override { return ""; }
    void running_changed(bool) override {}

private:
    bool colour_;
};

// The run's settings from --from, --to and --tp; throws UsageError for a bad level.
run::RunInputs run_inputs(const Args& args, const settings::Paths& paths);

// The price path as it is, or with --download (and --service-url) the period's candles
// downloaded into it first; throws UsageError for --service-url without --download.
run::PriceFetcher price_fetcher(const Args& args, const std::filesystem::path& prices);

} // namespace orvex::cli
