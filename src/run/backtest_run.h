#pragma once

#include "run/group_listing.h"
#include "run/run_listener.h"
#include "run/run_services.h"
#include "run/session_hub.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::run {

// Messages with text per batch.
constexpr std::size_t BATCH_SIZE = 200;
// Threads of the evaluation pool of one batch.
constexpr int MAX_WORKERS = 8;

// The inputs of one run, fixed when it starts.
struct RunInputs {
    Config cfg;
    std::int64_t group_id = 0;
    std::string tp_target;
    std::optional<std::chrono::year_month_day> date_from, date_to;
    // Where the report goes instead of its usual place in orvex_backtests.
    std::optional<std::filesystem::path> report_file;
    engine::TradeOptions trade; // checked with engine::trade_options_errors before the run
};

// How a run ended: with its summary, stopped by the user, or on a failure or without candles.
enum class RunOutcome { Completed, Aborted, Failed };

// What a run works with; the flags belong to the window and outlive the run.
struct RunContext {
    SessionHub& hub;
    RunServices& services;
    RunListener& ui;
    std::atomic<bool>& is_running;
    std::atomic<bool>& stop_requested;
};

// The checks of the Start button, in order; empty when the run may start.
std::vector<std::string> check_run_settings(const Config& cfg);

// The trade options of the settings (keys "spread", "commission", "be_after", "be_offset",
// "partials", "trail", "risk_pct", "balance"; an absent key is off), with their field errors.
engine::TradeOptionsReading read_trade_settings(const Config& cfg);

// A Group ID written in decimal with an optional sign, or nothing.
std::optional<std::int64_t> parse_group_id(const std::string& text);

// The title with \ / * ? : " < > | replaced by "_", for use in a file name.
std::string safe_group_name(const std::string& title);

// One terminal line for an evaluated trade, with its tag.
LogLine trade_line(const engine::TradeResult& r);

// The line after "Strategy:" naming the trade options in force; only when any is on.
LogLine trade_options_line(const engine::TradeOptions& options);

// The run's main task: prices, Telegram, messages in batches, the summary. Failures are
// written to the terminal; a few (inside the summary) end it silently by throwing.
RunOutcome _async_backtest(RunContext& ctx, const RunInputs& in);

// The body of the run thread: the main task, then in every case clears is_running and calls
// ui.finished().
RunOutcome _run_backtest(RunContext& ctx, const RunInputs& in);

} // namespace orvex::run
