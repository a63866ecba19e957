/*
 * Backtests a list of chat exports one after another and ranks the channels behind them. Each file
 * gets a fresh CountingServices, which forwards the run's calls to the shared services while it
 * counts what is parsed and keeps the report request; its figures become one channel's row once
 * the run has completed. compare_channels collects those rows, ranks them, writes the table and,
 * if a path is given, the workbook. The table is text in fixed columns, so its header and rows
 * must keep the same widths.
 */
#include "run/channel_compare.h"

#include "report/comparison_workbook.h"
#include "report/value_forms.h"
#include "run/chat_export_run.h"
#include "run/run_lines.h"
#include "run/run_summary.h"

#include <atomic>
#include <cmath>
#include <cstdio>

namespace orvex::run {

namespace {

// The run's services, counting the messages parsed and the signals found, and keeping what the
// report is made of.
class CountingServices : public RunServices {
public:
    explicit CountingServices(RunServices& inner) : inner_(inner) {}

    pricedata::DownloadResult fetch_prices(std::optional<std::chrono::year_month_day> from,
                                           std::optional<std::chrono::year_month_day> to,
                                           const FetchControl& control) override {
        return inner_.fetch_prices(from, to, control);
    }
    bool cache_hit(const std::filesystem::path& folder,
                   std::optional<std::chrono::year_month_day> from,
                   std::optional<std::chrono::year_month_day> to, double tz_offset) override {
        return inner_.cache_hit(folder, from, to, tz_offset);
    }
    LoadedPrices load_prices(const std::filesystem::path& folder,
                             std::optional<std::chrono::year_month_day> from,
                             std::optional<std::chrono::year_month_day> to,
                             double tz_offset) override {
        return inner_.load_prices(folder, from, to, tz_offset);
    }
    std::optional<double> prepare(const engine::CandleSeries& data) override {
        return inner_.prepare(data);
    }
    // Called from several pool threads at a time, so nothing but the atomic counters may be
    // changed here. The run hands over only messages with text, so messages_ leaves out the ones
    // without; a parse that throws is not counted.
    std::optional<signal::Signal> parse(std::string_view text) override {
        std::optional<signal::Signal> found = inner_.parse(text);
        ++messages_;
        signals_ += found ? 1 : 0;
        return found;
    }
    engine::Evaluation
    evaluate(const engine::CandleSeries& data, engine::Timestamp time, const signal::Signal& sig,
             int tp_target, std::optional<std::chrono::year_month_day> date_to,
             const engine::TradeOptions& options) override {
        return inner_.evaluate(data, time, sig, tp_target, date_to, options);
    }
    engine::Stats stats(const std::vector<engine::TradeResult>& results,
                        const engine::TradeOptions& options) override {
        return inner_.stats(results, options);
    }
    report::SaveResult save_report(const report::ReportRequest& request) override {
        // Copied before the save, so the figures are kept even when the report file cannot be
        // written.
        kept_ = request;
        return inner_.save_report(request);
    }

