#pragma once

#include "run/group_listing.h"
#include "run/run_listener.h"
#include "run/run_report.h"
#include "run/run_services.h"
#include "run/session_hub.h"
#include "settings/program_folder.h"
#include "settings/run_settings.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace orvex::run {

// Messages with text per batch.
constexpr std::size_t BATCH_SIZE = 200;
// Threads of the run's pool, which parses and evaluates every batch.
constexpr int MAX_WORKERS = 8;

// A chat export that a run reads in place of the Telegram group.
struct ExportSource {
    std::string file_name;
    std::string chat;
    std::size_t messages = 0;
};

// The inputs of one run, fixed when it starts.
struct RunInputs {
    settings::RunSettings settings;
    settings::Paths paths;
    // Where the report goes instead of its usual place in orvex_backtests.
    std::optional<std::filesystem::path> report_file;
    // Set for a run over a chat export (its client holds the export): one line names it in place
    // of the connection lines, and the prices are prepared once, after the export's first
    // message has fixed the start when no start date is given.
    std::optional<ExportSource> chat_export;
    // What the summary adds about the messages' source, after its own lines.
    std::vector<LogLine> source_notes;
};

// What a run works with. The stop request is read only at the run's stop points.
struct RunContext {
    SessionHub& hub;
    RunServices& services;
    RunListener& ui;
    std::stop_token stop;
};

// The title with \ / * ? : " < > | replaced by "_", for use in a file name.
std::string safe_group_name(const std::string& title);

// The UTC calendar date of an instant.
std::chrono::year_month_day _safe_date(engine::Timestamp time);

// The body of the run's worker: prices, Telegram, messages in batches, the summary. Every
// failure, also one inside the summary, ends the run with "Error: " and its text (or the line
// of its stage). Returns what the run produced and how it ended.
RunReport _run_backtest(RunContext& ctx, const RunInputs& in) noexcept;

} // namespace orvex::run
