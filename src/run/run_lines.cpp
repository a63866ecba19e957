/*
 * Turns the events and figures of a run into log lines, each a text with a tag for its kind, and
 * hands them back without writing them anywhere. Dates, points and percentages take their form
 * from the report helpers, while this code settles the wording, the order and the tag. A function
 * that returns an optional gives nothing when there is nothing to tell, and one that returns a
 * vector gives its lines in the order they are to be shown. Some texts carry line breaks of their
 * own, so one log line can fill several rows.
 */
#include "run/run_lines.h"

#include "engine/backtest_signal.h"
#include "report/value_forms.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace orvex::run {

namespace {

// Cells in a full hit bar, so one cell stands for 5 percent.
constexpr int BAR_CELLS = 20;

// Built once on first use and kept until the program ends, so the returned reference stays valid.
const std::string& rule() {
    static const std::string line(60, '-');
    return line;
}

// The cast cuts the fraction off and does not round: 59.9 gives "59". The value must fit a long
// long.
std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

std::string count(long n) { return std::to_string(n); }

// "2024-05-02 14:10".
std::string minute_text(engine::Timestamp time) {
    // Sixteen characters cover the date, the space, the hour and the minute. This relies on
    // msg_time_text putting them first in that form; a change there would cut the text at another
    // place.
    return report::msg_time_text(time).substr(0, 16);
}

// "45 seconds" below two minutes, else whole minutes rounded up: "42 minutes".
std::string wait_text(std::chrono::seconds wait) {
    // 119 seconds stay "119 seconds", 120 give "2 minutes" and 121 give "3 minutes". Rounding up
    // never promises a shorter wait than was asked for, and from here on the minutes are at least
    // 2, so they need no singular.
    if (wait < std::chrono::minutes(2)) {
        return count(static_cast<long>(wait.count())) +
               (wait.count() == 1 ? " second" : " seconds");
    }
    return count(static_cast<long>(std::chrono::ceil<std::chrono::minutes>(wait).count())) +
           " minutes";
}

// The cell is a string because a block character takes several bytes in UTF-8, which the repeating
// constructor of std::string cannot do. A count of zero or less gives an empty text.
std::string repeat(const std::string& cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += cell;
    }
    return out;
}

} // namespace

// Draws a share from 0 to 1 as filled cells followed by empty ones; a missing rate draws an empty
// bar.
std::string hit_bar(std::optional<double> rate) {
    // Rounds down, so the bar is full only once the rate reaches 1: 0.47 gives 9.4 and so 9 filled
    // and 11 empty cells, 0.99 gives 19. The clamp keeps both counts between 0 and BAR_CELLS for a
    // rate outside that span, and so the bar at one width.
    const int filled =
        std::clamp(static_cast<int>(std::floor(rate.value_or(0.0) * BAR_CELLS)), 0, BAR_CELLS);
    return repeat("\u2588", filled) + repeat("\u2591", BAR_CELLS - filled);
}

} // namespace orvex::run

