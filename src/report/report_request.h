#pragma once

#include "engine/claims.h"
#include "engine/message_verdict.h"
#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"
#include "signal/recognition.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::report {

// Everything one report is made of.
struct ReportRequest {
    std::vector<engine::TradeResult> results;     // sorted by msg_time
    std::vector<engine::MessageVerdict> messages; // every message of the period, as read
    engine::Stats stats;
    // The figures of the same run with the TP target at every number (only with results).
    std::vector<engine::TpLevelStats> tp_sweep;
    std::filesystem::path path;
    std::string group_name;
    int tp_target = 10;
    std::optional<std::chrono::year_month_day> date_from, date_to;
    double tz_offset = 0.0;
    std::string tz_name{}; // the IANA zone of the price files, in place of tz_offset; or empty
    long total_fetched = 0;
    long deleted_count = 0;
    double deleted_pct = 0.0;
    // False where message ids say nothing of deleted messages (basic groups): shown as "n/a".
    bool deleted_known = true;
    // The claims in replies to the run's signals, in the order read, with their verdicts.
    std::vector<engine::ClaimRecord> claims;
    engine::TradeOptions trade; // the options the trades were run with
    signal::Recognition recognition = signal::Recognition::Standard; // how signals were read
};

// How a save ended: the workbook written, the records written as CSV text instead (the
// workbook writer could not be set up), the file refused (open elsewhere or write-protected),
// or any other failure.
enum class SaveStatus { Saved, SavedAsCsv, Locked, Failed };

// The save's status and the file it concerns: the one written, or the one that was not.
struct SaveResult {
    SaveStatus status = SaveStatus::Failed;
    std::filesystem::path path;

    bool operator==(const SaveResult&) const = default;
};

} // namespace orvex::report
