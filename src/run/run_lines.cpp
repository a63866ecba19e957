#include "run/run_lines.h"

#include "report/value_forms.h"

#include <cmath>

namespace orvex::run::lines {

namespace {

std::string whole(double value) { return std::to_string(static_cast<long long>(value)); }

} // namespace

LogLine loading(const std::filesystem::path& folder) {
    return {"\nLoading price data: " + folder.string(), "header"};
}

std::optional<LogLine> period(Date from, Date to) {
    if (!from && !to) {
        return std::nullopt;
    }
    return LogLine{"  Period: " + report::date_or(from, "?") + " to " + report::date_or(to, "?"),
                   "dim"};
}

LogLine cache(bool hit) {
    return hit ? LogLine{"  \u2713 Cache hit \u2014 file unchanged, skipping reload.", "win"}
               : LogLine{"  Loading from disk \u2026", "dim"};
}

std::vector<LogLine> files(const std::vector<std::string>& names) {
    std::vector<LogLine> out{{"  " + std::to_string(names.size()) + " file(s):", "dim"}};
    for (const std::string& name : names) {
        out.push_back({"  - " + name, "dim"});
    }
    return out;
}

LogLine no_candles() { return {"  No candles found in the selected period.", "loss"}; }

LogLine csv_error(const std::string& text) { return {"CSV Error: " + text, "loss"}; }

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
    return {"  " + report::thousands(static_cast<long>(rows)) +
                " rows  |  Loaded range: " + report::date_or(first, "?") + " to " +
                report::date_or(last, "?") + "  |  Resolution: ~" + resolution(candle_secs),
            "info"};
}

LogLine ambiguity(double candle_secs) {
    if (candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
        return {"  \u26a0  Candles \u2265 " + whole(candle_secs) +
                    "s \u2014 Same-candle ambiguity possible. [AMBI] trades will be marked.",
                "warn"};
    }
    return {"  \u2713  High-resolution data \u2014 ambiguity negligible.", "info"};
}

LogLine timezone(double tz_offset) {
    return {"  \u2713  Timezone: UTC" + std::string(tz_offset >= 0 ? "+" : "") +
                whole(std::trunc(tz_offset)),
            "win"};
}

LogLine strategy(int tp_target) {
    return {"  Strategy: Close at TP" + std::to_string(tp_target), "info"};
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

LogLine skip_no_data(const std::string& msg_time, const std::string& direction,
                     std::chrono::year_month_day data_end) {
    return {"  [SKIP-NODATA]  " + msg_time + "  " + direction + "  \u2013 no price data after " +
                report::date_or(data_end, "?"),
            "warn"};
}

LogLine trade(const engine::TradeResult& r) {
    const std::string rr = r.rr && *r.rr != 0.0 ? "RR=" + report::fixed(*r.rr) : "RR=--";
    const std::string tp_label = r.used_fallback ? "[FALLBACK TP" + std::to_string(r.tp_num) + "]"
                                                 : "TP" + std::to_string(r.tp_num);
    const std::string tp_part = "\u2192 " + tp_label + " @ " + report::fixed(r.tp_used);
    const std::string head = "  " + r.msg_time + "  " + r.direction +
                             "  E=" + report::fixed(r.entry) + "  SL=" + report::fixed(r.sl) +
                             "  " + rr;
    if (r.result == "AMBIGUOUS") {
        return {"  [AMBI]" + head + "  Win:" + report::signed_fixed(r.pnl_win_pts) +
                    " / Loss:" + report::signed_fixed(r.pnl_loss_pts) + "pts  |  " + tp_part,
                "ambi"};
    }
    const bool win = r.result == "WIN";
    return {std::string(win ? "  [WIN ]" : "  [LOSS]") + head +
                "  PnL=" + report::signed_fixed(r.pnl_pts) + "pts  |  " + tp_part,
            win ? "win" : "loss"};
}

LogLine disconnected() { return {"  Telegram disconnected.", "dim"}; }

LogLine aborted() { return {"\n[!] BACKTEST ABORTED. No results saved.", "loss"}; }

LogLine error(const std::string& text) { return {"Error: " + text, "loss"}; }

} // namespace orvex::run::lines