namespace orvex::run::lines {

LogLine loading(const std::filesystem::path& folder) {
    return {"\nLoading price data: " + folder.string(), Tag::Header};
}

// One given end is enough for the line; the open one is shown as a question mark.
std::optional<LogLine> period(Date from, Date to) {
    if (!from && !to) {
        return std::nullopt;
    }
    return LogLine{"  Period: " + report::date_or(from, "?") + " to " + report::date_or(to, "?"),
                   Tag::Dim};
}

// A hit means that the loaded candles are used again; the other line announces a read that may
// take a while, hence its dim tag and the trailing dots.
LogLine cache(bool hit) {
    return hit ? LogLine{"  \u2713 Cache hit \u2014 file unchanged, skipping reload.", Tag::Win}
               : LogLine{"  Loading from disk \u2026", Tag::Dim};
}

namespace {

// What reading the file came to, after its name; nothing for a file read whole.
std::string file_detail(const pricedata::FileReport& r) {
    // A reason for having no candles comes before the count of unreadable lines, which is then not
    // shown.
    if (!r.no_candles.empty()) {
        return ": no candles: " + r.no_candles;
    }
    if (r.unreadable == 0) {
        return {};
    }
    // Only the first unreadable line is quoted, however many there are, so a badly damaged file
    // still takes one log line.
    return ": " + report::thousands(static_cast<long>(r.candles)) + " candles, " +
           report::thousands(static_cast<long>(r.unreadable)) +
           (r.unreadable == 1 ? " line" : " lines") +
           " could not be read (first: " + r.first_unreadable + ")";
}

} // namespace

// Lists the names in the order given and looks up each one's report by name. With two reports of
// the same name, the first is used for both.
std::vector<LogLine> files(const std::vector<std::string>& names,
                           const std::vector<pricedata::FileReport>& reports) {
    std::vector<LogLine> out{{"  " + std::to_string(names.size()) + " file(s):", Tag::Dim}};
    for (const std::string& name : names) {
        const auto report = std::find_if(reports.begin(), reports.end(),
                                         [&](const auto& r) { return r.name == name; });
        // A name without a report is still listed, just with nothing said about its content.
        if (report == reports.end()) {
            out.push_back({"  - " + name, Tag::Dim});
            continue;
        }
        std::string line = "  - " + name;
        line += file_detail(*report);
        // The line stays dim only for a file read without trouble; a single unreadable line is
        // enough to make it a warning.
        out.push_back(
            {line, report->unreadable == 0 && report->no_candles.empty() ? Tag::Dim : Tag::Warn});
        // Notes follow their file's line, indented deeper, and repeat the name so that each can be
        // understood by itself.
        for (const std::string& note : report->notes) {
            std::string text = "    " + name;
            text += ": ";
            text += note;
            out.push_back({std::move(text), Tag::Info});
        }
    }
    return out;
}

// With no reports to find, each name takes the plain branch above.
std::vector<LogLine> files(const std::vector<std::string>& names) { return files(names, {}); }

// The names are taken from the reports themselves, so each lookup succeeds and the list keeps the
// reports' order.
std::vector<LogLine> files(const std::vector<pricedata::FileReport>& reports) {
    std::vector<std::string> names;
    names.reserve(reports.size());
    for (const pricedata::FileReport& r : reports) {
        names.push_back(r.name);
    }
    return files(names, reports);
}

LogLine no_candles() { return {"  " + std::string(NO_CANDLES), Tag::Loss}; }

LogLine csv_error(const std::string& text) { return {"CSV Error: " + text, Tag::Loss}; }

// Names the candle length by bands. The limits lie above the usual 60, 300 and 900 seconds, so a
// measured length that is somewhat off still gets its common name: 60 gives "1-Minute", 300
// "5-Minute", 900 "15-Minute". A length of 1200 or more is written out, such as "3600s candles".
// Each limit belongs to the next band.
std::string resolution(double candle_secs) {
    if (candle_secs < 2) {
        return "Tick/1-Second";
    }
    if (candle_secs < 90) {
        return "1-Minute";
    }
    if (candle_secs < 400) {
        return "5-Minute";
    }
    if (candle_secs < 1200) {
        return "15-Minute";
    }
    return whole(candle_secs) + "s candles";
}

LogLine loaded_range(std::size_t rows, std::chrono::year_month_day first,
                     std::chrono::year_month_day last, double candle_secs, bool from_ticks) {
    // The tilde marks the resolution as approximate, since resolution() sorts the length into
    // bands.
    return {"  " + report::thousands(static_cast<long>(rows)) +
                " rows  |  Loaded range: " + report::date_or(first, "?") + " to " +
                report::date_or(last, "?") + "  |  Resolution: ~" + resolution(candle_secs) +
                (from_ticks ? ", built from ticks" : ""),
            Tag::Info};
}

// Compares with the engine's own constant, so that no second threshold has to be kept in step
// here. The length is cut to whole seconds in the text, which keeps the "at least" true.
LogLine ambiguity(double candle_secs) {
    if (candle_secs >= engine::AMBIGUITY_MIN_CANDLE_SECS) {
        return {"  \u26a0  Candles \u2265 " + whole(candle_secs) +
                    "s \u2014 Same-candle ambiguity possible. [AMBI] trades will be marked.",
                Tag::Warn};
    }
    return {"  \u2713  High-resolution data \u2014 ambiguity negligible.", Tag::Info};
}

// Only zero and positive offsets need a sign added, since a negative number brings its own minus:
// 2 gives "UTC+2", 0 gives "UTC+0", -5 gives "UTC-5".
LogLine timezone(double tz_offset) {
    return {"  \u2713  Timezone: UTC" + std::string(tz_offset >= 0 ? "+" : "") +
                whole(std::trunc(tz_offset)),
            Tag::Win};
}

// A zone without a name is a plain offset and takes its text from the overload for hours; a named
// one shows its identifier, as its offset can change within the period.
LogLine timezone(const base::TimeZone& zone) {
    if (!zone.is_named()) {
        return timezone(zone.hours());
    }
    return {"  \u2713  Timezone: " + zone.id(), Tag::Win};
}

LogLine strategy(int tp_target) {
    return {"  Strategy: Close at TP" + std::to_string(tp_target), Tag::Info};
}

// Without an option in force there is no line at all, so a run on default settings does not
// mention trade management.
std::optional<LogLine> trade_options(const engine::TradeOptions& options) {
    if (!options.any()) {
        return std::nullopt;
    }
    std::string text = "  Trade management: ";
    const std::vector<std::string> parts = report::trade_option_texts(options);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes in front of each part but the first, so none is left hanging at the
        // end.
        text += report::join({i > 0 ? "  |  " : "", parts[i]});
    }
    return LogLine{text, Tag::Info};
}

