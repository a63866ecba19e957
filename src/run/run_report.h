#pragma once

#include "engine/claims.h"
#include "engine/stats.h"
#include "engine/trade_result.h"
#include "pricedata/download/download_result.h"
#include "report/channel_ranking.h"
#include "report/report_request.h"
#include "run/telegram_client.h"
#include "settings/run_settings.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvex::run {

// How a run ended: with its summary; with the summary of the messages read before Telegram's
// flood limit cut the reading short; stopped by the user; or on a failure or without candles.
enum class RunOutcome { Completed, Partial, Aborted, Failed };

// Whether a run that ended so wrote its summary.
constexpr bool summarised(RunOutcome outcome) {
    return outcome == RunOutcome::Completed || outcome == RunOutcome::Partial;
}

// What became of the signals among the period's messages.
struct RunCounts {
    long signals_found = 0; // messages the parser read as a signal
    long no_price_data = 0; // signals after the end of the price data
    long not_evaluable = 0;
    long edited = 0;       // signals whose message was edited after it was posted
    long forwarded = 0;    // signals of posts forwarded from elsewhere, counted or left out
    long read_in_part = 0; // messages longer than the parser reads (signal::MAX_PARSED_BYTES)
    long edited_after_result = 0; // trades whose message was edited after the trade was decided

    bool operator==(const RunCounts&) const = default;
};

// The messages each recognition reads as a signal; RunCounts::signals_found is the one in force.
struct RecognitionCounts {
    long standard_signals = 0;
    long extended_signals = 0;

    bool operator==(const RecognitionCounts&) const = default;
};

// Everything one backtest run produced, and how it ended: the only way its results leave it.
// A run that ended early holds what it had come to.
struct RunReport {
    RunOutcome outcome = RunOutcome::Failed;
    // Why a failed run ended, as its failure put it; empty when nothing failed.
    std::string failure;
    // The settings in force; date_from is the start the run used, also one found in the group.
    settings::RunSettings settings;
    // What the workbook is made of: the group, the results in time order, the verdict on every
    // message, the statistics (only with results), the messages parsed (total_fetched) and the
    // path of the workbook (only when one was due).
    report::ReportRequest report;
    RunCounts counts;
    RecognitionCounts recognition;
    // The outcome of the last price download; absent when none finished.
    std::optional<pricedata::DownloadResult> download;
    // The save's result; absent when there were no results to save.
    std::optional<report::SaveResult> saved;
    // What reading the group found out beside its messages.
    HistoryOutcome history;
    // In standard recognition, when extended recognition reads more signals: the net points
    // with it.
    std::optional<double> extended_net_pts;
    // The candles the trades were simulated on; only for a completed run.
    std::shared_ptr<const engine::CandleSeries> candles;
};

// The report of a run that failed before it came to anything.
RunReport failed_run(const settings::RunSettings& in_force, std::string failure);

// What the window's results view shows of a run: its trades, the verdict on every message and
// the candles for a trade's chart. For a comparison, the channels ranked (each with its own
// trades and workbook); results, stats and messages are then empty and workbook is the
// comparison's.
struct RunResults {
    std::vector<engine::TradeResult> results;
    engine::Stats stats;
    std::vector<engine::TpLevelStats> tp_sweep;
    engine::ClaimTally claims; // of the claims in replies, as the summary's line tells them
    std::optional<std::filesystem::path> workbook; // absent when the report was not saved
    std::vector<engine::MessageVerdict> messages;
    std::shared_ptr<const engine::CandleSeries> candles;
    std::string group_name;
    engine::TradeOptions trade;
    int tp_target = 10;
    std::vector<report::ChannelFigures> channels;
};

// The file a save wrote; absent when it wrote none.
std::optional<std::filesystem::path> written_file(const std::optional<report::SaveResult>& saved);

// The results view's part of a run's report; the workbook is the file written, as the workbook
// or, when the writer could not be set up, as CSV text.
RunResults shown_results(RunReport report);

} // namespace orvex::run
