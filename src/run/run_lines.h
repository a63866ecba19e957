#pragma once

#include "base/time_zone.h"
#include "engine/candle_series.h"
#include "engine/claims.h"
#include "engine/message_verdict.h"
#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"
#include "pricedata/file_report.h"
#include "report/report_request.h"
#include "run/run_listener.h"
#include "run/telegram_client.h"
#include "signal/signal.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::run {

// 20 cells: the rate times 20 (cut down) of "█", the rest "░"; a missing rate counts as 0.
std::string hit_bar(std::optional<double> rate);

} // namespace orvex::run

// The terminal lines of a backtest run and its summary, each with its tag.
namespace orvex::run::lines {

using Date = std::optional<std::chrono::year_month_day>;

// The failure of a period without candles, as no_candles() writes it.
inline constexpr std::string_view NO_CANDLES = "No candles found in the selected period.";

LogLine loading(const std::filesystem::path& folder);
// Only when a date is set.
std::optional<LogLine> period(Date from, Date to);
LogLine cache(bool hit);
// The count line, then one line per file.
std::vector<LogLine> files(const std::vector<std::string>& names);
// The same with what reading each file came to: a file with lines that could not be read, or
// without candles, says so on its line; what was decided for a file follows its line.
std::vector<LogLine> files(const std::vector<std::string>& names,
                           const std::vector<pricedata::FileReport>& reports);
// The same for the files of the reports, by their names.
std::vector<LogLine> files(const std::vector<pricedata::FileReport>& reports);
LogLine no_candles();
LogLine csv_error(const std::string& text);
// from_ticks: the candles were built from ticks.
LogLine loaded_range(std::size_t rows, std::chrono::year_month_day first,
                     std::chrono::year_month_day last, double candle_secs, bool from_ticks = false);
LogLine ambiguity(double candle_secs);
LogLine timezone(double tz_offset);
// With a named zone, its name.
LogLine timezone(const base::TimeZone& zone);
LogLine strategy(int tp_target);
// The trade options in force, after the strategy line; only when any is on.
std::optional<LogLine> trade_options(const engine::TradeOptions& options);
// After the trade options, when the instructions in replies are followed.
LogLine follow_ups_followed();
LogLine batch_size(std::size_t batch_size, int workers);
LogLine connecting();
// Says that the session is taken from the program folder's sessions folder because the
// settings name that of the folder's earlier place; nothing when they do not.
std::optional<LogLine> session_moved(const ClientSettings& client);
LogLine connected();
LogLine group(const std::string& group_name);
LogLine finding_first_message();
LogLine first_message(std::chrono::year_month_day date);
LogLine reading_messages();
LogLine progress(long messages, std::size_t trades);
// The updating lines of the download and of the reading of the messages.
LogLine download_progress(std::size_t chunks_done, std::size_t chunks, std::size_t candles);
// The download's line while a request is retried: its progress and the retry's own line.
LogLine download_retry(std::size_t chunks_done, std::size_t chunks, std::size_t candles,
                       const std::string& retry);
LogLine reading_progress(long messages, std::chrono::year_month_day reached);
// In place of the Telegram connection lines of a run over a chat export.
LogLine reading_export(const std::string& file_name, const std::string& chat, std::size_t messages);
LogLine skip_no_data(engine::Timestamp msg_time, signal::Direction direction,
                     std::chrono::year_month_day data_end);
// One line for an evaluated trade.
LogLine trade(const engine::TradeResult& r);
// Once the messages are read, before the trades that the instructions in replies changed.
LogLine changed_by_follow_ups(long changed);
// A signal whose order a reply cancelled.
LogLine cancelled(engine::Timestamp msg_time, signal::Direction direction);
LogLine disconnected();
LogLine aborted();
LogLine listing_cancelled();
LogLine error(const std::string& text);

// Before the summary of a read that Telegram's flood limit ended early: the wait it asked for and
// the time of the last message of the period read (none: no message of the period was read).
LogLine cut_short(std::chrono::seconds wait, std::optional<engine::Timestamp> last_read);
// After the summary, what reading the group found out: the messages from the basic group it was
// upgraded from, a history hidden from new members, and, when the period ends after the last
// message read, that newer messages may be missing.
std::vector<LogLine> history_notes(const HistoryOutcome& history,
                                   std::optional<engine::Timestamp> last_read,
                                   engine::Timestamp period_end);

// The summary's counts block.
std::vector<LogLine> summary_counts(const report::ReportRequest& in, long raw_signals,
                                    long skipped_no_data, long skipped);
// In place of the statistics when nothing could be evaluated.
std::vector<LogLine> no_results(long skipped_no_data, std::chrono::year_month_day data_end);
// The four statistics sections and, with ambiguous trades, the warning; with any trade option on,
// the BE lines, and with sizing the money section.
std::vector<LogLine> statistics(const engine::Stats& s, const engine::TradeOptions& options = {});
// The TP hit-rate block; empty when no signal had a TP.
std::vector<LogLine> hit_rates(const engine::TpRates& rates);
// What became of the report at path.
std::vector<LogLine> saved(const report::SaveResult& result, const std::filesystem::path& path);
// What became of the period's messages: the share with a signal among those with text, the
// messages without text and the reasons why signals were not evaluable, each only when any.
std::vector<LogLine> accounted(const std::vector<engine::MessageVerdict>& messages);
// Only when signals were edited after they were posted.
std::optional<LogLine> edited(long edited_signals);
// Only when messages were longer than the parser reads.
std::optional<LogLine> read_in_part(long messages);
// Only when signals came in posts forwarded from elsewhere; left_out when they were not counted.
std::optional<LogLine> forwarded(long forwarded_signals, bool left_out);
// Only when trades were decided before their message's last edit.
std::optional<LogLine> edited_after_result(long trades);
// What the claims in replies come to on the candles; only when there is a claim.
std::optional<LogLine> claims(const engine::ClaimTally& tally);
// How many more signals extended recognition reads (of `all`), and the net points with it.
LogLine recognition_gap(long more, long all, double extended_net, double standard_net);

// The resolution text of a typical candle spacing: "1-Minute", "300s candles", ...
std::string resolution(double candle_secs);

} // namespace orvex::run::lines