LogLine follow_ups_followed() {
    return {"  Follow-ups: the instructions in replies to the signals are followed.", Tag::Info};
}

LogLine batch_size(std::size_t batch_size, int workers) {
    return {"  Batch size: " + std::to_string(batch_size) +
                " msgs  |  Workers: " + std::to_string(workers),
            Tag::Dim};
}

LogLine connecting() { return {"\nConnecting to Telegram \u2026", Tag::Header}; }

LogLine reading_export(const std::string& file_name, const std::string& chat,
                       std::size_t messages) {
    return {"\nReading chat export: " + file_name + " \u2014 " + chat + ", " +
                std::to_string(messages) + (messages == 1 ? " message" : " messages"),
            Tag::Header};
}

// Gives a line only when the client settings record an earlier session place; it names both paths,
// so the user can see which session is in use.
std::optional<LogLine> session_moved(const ClientSettings& client) {
    if (!client.session_moved_from) {
        return std::nullopt;
    }
    return LogLine{"  The ORVEX folder has moved: using the session in " +
                       client.session_path.string() + " (the settings name " +
                       client.session_moved_from->string() + ", which is gone).",
                   Tag::Info};
}

LogLine connected() { return {"Connected.", Tag::Win}; }

LogLine group(const std::string& group_name) { return {"  Group: " + group_name, Tag::Info}; }

LogLine finding_first_message() {
    return {"  No start date set \u2014 finding first message in group \u2026", Tag::Dim};
}

LogLine first_message(std::chrono::year_month_day date) {
    return {"  First message found: " + report::date_or(date, "?"), Tag::Dim};
}

LogLine reading_messages() { return {"  Reading messages \u2026", Tag::Dim}; }

LogLine progress(long messages, std::size_t trades) {
    return {"  \u2026 " + std::to_string(messages) + " messages, " + std::to_string(trades) +
                " trades so far",
            Tag::Dim};
}

LogLine download_progress(std::size_t chunks_done, std::size_t chunks, std::size_t candles) {
    return {"  Downloading candles: " + std::to_string(chunks_done) + " of " +
                std::to_string(chunks) + " chunks, " + std::to_string(candles) +
                " candles received",
            Tag::Dim};
}

// Keeps the progress text and appends the retry to it, so the counts stay visible while the
// download waits; the warning tag sets it apart from ordinary progress.
LogLine download_retry(std::size_t chunks_done, std::size_t chunks, std::size_t candles,
                       const std::string& retry) {
    return {download_progress(chunks_done, chunks, candles).text + "  |  " + retry, Tag::Warn};
}

// The date reached shows how far into the period the reading has come, which a bare message count
// cannot tell.
LogLine reading_progress(long messages, std::chrono::year_month_day reached) {
    return {"  Reading messages: " + count(messages) + " read, up to " +
                report::date_or(reached, "?"),
            Tag::Dim};
}

LogLine skip_no_data(engine::Timestamp msg_time, signal::Direction direction,
                     std::chrono::year_month_day data_end) {
    return {"  [SKIP-NODATA]  " + report::msg_time_text(msg_time) + "  " +
                std::string(signal::to_text(direction)) + "  \u2013 no price data after " +
                report::date_or(data_end, "?"),
            Tag::Warn};
}