    // To be called after the run has returned, when the counters no longer change. If no report
    // was requested, the given name is used and no results or stats are filled in, but the channel
    // still gets its message and signal counts.
    report::ChannelFigures figures(std::string channel) const {
        report::ChannelFigures out;
        out.channel = kept_ ? kept_->group_name : std::move(channel);
        out.messages = messages_;
        out.signals_found = signals_;
        if (kept_) {
            out.results = kept_->results;
            out.stats = kept_->stats;
        }
        return out;
    }

private:
    RunServices& inner_;
    // Parsing runs off the run's thread.
    std::atomic<long> messages_{0};
    std::atomic<long> signals_{0};
    std::optional<report::ReportRequest> kept_;
};

// The text cut and padded to width characters of the terminal's fixed-width font.
std::string column(const std::string& text, std::size_t width) {
    std::string out = report::one_line(text, width);
    std::size_t chars = 0;
    for (const char c : out) {
        // UTF-8 continuation bytes (binary 10xxxxxx) are not counted: "é" is 0xC3 0xA9 and only
        // 0xC3 adds one. Padding by bytes would shift the columns to the right of such a name.
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    // The subtraction is unsigned: without the test, a text wider than the column would wrap it to
    // a huge padding.
    return out + std::string(width > chars ? width - chars : 0, ' ');
}

std::string ranking_row(const std::string& rank, const report::ChannelFigures& c) {
    // The widths 8, 8, 8, 9, 7, 11, 11, 9 and 11 with eight spaces between them make 90
    // characters. They are minimums, so a longer value pushes the rest of its row to the right.
    char figures[256];
    // Without a decided trade there is nothing to take a rate or an average from, so the row keeps
    // its three counts and shows dashes for the rest.
    if (c.stats && c.decided() > 0) {
        const engine::Stats& s = *c.stats;
        std::snprintf(figures, sizeof figures, "%8ld %8ld %8d %9s %7s %11s %11s %9s %11d",
                      c.messages, c.signals_found, c.decided(), report::percent(s.winrate).c_str(),
                      std::isinf(s.profit_factor) ? "inf" : report::fixed(s.profit_factor).c_str(),
                      report::signed_fixed(s.expectancy_pts).c_str(),
                      report::signed_fixed(s.total_pts).c_str(),
                      report::fixed(s.max_drawdown_pts).c_str(), s.streak_losses);
    } else {
        std::snprintf(figures, sizeof figures, "%8ld %8ld %8d %9s %7s %11s %11s %9s %11s",
                      c.messages, c.signals_found, c.decided(), "--", "--", "--", "--", "--", "--");
    }
    return "  " + column(rank, 3) + " " + column(c.channel, 24) + figures;
}

} // namespace

// The dates are those set for the comparison, not the first-message dates that the runs find for
// themselves.
std::filesystem::path comparison_path(const std::filesystem::path& reports, const RunInputs& in) {
    return report_path(reports, "compare", in.settings.tp_target, in.settings.date_from,
                       in.settings.date_to);
}

Comparison compare_channels(RunServices& services, RunListener& ui, std::stop_token stop,
                            const CompareInputs& in) {
    // Starts as Failed, which is what the return for an empty channel list relies on.
    Comparison out;
    for (std::size_t k = 0; k < in.files.size(); ++k) {
        ui.log_line(lines::comparing(in.files[k], k + 1, in.files.size()));
        CountingServices counting(services);
        const RunOutcome outcome = run_chat_export(counting, ui, stop, in.run, in.files[k]);
        // The token is tested too, because a stop can arrive after the run's last stop point, when
        // the run still returns Completed. The channels gathered so far go back unranked.
        if (outcome == RunOutcome::Aborted || stop.stop_requested()) {
            out.outcome = RunOutcome::Aborted;
            return out;
        }
        if (outcome == RunOutcome::Completed) {
            out.channels.push_back(counting.figures(in.files[k].stem().string()));
        }
    }
    if (out.channels.empty()) {
        ui.log_line(lines::nothing_to_compare());
        return out;
    }
    // Has to come before the table, which numbers the channels in the order it gets them.
    report::rank_channels(out.channels);
    ui.log_each(lines::ranking(out.channels));
    out.outcome = RunOutcome::Completed;
    if (in.workbook) {
        report::ComparisonRequest request{out.channels, *in.workbook, in.run.settings.tp_target,
                                          in.run.settings.tz_offset};
        const report::SaveResult saved = report::save_comparison(request);
        ui.log_each(lines::saved(saved, *in.workbook));
        // A status other than Saved, Locked included, makes the comparison Failed, although the
        // table is already written and the ranked channels are still returned.
        if (saved.status != report::SaveStatus::Saved) {
            out.outcome = RunOutcome::Failed;
        }
    }
    return out;
}

} // namespace orvex::run

namespace orvex::run::lines {

LogLine comparing(const std::filesystem::path& file, std::size_t number, std::size_t count) {
    return {"\n=== Channel " + std::to_string(number) + " of " + std::to_string(count) + ": " +
                file.filename().string() + " ===",
            "header"};
}

std::vector<LogLine> ranking(const std::vector<report::ChannelFigures>& channels) {
    std::vector<LogLine> out;
    out.push_back({"\n" + std::string(60, '-'), "dim"});
    out.push_back({"CHANNEL RANKING  (by expectancy per decided trade)", "header"});
    out.push_back({std::string(60, '-'), "dim"});
    char header[256];
    std::snprintf(header, sizeof header, "%8s %8s %8s %9s %7s %11s %11s %9s %11s", "Messages",
                  "Signals", "Decided", "Win rate", "PF", "Expectancy", "Net pts", "Max DD",
                  "Loss streak");
    out.push_back({"  " + column("#", 3) + " " + column("Channel", 24) + header, "dim"});
    // Advances only on ranked channels: three ranked and two small ones show 1, 2 and 3, and "-"
    // twice.
    std::size_t rank = 0;
    bool note = false;
    for (const report::ChannelFigures& c : channels) {
        if (c.ranked()) {
            out.push_back({ranking_row(std::to_string(++rank), c), "info"});
            continue;
        }
        // Written once, above the first unranked channel; it heads them all only if they stand
        // together at the end of the list.
        if (!note) {
            note = true;
            out.push_back({"  Fewer than " + std::to_string(report::MIN_RANKED_TRADES) +
                               " decided trades: the sample is too small to rank.",
                           "warn"});
        }
        out.push_back({ranking_row("-", c), "dim"});
    }
    return out;
}

LogLine nothing_to_compare() {
    return {"\n  No channel's backtest completed: nothing to compare.", "loss"};
}

} // namespace orvex::run::lines
