#pragma once

#include "report/channel_ranking.h"
#include "run/backtest_run.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

namespace orvex::run {

// What a comparison of channels reads and where its workbook goes.
struct CompareInputs {
    // The settings of every run; a run's own report goes to its usual place.
    RunInputs run;
    std::vector<std::filesystem::path> files;
    // Absent: no comparison workbook.
    std::optional<std::filesystem::path> workbook;
};

struct Comparison {
    RunOutcome outcome = RunOutcome::Failed;
    // The channels whose run completed, ranked.
    std::vector<report::ChannelFigures> channels;
    // The report of the last channel's run that completed.
    std::optional<RunReport> last_run;
    // The comparison workbook's save; absent when none was due or no channel completed.
    std::optional<report::SaveResult> saved;
};

// What the results view shows of a comparison: the ranked channels and the comparison workbook.
RunResults comparison_results(Comparison comparison);

// Backtests each chat export in turn, then writes the ranking table and the comparison
// workbook. A stop ends it without a ranking; a channel whose run fails is left out, and the
// comparison fails when no channel's run completed or its workbook failed ("Error: " and why).
Comparison compare_channels(RunServices& services, RunListener& ui, const std::stop_token& stop,
                            const CompareInputs& in);

// orvex_compare_TP<n>_<from or all>_<to or today><settings suffix>.xlsx in the folder reports.
std::filesystem::path comparison_path(const std::filesystem::path& reports, const RunInputs& in);

} // namespace orvex::run

// The terminal lines of a comparison.
namespace orvex::run::lines {

LogLine comparing(const std::filesystem::path& file, std::size_t number, std::size_t count);
// The ranking table, with the note on the channels too small to rank.
std::vector<LogLine> ranking(const std::vector<report::ChannelFigures>& channels);
LogLine nothing_to_compare();

} // namespace orvex::run::lines