// Builds one line per trade from shared pieces: a bracketed outcome, the head with time, direction
// and prices, then the points and the target. The outcome marks are padded to the same width, as
// in "[BE  ]" and "[WIN ]", so the columns line up.
LogLine trade(const engine::TradeResult& r) {
    // A missing ratio and a ratio of zero both print as dashes; the check for a value has to come
    // first, as the next one reads it.
    const std::string rr = r.rr && *r.rr != 0.0 ? "RR=" + report::fixed(*r.rr) : "RR=--";
    // Marks a trade that was measured against a substitute target, so that its TP number is not
    // taken for the chosen one.
    const std::string tp_label = r.used_fallback ? "[FALLBACK TP" + std::to_string(r.tp_num) + "]"
                                                 : "TP" + std::to_string(r.tp_num);
    const std::string tp_part = "\u2192 " + tp_label + " @ " + report::fixed(r.tp_used);
    const std::string head = "  " + report::msg_time_text(r.msg_time) + "  " +
                             std::string(signal::to_text(r.direction)) +
                             "  E=" + report::fixed(r.entry) + "  SL=" + report::fixed(r.sl) +
                             "  " + rr;
    // An ambiguous trade has no single result, so it returns early with the points of both
    // possible endings in place of one PnL.
    if (r.result == engine::Outcome::Ambiguous) {
        return {"  [AMBI]" + head + "  Win:" + report::signed_fixed(r.pnl_win_pts) +
                    " / Loss:" + report::signed_fixed(r.pnl_loss_pts) + "pts  |  " + tp_part,
                Tag::Ambi};
    }
    const std::string pnl = "  PnL=" + report::signed_fixed(r.pnl_pts) + "pts  |  " + tp_part;
    if (r.result == engine::Outcome::BreakEven) {
        return {"  [BE  ]" + head + pnl, Tag::Be};
    }
    const bool win = r.result == engine::Outcome::Win;
    // Whatever is not a win prints as a loss from here on, so a further outcome would need its own
    // branch above.
    return {std::string(win ? "  [WIN ]" : "  [LOSS]") + head + pnl, win ? Tag::Win : Tag::Loss};
}

LogLine changed_by_follow_ups(long changed) {
    return {"  Instructions in replies changed " + count(changed) + " signal(s); as followed:",
            Tag::Info};
}

LogLine cancelled(engine::Timestamp msg_time, signal::Direction direction) {
    return {"  [CANC]  " + report::msg_time_text(msg_time) + "  " +
                std::string(signal::to_text(direction)) + "  \u2013 cancelled in a reply",
            Tag::Dim};
}

LogLine disconnected() { return {"  Telegram disconnected.", Tag::Dim}; }

LogLine aborted() { return {"\n[!] BACKTEST ABORTED. No results saved.", Tag::Loss}; }

LogLine listing_cancelled() { return {"  Group listing cancelled.", Tag::Warn}; }

LogLine error(const std::string& text) { return {"Error: " + text, Tag::Loss}; }

// Tells how far the results reach when a long wait ended the reading early. With no message read
// there is no time to name, so the sentence changes instead of showing a blank.
LogLine cut_short(std::chrono::seconds wait, std::optional<engine::Timestamp> last_read) {
    const std::string head = "  \u26a0  Telegram asked to wait " + wait_text(wait);
    if (!last_read) {
        return {head + "; no message of the period could be read.", Tag::Warn};
    }
    return {head + "; the results cover messages up to " + minute_text(*last_read) + " only.",
            Tag::Warn};
}

