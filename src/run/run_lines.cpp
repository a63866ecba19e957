/*
 * Turns the values of a backtest run into tagged terminal lines; nothing here prints or keeps
 * state. Single events give one LogLine, while larger blocks are vectors built from top to bottom
 * in the order they are to be shown. A few functions return nullopt or an empty vector when there
 * is nothing to tell, so the caller can skip the output. Leading newlines and indents are part of
 * the text itself.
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

// The parentheses matter: with braces, std::string would take 60 and '-' as a list of two
// characters instead of making 60 dashes.
const std::string RULE(60, '-');
constexpr int BAR_CELLS = 20;

// The cast cuts the fraction toward zero, so 59.9 gives "59". The value must be finite and fit a
// long long, since the conversion is undefined otherwise.
std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

std::string count(long n) { return std::to_string(n); }

// The cell is a string because the block characters take several bytes in UTF-8, which the
// count-and-char constructor of std::string cannot repeat. An n of zero or less gives an empty
// text.
std::string repeat(const std::string& cell, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) {
        out += cell;
    }
    return out;
}

} // namespace

std::string hit_bar(std::optional<double> rate) {
    // A rate of 0.73 gives 14.6, cut to 14 full and 6 light cells. The clamp keeps the bar at its
    // width for rates outside 0 to 1: without it, 1.2 would draw 24 full cells.
    const int filled =
        std::clamp(static_cast<int>(std::floor(rate.value_or(0.0) * BAR_CELLS)), 0, BAR_CELLS);
    return repeat("\u2588", filled) + repeat("\u2591", BAR_CELLS - filled);
}

} // namespace orvex::run

namespace orvex::run::lines {

LogLine loading(const std::filesystem::path& folder) {
    return {"\nLoading price data: " + folder.string(), "header"};
}

std::optional<LogLine> period(Date from, Date to) {
    if (!from && !to) {
        return std::nullopt;
    }
    // With just one of the dates set, the open side shows as "?".
    return LogLine{"  Period: " + report::date_or(from, "?") + " to " + report::date_or(to, "?"),
                   "dim"};
}

LogLine cache(bool hit) {
    return hit ? LogLine{"  \u2713 Cache hit \u2014 file unchanged, skipping reload.", "win"}
               : LogLine{"  Loading from disk \u2026", "dim"};
}

// The count line is there even for an empty list, which gives just "0 file(s):".
std::vector<LogLine> files(const std::vector<std::string>& names) {
    std::vector<LogLine> out{{"  " + std::to_string(names.size()) + " file(s):", "dim"}};
    for (const std::string& name : names) {
        out.push_back({"  - " + name, "dim"});
    }
    return out;
}

LogLine no_candles() { return {"  No candles found in the selected period.", "loss"}; }

LogLine csv_error(const std::string& text) { return {"CSV Error: " + text, "loss"}; }

// The limits lie between the usual spacings and the first one above the value decides: 60 gives
// "1-Minute", 300 "5-Minute" and 900 "15-Minute", while 3600 passes them all and becomes "3600s
// candles". A value on a limit belongs to the next step, so exactly 90 reads "5-Minute".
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
                     std::chrono::year_month_day last, double candle_secs) {
    // The tilde is there because resolution() names the bracket that a short spacing falls into,
    // not the measured spacing itself.
    return {"  " + report::thousands(static_cast<long>(rows)) +
                " rows  |  Loaded range: " + report::date_or(first, "?") + " to " +
                report::date_or(last, "?") + "  |  Resolution: ~" + resolution(candle_secs),
            "info"};
}

LogLine ambiguity(double candle_secs) {
    // A spacing exactly on the limit already warns. The number in the text is the spacing of the
    // data, not the limit.
    if (candle_secs >= engine::AMBIGUITY_MIN_CANDLE_SECS) {
        return {"  \u26a0  Candles \u2265 " + whole(candle_secs) +
                    "s \u2014 Same-candle ambiguity possible. [AMBI] trades will be marked.",
                "warn"};
    }
    return {"  \u2713  High-resolution data \u2014 ambiguity negligible.", "info"};
}

LogLine timezone(double tz_offset) {
    // std::to_string writes a minus but no plus, so the plus is added here for zero and above: 2
    // gives "UTC+2" and -5 gives "UTC-5".
    return {"  \u2713  Timezone: UTC" + std::string(tz_offset >= 0 ? "+" : "") +
                whole(std::trunc(tz_offset)),
            "win"};
}

LogLine strategy(int tp_target) {
    return {"  Strategy: Close at TP" + std::to_string(tp_target), "info"};
}

std::optional<LogLine> trade_options(const engine::TradeOptions& options) {
    // Returning early keeps the label from being printed when there is no option to list after it.
    if (!options.any()) {
        return std::nullopt;
    }
    std::string text = "  Trade management: ";
    const std::vector<std::string> parts = report::trade_option_texts(options);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes in front of each part but the first, so the line neither starts nor
        // ends with a bar.
        text += report::join({i > 0 ? "  |  " : "", parts[i]});
    }
    return LogLine{text, "info"};
}

LogLine batch_size(std::size_t batch_size, int workers) {
    return {"  Batch size: " + std::to_string(batch_size) +
                " msgs  |  Workers: " + std::to_string(workers),
            "dim"};
}

LogLine connecting() { return {"\nConnecting to Telegram \u2026", "header"}; }

LogLine connected() { return {"Connected.", "win"}; }

LogLine group(const std::string& group_name) { return {"  Group: " + group_name, "info"}; }

LogLine finding_first_message() {
    return {"  No start date set \u2014 finding first message in group \u2026", "dim"};
}

LogLine first_message(std::chrono::year_month_day date) {
    return {"  First message found: " + report::date_or(date, "?"), "dim"};
}

LogLine reading_messages() { return {"  Reading messages \u2026", "dim"}; }

LogLine progress(long messages, std::size_t trades) {
    return {"  \u2026 " + std::to_string(messages) + " messages, " + std::to_string(trades) +
                " trades so far",
            "dim"};
}

LogLine download_progress(std::size_t chunks_done, std::size_t chunks, std::size_t candles) {
    return {"  Downloading candles: " + std::to_string(chunks_done) + " of " +
                std::to_string(chunks) + " chunks, " + std::to_string(candles) +
                " candles received",
            "dim"};
}

LogLine reading_progress(long messages, std::chrono::year_month_day reached) {
    return {"  Reading messages: " + count(messages) + " read, up to " +
                report::date_or(reached, "?"),
            "dim"};
}

LogLine skip_no_data(engine::Timestamp msg_time, signal::Direction direction,
                     std::chrono::year_month_day data_end) {
    return {"  [SKIP-NODATA]  " + report::msg_time_text(msg_time) + "  " +
                std::string(signal::to_text(direction)) + "  \u2013 no price data after " +
                report::date_or(data_end, "?"),
            "warn"};
}

LogLine trade(const engine::TradeResult& r) {
    // A ratio of exactly 0 is shown like a missing one, as "RR=--". The optional is tested before
    // it is read, because reading an empty one is undefined.
    const std::string rr = r.rr && *r.rr != 0.0 ? "RR=" + report::fixed(*r.rr) : "RR=--";
    // used_fallback alone picks the label; the number is the trade's own tp_num in both forms, and
    // the run's target is not known here.
    const std::string tp_label = r.used_fallback ? "[FALLBACK TP" + std::to_string(r.tp_num) + "]"
                                                 : "TP" + std::to_string(r.tp_num);
    const std::string tp_part = "\u2192 " + tp_label + " @ " + report::fixed(r.tp_used);
    // Built before the outcome is looked at, since the lines of all outcomes share it; a change
    // here shifts the columns of each of them.
    const std::string head = "  " + report::msg_time_text(r.msg_time) + "  " +
                             std::string(signal::to_text(r.direction)) +
                             "  E=" + report::fixed(r.entry) + "  SL=" + report::fixed(r.sl) +
                             "  " + rr;
    // An ambiguous trade has no single PnL to show, so its line gives the points for both ways it
    // could have ended. It has to be caught before the win test below, which would otherwise tag
    // it as a loss.
    if (r.result == engine::Outcome::Ambiguous) {
        return {"  [AMBI]" + head + "  Win:" + report::signed_fixed(r.pnl_win_pts) +
                    " / Loss:" + report::signed_fixed(r.pnl_loss_pts) + "pts  |  " + tp_part,
                "ambi"};
    }
    const std::string pnl = "  PnL=" + report::signed_fixed(r.pnl_pts) + "pts  |  " + tp_part;
    if (r.result == engine::Outcome::BreakEven) {
        // The blanks inside the brackets make this mark as wide as "[AMBI]", so the columns after
        // it line up; the same goes for "[WIN ]".
        return {"  [BE  ]" + head + pnl, "be"};
    }
    // Whatever is not Ambiguous, BreakEven or Win is written as a loss, so a new Outcome value
    // needs its own branch above this line.
    const bool win = r.result == engine::Outcome::Win;
    return {std::string(win ? "  [WIN ]" : "  [LOSS]") + head + pnl, win ? "win" : "loss"};
}

LogLine disconnected() { return {"  Telegram disconnected.", "dim"}; }

LogLine aborted() { return {"\n[!] BACKTEST ABORTED. No results saved.", "loss"}; }

LogLine listing_cancelled() { return {"  Group listing cancelled.", "warn"}; }

LogLine error(const std::string& text) { return {"Error: " + text, "loss"}; }

std::vector<LogLine> summary_counts(const report::ReportRequest& in, long raw_signals,
                                    long skipped_no_data, long skipped) {
    std::vector<LogLine> out;
    out.push_back({"\n" + RULE, "dim"});
    out.push_back({"BACKTEST RESULTS", "header"});
    out.push_back({RULE, "dim"});
    out.push_back({"  Messages read     : " + count(in.total_fetched), ""});
    char pct[32];
    // The value is printed as it stands in front of a percent sign, so it must already be on a
    // scale of 0 to 100: 2.5 shows as "2.5%". The rates given to report::percent() in the other
    // blocks are fractions instead.
    std::snprintf(pct, sizeof pct, "%.1f", in.deleted_pct);
    out.push_back({"  Deleted messages  : " + count(in.deleted_count) + " (" + pct + "%)",
                   in.deleted_count > 0 ? "warn" : "dim"});
    out.push_back({"  Signals found     : " + count(raw_signals), ""});
    out.push_back({"  No price data     : " + count(skipped_no_data), "warn"});
    out.push_back({"  Not evaluable     : " + count(skipped), ""});
    out.push_back({"  Evaluated         : " + count(static_cast<long>(in.results.size())), ""});
    return out;
}

// The figures come from s alone; options just decides whether the break-even lines appear. Both
// should therefore belong together, as in write_run_summary(), which computes the statistics with
// the same options.
std::vector<LogLine> statistics(const engine::Stats& s, const engine::TradeOptions& options) {
    std::vector<LogLine> out;
    const std::string ambiguity_note =
        s.ambiguous > 0
            ? "  (" + std::to_string(s.ambiguous) + " ambiguous \u2014 TP & SL in same candle)"
            : "";
    const std::string fallback_note =
        s.fallbacks > 0 ? "  (" + std::to_string(s.fallbacks) + " signals used fallback TP)" : "";
    // Appends to out through the captured reference, so it has to be called right before the lines
    // of its section.
    const auto heading = [&](const char* name) {
        out.push_back({std::string("\n  -- ") + name + " --", "header"});
    };

    heading("TRADE OVERVIEW");
    out.push_back({"  Decisive trades   : " + std::to_string(s.total) + fallback_note, "info"});
    out.push_back({"  Wins              : " + std::to_string(s.wins), "win"});
    out.push_back({"  Losses            : " + std::to_string(s.losses), "loss"});
    // This depends on the options and not on the count, so with an option on the line is shown
    // even when no trade broke even.
    if (options.any()) {
        out.push_back({"  Break-even [BE]   : " + std::to_string(s.breakevens) + "  (net " +
                           report::signed_fixed(s.be_pts) + " pts)",
                       "be"});
    }
    if (s.ambiguous > 0) {
        out.push_back(
            {"  Ambiguous [AMBI]  : " + std::to_string(s.ambiguous) + ambiguity_note, "ambi"});
    }

    heading("PERFORMANCE");
    out.push_back({"  Win Rate          : " + report::percent(s.winrate), "info"});
    if (options.any()) {
        out.push_back({"  Win Rate incl. BE : " + report::percent(s.winrate_with_be), "info"});
    }
    // A missing average and one of exactly 0 both show as "--", in line with the ratio in trade().
    out.push_back(
        {"  Avg Risk/Reward   : " +
             (s.avg_rr && *s.avg_rr != 0.0 ? report::fixed(*s.avg_rr) : std::string("--")),
         "info"});
    // An infinite factor is written as a word here, because it has no digits for fixed() to
    // format.
    out.push_back(
        {"  Profit Factor     : " +
             (std::isinf(s.profit_factor) ? std::string("inf") : report::fixed(s.profit_factor)),
         "info"});
    // Zero counts as the good side, so a flat expectancy is tagged "win"; the net total and the
    // money result follow the same rule.
    out.push_back({"  Expectancy        : " + report::signed_fixed(s.expectancy_pts) + " pts/trade",
                   s.expectancy_pts >= 0 ? "win" : "loss"});

    heading("POINTS (XAUUSD)");
    out.push_back({"  Avg win/trade     : " + report::signed_fixed(s.avg_win_pts) + " pts", "win"});
    out.push_back(
        {"  Avg loss/trade    : " + report::signed_fixed(s.avg_loss_pts) + " pts", "loss"});
    out.push_back({"  Total gains       : " + report::signed_fixed(s.sum_pos_pts) + " pts", "win"});
    out.push_back({"  Total losses      : " + report::fixed(s.sum_neg_pts) + " pts", "loss"});
    out.push_back({"  Net total         : " + report::signed_fixed(s.total_pts) + " pts",
                   s.total_pts >= 0 ? "win" : "loss"});
    out.push_back({"  Max Drawdown      : " + report::fixed(s.max_drawdown_pts) + " pts", "loss"});

    // The money figures are optional, and this test must stay ahead of the reads below.
    if (s.money) {
        heading("MONEY");
        // The sign of the net result colours the return line as well, so the two cannot disagree.
        const char* tag = s.money->net >= 0 ? "win" : "loss";
        out.push_back({"  Net result        : " + report::signed_fixed(s.money->net), tag});
        out.push_back(
            {"  Return on balance : " + report::percent(s.money->return_on_balance), tag});
        out.push_back({"  Max Drawdown      : " + report::fixed(s.money->max_drawdown), "loss"});
    }

    heading("STREAKS");
    out.push_back({"  Longest win streak  : " + std::to_string(s.streak_wins) + "x", "win"});
    out.push_back({"  Longest loss streak : " + std::to_string(s.streak_losses) + "x", "loss"});

    if (s.ambiguous > 0) {
        // This one entry holds a leading blank row and two rows of text, so the number of entries
        // in the block is not the number of terminal rows.
        out.push_back(
            {"\n  \u26a0  " + std::to_string(s.ambiguous) +
                 " trade(s) could not be resolved ([AMBI]).\n     Use tick or 1-second data.",
             "ambi"});
    }
    return out;
}

std::vector<LogLine> hit_rates(const engine::TpRates& rates) {
    std::vector<LogLine> out;
    // Leaves before the heading is added, so that no title stands over an empty block.
    if (rates.max_tp_seen <= 0) {
        return out;
    }
    out.push_back({"\n  -- TP HIT RATES --", "header"});
    out.push_back({"  How often each TP level was reached before SL.", "dim"});
    for (std::size_t i = 0; i < rates.per_tp.size(); ++i) {
        const engine::TpRate& level = rates.per_tp[i];
        // A level that no signal had is left out, since a bar at 0 % would read as a level that
        // was tried and missed.
        if (level.total_with == 0) {
            continue;
        }
        // The vector counts from 0 and the levels from 1, so index 0 is TP1.
        std::string label = std::to_string(i + 1);
        // One-digit numbers are padded to two places, so the bar of TP1 starts under that of TP10.
        // The max keeps resize() from cutting a longer number.
        label.resize(std::max<std::size_t>(label.size(), 2), ' ');
        // hit_bar() also takes a missing rate as 0, so bar, percentage and tag agree. With 3 hits
        // in 4 signals, a rate of 0.75 draws 15 full cells and is tagged "win".
        const double rate = level.pct.value_or(0.0);
        out.push_back({"  TP" + label + "  " + hit_bar(level.pct) + "  " + report::percent(rate) +
                           "  (" + std::to_string(level.hits) + "/" +
                           std::to_string(level.total_with) + " signals)",
                       rate >= 0.5 ? "win" : "loss"});
        out.push_back({"", "dim"});
    }
    out.push_back({"  " + repeat("\u2500", 46), "dim"});
    const double last = rates.last_tp_pct.value_or(0.0);
    // These figures have their own counters and are not a sum of the rows above, because the
    // highest TP can be a different level from one signal to the next.
    out.push_back({"  Last TP  " + hit_bar(rates.last_tp_pct) + "  " + report::percent(last) +
                       "  (" + std::to_string(rates.last_tp_hits) + "/" +
                       std::to_string(rates.last_tp_total) + " signals)",
                   last >= 0.5 ? "win" : "loss"});
    out.push_back({"  (Last TP = highest TP of the signal)", "dim"});
    return out;
}

std::vector<LogLine> no_results(long skipped_no_data, std::chrono::year_month_day data_end) {
    std::vector<LogLine> out{{"  No evaluable results.", "warn"},
                             {"  Tip: Check your date range.", "warn"}};
    // The hint on newer data is of use just when signals were skipped for lack of prices; data_end
    // is not read otherwise.
    if (skipped_no_data > 0) {
        out.push_back({"  \u2192 Price data ends on " + report::date_or(data_end, "?") +
                           ". Download newer data.",
                       "warn"});
    }
    return out;
}

std::vector<LogLine> saved(const report::SaveResult& result, const std::filesystem::path& path) {
    // A successful save shows the path that came back in the result, while the error lines show
    // the path that was asked for.
    switch (result.status) {
    case report::SaveStatus::Saved:
        return {{"\n  Saved: " + result.path.string(), "win"}};
    case report::SaveStatus::Locked:
        return {{"\n  [ERROR] File is still open \u2014 close Excel and try again:", "loss"},
                {"  " + path.string(), "loss"}};
    case report::SaveStatus::SavedAsCsv:
    case report::SaveStatus::Failed:
        break;
    }
    return {{"\n  [ERROR] Could not save: " + path.string(), "loss"}};
}

std::vector<LogLine> accounted(const std::vector<engine::MessageVerdict>& messages) {
    // Enum values index both arrays without a check, so the two counts must be larger than the
    // highest value of their enum. The empty braces start the counters at zero.
    std::array<long, engine::VERDICT_COUNT> verdicts{};
    std::array<long, engine::NOT_EVALUABLE_COUNT> reasons{};
    for (const engine::MessageVerdict& m : messages) {
        ++verdicts[static_cast<std::size_t>(m.verdict)];
        // A reason is counted whenever it is set, whatever the verdict says.
        if (m.reason) {
            ++reasons[static_cast<std::size_t>(*m.reason)];
        }
    }
    const auto of = [&](engine::Verdict v) { return verdicts[static_cast<std::size_t>(v)]; };
    // With 100 messages, 10 of them NoText and 60 NoSignal, with_text is 90 and signals is 30,
    // shown as "30 of 90 messages (33.3 %)". All other verdicts count as a signal, so a new one
    // for messages without a signal must be subtracted here too.
    const long with_text = static_cast<long>(messages.size()) - of(engine::Verdict::NoText);
    const long signals = with_text - of(engine::Verdict::NoSignal);
    char pct[32];
    // The cast avoids an integer division, and the test avoids dividing by zero when no message
    // had text; the share is then 0.0.
    std::snprintf(pct, sizeof pct, "%.1f",
                  with_text > 0 ? static_cast<double>(signals) / with_text * 100.0 : 0.0);
    std::vector<LogLine> out{{"  Signals found in " + count(signals) + " of " + count(with_text) +
                                  " messages (" + pct + " %)",
                              "info"}};
    if (of(engine::Verdict::NoText) > 0) {
        out.push_back({"  Messages without text: " + count(of(engine::Verdict::NoText)), "dim"});
    }
    std::string why;
    // Goes by enum value, so the reasons keep the same order whatever the order of the messages.
    // Reasons with a count of 0 are dropped, and the comma goes in front of each entry but the
    // first: counts of 2, 0 and 1 give two entries with one comma.
    for (int r = 0; r < engine::NOT_EVALUABLE_COUNT; ++r) {
        if (reasons[static_cast<std::size_t>(r)] > 0) {
            why +=
                report::join({why.empty() ? "" : ", ", count(reasons[static_cast<std::size_t>(r)]),
                              " ", engine::to_text(static_cast<engine::NotEvaluable>(r))});
        }
    }
    if (!why.empty()) {
        out.push_back({"  Not evaluable: " + why, "warn"});
    }
    return out;
}

std::optional<LogLine> edited(long edited_signals) {
    // A count of zero or below gives no line at all.
    if (edited_signals <= 0) {
        return std::nullopt;
    }
    return LogLine{"  Edited after posting: " + std::to_string(edited_signals) +
                       " signal(s); their latest text was used.",
                   "dim"};
}

} // namespace orvex::run::lines