// Collects up to three notes on the completeness of the history. They are independent of each
// other, and an empty result means there is nothing to add.
std::vector<LogLine> history_notes(const HistoryOutcome& history,
                                   std::optional<engine::Timestamp> last_read,
                                   engine::Timestamp period_end) {
    std::vector<LogLine> out;
    if (history.basic_group_messages > 0) {
        out.push_back({"  Includes the history of the group before it became a supergroup (" +
                           count(history.basic_group_messages) + " messages).",
                       Tag::Info});
    }
    if (history.visible_from) {
        // The time is cut down to its UTC day, since the line shows only a date.
        out.push_back(
            {"  \u26a0  Telegram shows this group's history to you only from " +
                 report::date_or(std::chrono::year_month_day(
                                     std::chrono::floor<std::chrono::days>(*history.visible_from)),
                                 "") +
                 ", when you joined it; earlier messages of the period are not "
                 "included.",
             Tag::Warn});
    }
    // The doubt matters only while part of the period is still open. With a period end of 10 May
    // and the last message read on 8 May the note appears; a last message at or after the end
    // means that nothing newer belongs to the period. Having read no message counts as open.
    if (history.may_lack_newest && (!last_read || *last_read < period_end)) {
        const std::string after =
            last_read ? "messages after " + minute_text(*last_read) : "messages of the period";
        out.push_back({"  \u26a0  Telegram did not confirm that it had brought the group up to "
                       "date: " +
                           after + " may be missing. Run again in a few minutes.",
                       Tag::Warn});
    }
    return out;
}

// The counts run from messages read down to trades evaluated, so a reader can follow where signals
// dropped out.
std::vector<LogLine> summary_counts(const report::ReportRequest& in, long raw_signals,
                                    long skipped_no_data, long skipped) {
    std::vector<LogLine> out;
    out.push_back({"\n" + rule(), Tag::Dim});
    out.push_back({"BACKTEST RESULTS", Tag::Header});
    out.push_back({rule(), Tag::Dim});
    out.push_back({"  Messages read     : " + count(in.total_fetched), Tag::None});
    // An unknown number of deleted messages is shown as "n/a", because a zero would claim that
    // none were deleted.
    if (in.deleted_known) {
        char pct[32];
        // The value is already a percentage and is printed without scaling: 12.34 gives "12.3".
        // The size argument keeps the text within the buffer.
        std::snprintf(pct, sizeof pct, "%.1f", in.deleted_pct);
        out.push_back({"  Deleted messages  : " + count(in.deleted_count) + " (" + pct + "%)",
                       in.deleted_count > 0 ? Tag::Warn : Tag::Dim});
    } else {
        out.push_back({"  Deleted messages  : n/a", Tag::Dim});
    }
    out.push_back({"  Signals found     : " + count(raw_signals), Tag::None});
    out.push_back({"  No price data     : " + count(skipped_no_data), Tag::Warn});
    out.push_back({"  Not evaluable     : " + count(skipped), Tag::None});
    out.push_back(
        {"  Evaluated         : " + count(static_cast<long>(in.results.size())), Tag::None});
    return out;
}

// Writes the statistics section by section. Lines about break-even depend on the trade options,
// the money section on the figures being there, and the ambiguity lines on their count, so a plain
// run gets the short form.
std::vector<LogLine> statistics(const engine::Stats& s, const engine::TradeOptions& options) {
    std::vector<LogLine> out;
    const std::string ambiguity_note =
        s.ambiguous > 0
            ? "  (" + std::to_string(s.ambiguous) + " ambiguous \u2014 TP & SL in same candle)"
            : "";
    const std::string fallback_note =
        s.fallbacks > 0 ? "  (" + std::to_string(s.fallbacks) + " signals used fallback TP)" : "";
    // Captures the output by reference, so a heading lands right where it is called; it has to
    // precede its section's lines.
    const auto heading = [&](const char* name) {
        out.push_back({std::string("\n  -- ") + name + " --", Tag::Header});
    };

    heading("TRADE OVERVIEW");
    out.push_back({"  Decisive trades   : " + std::to_string(s.total) + fallback_note, Tag::Info});
    out.push_back({"  Wins              : " + std::to_string(s.wins), Tag::Win});
    out.push_back({"  Losses            : " + std::to_string(s.losses), Tag::Loss});
    // Tests the options and not the count, so a run with trade management shows its break-even
    // line even when the number is 0.
    if (options.any()) {
        out.push_back({"  Break-even [BE]   : " + std::to_string(s.breakevens) + "  (net " +
                           report::signed_fixed(s.be_pts) + " pts)",
                       Tag::Be});
    }
    if (s.ambiguous > 0) {
        out.push_back(
            {"  Ambiguous [AMBI]  : " + std::to_string(s.ambiguous) + ambiguity_note, Tag::Ambi});
    }

    heading("PERFORMANCE");
    out.push_back({"  Win Rate          : " + report::percent(s.winrate), Tag::Info});
    if (options.any()) {
        out.push_back({"  Win Rate incl. BE : " + report::percent(s.winrate_with_be), Tag::Info});
    }
    // Uses the same dashes as a single trade's line for an average that is missing or zero.
    out.push_back(
        {"  Avg Risk/Reward   : " +
             (s.avg_rr && *s.avg_rr != 0.0 ? report::fixed(*s.avg_rr) : std::string("--")),
         Tag::Info});
    // An infinite factor is spelled out here and never reaches the number formatting.
    out.push_back(
        {"  Profit Factor     : " +
             (std::isinf(s.profit_factor) ? std::string("inf") : report::fixed(s.profit_factor)),
         Tag::Info});
    // An expectancy of exactly zero takes the winning tag, as does a net total of zero further
    // down.
    out.push_back({"  Expectancy        : " + report::signed_fixed(s.expectancy_pts) + " pts/trade",
                   s.expectancy_pts >= 0 ? Tag::Win : Tag::Loss});

    heading("POINTS (XAUUSD)");
    out.push_back(
        {"  Avg win/trade     : " + report::signed_fixed(s.avg_win_pts) + " pts", Tag::Win});
    out.push_back(
        {"  Avg loss/trade    : " + report::signed_fixed(s.avg_loss_pts) + " pts", Tag::Loss});
    out.push_back(
        {"  Total gains       : " + report::signed_fixed(s.sum_pos_pts) + " pts", Tag::Win});
    out.push_back({"  Total losses      : " + report::fixed(s.sum_neg_pts) + " pts", Tag::Loss});
    out.push_back({"  Net total         : " + report::signed_fixed(s.total_pts) + " pts",
                   s.total_pts >= 0 ? Tag::Win : Tag::Loss});
    out.push_back(
        {"  Max Drawdown      : " + report::fixed(s.max_drawdown_pts) + " pts", Tag::Loss});

    // The money figures are optional, and without them the whole section is left out, its heading
    // included.
    if (s.money) {
        heading("MONEY");
        // The sign of the net result sets the tag for both the net and the return line, so the two
        // cannot disagree in colour.
        const Tag tag = s.money->net >= 0 ? Tag::Win : Tag::Loss;
        out.push_back({"  Net result        : " + report::signed_fixed(s.money->net), tag});
        out.push_back(
            {"  Return on balance : " + report::percent(s.money->return_on_balance), tag});
        out.push_back(
            {"  Account drawdown  : " + report::fixed(s.money->account_drawdown), Tag::Loss});
    }

    heading("STREAKS");
    out.push_back({"  Longest win streak  : " + std::to_string(s.streak_wins) + "x", Tag::Win});
    out.push_back({"  Longest loss streak : " + std::to_string(s.streak_losses) + "x", Tag::Loss});

    // Repeats the ambiguous count at the very end together with the advice on finer data. This is
    // one log line that spans two rows.
    if (s.ambiguous > 0) {
        out.push_back(
            {"\n  \u26a0  " + std::to_string(s.ambiguous) +
                 " trade(s) could not be resolved ([AMBI]).\n     Use tick or 1-second data.",
             Tag::Ambi});
    }
    return out;
}

// Draws one bar per target level and a closing one for each signal's highest target. The rates are
// shares from 0 to 1, and 0.5 is where the tag turns from loss to win.
std::vector<LogLine> hit_rates(const engine::TpRates& rates) {
    std::vector<LogLine> out;
    // Without any target seen the result is empty, so no heading stands above a missing table.
    if (rates.max_tp_seen <= 0) {
        return out;
    }
    out.push_back({"\n  -- TP HIT RATES --", Tag::Header});
    out.push_back({"  How often each TP level was reached before SL.", Tag::Dim});
    for (std::size_t i = 0; i < rates.per_tp.size(); ++i) {
        const engine::TpRate& level = rates.per_tp[i];
        // A level that no signal carries is passed over; a line of 0/0 would look like a target
        // that was always missed.
        if (level.total_with == 0) {
            continue;
        }
        // The index starts at 0 and the levels at TP1, hence the added one.
        std::string label = std::to_string(i + 1);
        // Pads a one-digit number to two characters, "1 " beside "10", so that the bars start in
        // the same column. Taking the larger size keeps the resize from cutting a longer number.
        label.resize(std::max<std::size_t>(label.size(), 2), ' ');
        // A missing rate counts as 0 for the percentage and the tag, matching the empty bar that
        // hit_bar draws for it.
        const double rate = level.pct.value_or(0.0);
        out.push_back({"  TP" + label + "  " + hit_bar(level.pct) + "  " + report::percent(rate) +
                           "  (" + std::to_string(level.hits) + "/" +
                           std::to_string(level.total_with) + " signals)",
                       rate >= 0.5 ? Tag::Win : Tag::Loss});
        // An empty line sets each level apart from the next.
        out.push_back({"", Tag::Dim});
    }
    out.push_back({"  " + repeat("\u2500", 46), Tag::Dim});
    // The closing figures count over signals and not over levels, so they cannot be worked out
    // from the bars above.
    const double last = rates.last_tp_pct.value_or(0.0);
    out.push_back({"  Last TP  " + hit_bar(rates.last_tp_pct) + "  " + report::percent(last) +
                       "  (" + std::to_string(rates.last_tp_hits) + "/" +
                       std::to_string(rates.last_tp_total) + " signals)",
                   last >= 0.5 ? Tag::Win : Tag::Loss});
    out.push_back({"  (Last TP = highest TP of the signal)", Tag::Dim});
    return out;
}

// The general tip always comes; the one about newer data is added only when signals were in fact
// skipped for lack of prices, since otherwise it would send the user after the wrong cause.
std::vector<LogLine> no_results(long skipped_no_data, std::chrono::year_month_day data_end) {
    std::vector<LogLine> out{{"  No evaluable results.", Tag::Warn},
                             {"  Tip: Check your date range.", Tag::Warn}};
    if (skipped_no_data > 0) {
        out.push_back({"  \u2192 Price data ends on " + report::date_or(data_end, "?") +
                           ". Download newer data.",
                       Tag::Warn});
    }
    return out;
}

// A success names the path in the result, which is where the file really is; a failure names the
// path that was asked for.
std::vector<LogLine> saved(const report::SaveResult& result, const std::filesystem::path& path) {
    switch (result.status) {
    case report::SaveStatus::Saved:
        return {{"\n  Saved: " + result.path.string(), Tag::Win}};
    case report::SaveStatus::Locked:
        return {{"\n  [ERROR] File is still open \u2014 close Excel and try again:", Tag::Loss},
                {"  " + path.string(), Tag::Loss}};
    case report::SaveStatus::SavedAsCsv:
    case report::SaveStatus::Failed:
        break;
    }
    return {{"\n  [ERROR] Could not save: " + path.string(), Tag::Loss}};
}

// Tallies the verdicts and shows what became of the messages. For 10 messages with 2 lacking text,
// 4 without a signal and 1 forwarded, 8 have text and 8 - 4 - 1 = 3 hold signals, so the line
// reads "3 of 8 messages (37.5 %)".
std::vector<LogLine> accounted(const std::vector<engine::MessageVerdict>& messages) {
    // The braces set each counter to zero. The enum values serve as indexes, so they must run from
    // 0 to below the engine's counts; a new value needs its count raised along with it.
    std::array<long, engine::VERDICT_COUNT> verdicts{};
    std::array<long, engine::NOT_EVALUABLE_COUNT> reasons{};
    for (const engine::MessageVerdict& m : messages) {
        ++verdicts[static_cast<std::size_t>(m.verdict)];
        // Only some messages carry a reason, so the reasons need not add up to the number of
        // messages.
        if (m.reason) {
            ++reasons[static_cast<std::size_t>(*m.reason)];
        }
    }
    const auto of = [&](engine::Verdict v) { return verdicts[static_cast<std::size_t>(v)]; };
    const long with_text = static_cast<long>(messages.size()) - of(engine::Verdict::NoText);
    // Forwarded messages have a verdict of their own and are taken off here, so they do not count
    // as signals found.
    const long signals = with_text - of(engine::Verdict::NoSignal) - of(engine::Verdict::Forwarded);
    char pct[32];
    // With no text messages at all the share is set to 0.0, which avoids a division by zero.
    std::snprintf(pct, sizeof pct, "%.1f",
                  with_text > 0 ? static_cast<double>(signals) / with_text * 100.0 : 0.0);
    std::vector<LogLine> out{{"  Signals found in " + count(signals) + " of " + count(with_text) +
                                  " messages (" + pct + " %)",
                              Tag::Info}};
    if (of(engine::Verdict::NoText) > 0) {
        out.push_back({"  Messages without text: " + count(of(engine::Verdict::NoText)), Tag::Dim});
    }
    std::string why;
    // Goes through the reasons in enum order, so the list reads the same from run to run whatever
    // the order of the messages.
    for (int r = 0; r < engine::NOT_EVALUABLE_COUNT; ++r) {
        if (reasons[static_cast<std::size_t>(r)] > 0) {
            // The comma depends on whether anything has been written yet and not on the index,
            // because reasons with a count of zero are skipped.
            why +=
                report::join({why.empty() ? "" : ", ", count(reasons[static_cast<std::size_t>(r)]),
                              " ", engine::to_text(static_cast<engine::NotEvaluable>(r))});
        }
    }
    if (!why.empty()) {
        out.push_back({"  Not evaluable: " + why, Tag::Warn});
    }
    return out;
}

// Sets the net of both ways of reading side by side, so the user can judge whether the extra
// signals would have helped before switching.
LogLine recognition_gap(long more, long all, double extended_net, double standard_net) {
    // A true minus sign, as the sentence reads.
    const auto points = [](double value) {
        std::string text = report::signed_fixed(value);
        // Only a leading hyphen is exchanged; a positive number keeps its text. The replacement is
        // several bytes long in UTF-8, so it goes in as a string and not as one character.
        if (text.starts_with('-')) {
            text.replace(0, 1, "\u2212");
        }
        return text + " pts";
    };
    return {"  Extended recognition reads " + count(more) + " more signals here (" + count(all) +
                " in all); with it the net is " + points(extended_net) + " instead of " +
                points(standard_net) + ". Strategy tab, or --recognition extended.",
            Tag::Info};
}

// Zero edited signals give no line, so the log mentions edits only when there were some.
std::optional<LogLine> edited(long edited_signals) {
    if (edited_signals <= 0) {
        return std::nullopt;
    }
    return LogLine{"  Edited after posting: " + std::to_string(edited_signals) +
                       " signal(s); their latest text was used.",
                   Tag::Dim};
}

// Narrower than the line above: it concerns edits made once the outcome was settled, when the text
// could have been changed to suit it, and so it is a warning.
std::optional<LogLine> edited_after_result(long trades) {
    if (trades <= 0) {
        return std::nullopt;
    }
    return LogLine{"  Edited after the trade was decided: " + count(trades) +
                       " signals \u2014 the text used may not be what was first posted.",
                   Tag::Warn};
}

// Sets what replies claimed against what the candles show. Without any claim the line is left out,
// as a row of zeros would say nothing.
std::optional<LogLine> claims(const engine::ClaimTally& tally) {
    if (tally.claims == 0) {
        return std::nullopt;
    }
    return LogLine{"  Claims in replies: " + count(tally.tp_claimed) + " TP hits claimed, " +
                       count(tally.tp_confirmed) + " confirmed by the candles, " +
                       count(tally.tp_contradicted) + " contradicted; " +
                       count(tally.stops_claimed) + " stops claimed; " +
                       count(tally.wins_that_lost) +
                       " signals claimed as wins are losses on the candles.",
                   Tag::Info};
}

// Tells the user that a signal beyond the part that was read would have been missed in these
// messages.
std::optional<LogLine> read_in_part(long messages) {
    if (messages <= 0) {
        return std::nullopt;
    }
    return LogLine{"  Read in part: " + std::to_string(messages) +
                       " message(s) longer than 64 KiB, far beyond Telegram's limit of 4,096 "
                       "characters; only their first 64 KiB were read for a signal.",
                   Tag::Warn};
}

// The count is given in either case; left_out only decides the ending, which tells whether these
// signals are part of the results.
std::optional<LogLine> forwarded(long forwarded_signals, bool left_out) {
    if (forwarded_signals <= 0) {
        return std::nullopt;
    }
    return LogLine{"  Forwarded from elsewhere: " + count(forwarded_signals) + " signal(s); " +
                       (left_out ? "left out of the results." : "counted as the chat's own calls."),
                   Tag::Dim};
}

} // namespace orvex::run::lines
