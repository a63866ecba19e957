/*
 * Backtests several chat exports one after another, reduces each summarised run to a row of
 * figures and puts the rows in order, as a text table and, when asked, as a workbook.
 * compare_channels drives this: run_chat_export gives a report, figures turns it into a row,
 * rank_channels orders the rows, and only then are the table and the workbook written from them.
 * The Comparison gathers the state along the way, and comparison_results afterwards moves its rows
 * and workbook path into what the results view takes.
 */
#include "run/channel_compare.h"

#include "report/comparison_workbook.h"
#include "report/value_forms.h"
#include "run/chat_export_run.h"
#include "run/report_name.h"
#include "run/run_lines.h"
#include "run/run_summary.h"

#include <cmath>
#include <cstdio>
#include <exception>

namespace orvex::run {

namespace {

// A completed run's figures; a channel without a trade to report goes by its file's name.
report::ChannelFigures figures(const RunReport& run, const std::filesystem::path& file) {
    report::ChannelFigures out;
    out.messages = run.report.total_fetched;
    out.signals_found = run.counts.signals_found;
    out.claims = engine::tally_claims(run.report.claims);
    // Without a save the row keeps its message, signal and claim counts but gets no stats, so
    // ranking_row prints dashes for the trade figures.
    if (!run.saved) {
        out.channel = file.stem().string();
        return out;
    }
    out.channel = run.report.group_name;
    out.results = run.report.results;
    out.stats = run.report.stats;
    out.workbook = written_file(run.saved);
    return out;
}

// The text cut and padded to width characters of the terminal's fixed-width font.
std::string column(const std::string& text, std::size_t width) {
    // one_line does the cutting; the rest of the function only measures the result and pads it.
    std::string out = report::one_line(text, width);
    std::size_t chars = 0;
    for (const char c : out) {
        // UTF-8 continuation bytes have the top bits 10 and are not counted, so a two-byte "é"
        // counts as one character. Padding by byte count would leave such names too short and
        // shift the columns after them.
        chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    }
    // The comparison guards the unsigned subtraction, which would wrap to a huge count if the text
    // were wider than the column.
    return out + std::string(width > chars ? width - chars : 0, ' ');
}

std::string ranking_row(const std::string& rank, const report::ChannelFigures& c) {
    char figures[256];
    const auto confirmed = c.claims.tp_confirmed_share();
    const std::string claims = confirmed ? report::percent(*confirmed) : "--";
    // Both conditions matter: stats may be absent, and with no decided trade the rates have
    // nothing to stand on, so the other branch prints dashes.
    if (c.stats && c.decided() > 0) {
        const engine::Stats& s = *c.stats;
        // The field widths must stay equal to those of the header in ranking. They add up to 107
        // characters, 116 with the nine spaces between them, which leaves room in the buffer for
        // longer values.
        std::snprintf(figures, sizeof figures, "%8ld %8ld %8d %9s %7s %11s %11s %17s %11d %17s",
                      c.messages, c.signals_found, c.decided(), report::percent(s.winrate).c_str(),
                      std::isinf(s.profit_factor) ? "inf" : report::fixed(s.profit_factor).c_str(),
                      report::signed_fixed(s.expectancy_pts).c_str(),
                      report::signed_fixed(s.total_pts).c_str(),
                      report::fixed(s.account_drawdown_pts).c_str(), s.streak_losses,
                      claims.c_str());
    } else {
        // The loss streak is an 11-wide number above and an 11-wide text here, so that the dashes
        // fall in the same column.
        std::snprintf(figures, sizeof figures, "%8ld %8ld %8d %9s %7s %11s %11s %17s %11s %17s",
                      c.messages, c.signals_found, c.decided(), "--", "--", "--", "--", "--", "--",
                      claims.c_str());
    }
    // The prefix takes 2 + 3 + 1 + 24 = 30 columns, and the header line in ranking is built the
    // same way.
    return "  " + column(rank, 3) + " " + column(c.channel, 24) + figures;
}

} // namespace

std::filesystem::path comparison_path(const std::filesystem::path& reports, const RunInputs& in) {
    return report_path(reports, "compare", in.settings.tp_target, in.settings.date_from,
                       in.settings.date_to, false, settings_suffix(in.settings));
}

Comparison compare_channels(RunServices& services, RunListener& ui, const std::stop_token& stop,
                            const CompareInputs& in) {
    Comparison out;
    for (std::size_t k = 0; k < in.files.size(); ++k) {
        ui.log_line(lines::comparing(in.files[k], k + 1, in.files.size()));
        RunReport run = run_chat_export(services, ui, stop, in.run, in.files[k]);
        // The token is checked besides the outcome because a stop can arrive when the run has
        // already ended in another way. Rows gathered so far stay in the result, but unranked and
        // without a workbook.
        if (run.outcome == RunOutcome::Aborted || stop.stop_requested()) {
            out.outcome = RunOutcome::Aborted;
            return out;
        }
        if (summarised(run.outcome)) {
            // The row has to be taken before the next line moves the report away. Each summarised
            // run replaces the one before it, so a single full report is held at the end.
            out.channels.push_back(figures(run, in.files[k]));
            out.last_run = std::move(run);
        }
    }
    // The outcome is still the Failed it was initialised with.
    if (out.channels.empty()) {
        ui.log_line(lines::nothing_to_compare());
        return out;
    }
    // The table numbers the rows in the order it finds them, so this must come before ranking and
    // before the workbook request.
    report::rank_channels(out.channels);
    ui.log_each(lines::ranking(out.channels));
    // Set before the workbook is tried: a comparison that asks for none ends here as Completed,
    // and the steps below can only lower it to Failed.
    out.outcome = RunOutcome::Completed;
    if (in.workbook) {
        report::ComparisonRequest request{out.channels, *in.workbook, in.run.settings.tp_target,
                                          in.run.settings.tz_offset};
        try {
            out.saved = report::save_comparison(request);
            ui.log_each(lines::saved(*out.saved, *in.workbook));
            // A save can fail by its status as well as by an exception. Either way the ranked
            // channels stay in the result.
            if (out.saved->status != report::SaveStatus::Saved) {
                out.outcome = RunOutcome::Failed;
            }
        } catch (const std::exception& e) {
            ui.log_line(lines::error(e.what()));
            out.outcome = RunOutcome::Failed;
        }
    }
    return out;
}

RunResults comparison_results(Comparison comparison) {
    RunResults out;
    out.channels = std::move(comparison.channels);
    out.workbook = written_file(comparison.saved);
    // All runs of a comparison get the same settings, so the last report can speak for them. With
    // no completed run these two fields keep their defaults.
    if (comparison.last_run) {
        out.trade = comparison.last_run->settings.trade;
        out.tp_target = comparison.last_run->settings.tp_target;
    }
    return out;
}

} // namespace orvex::run

namespace orvex::run::lines {

LogLine comparing(const std::filesystem::path& file, std::size_t number, std::size_t count) {
    return {"\n=== Channel " + std::to_string(number) + " of " + std::to_string(count) + ": " +
                file.filename().string() + " ===",
            Tag::Header};
}

// Expects the channels already ordered, with the rankable ones first. Three of those and two small
// ones give the ranks 1, 2, 3, then the note once, then two rows marked "-".
std::vector<LogLine> ranking(const std::vector<report::ChannelFigures>& channels) {
    std::vector<LogLine> out;
    out.push_back({"\n" + std::string(60, '-'), Tag::Dim});
    out.push_back({"CHANNEL RANKING  (by expectancy per decided trade)", Tag::Header});
    out.push_back({std::string(60, '-'), Tag::Dim});
    char header[256];
    // Same widths as the rows of ranking_row; change them together.
    std::snprintf(header, sizeof header, "%8s %8s %8s %9s %7s %11s %11s %17s %11s %17s", "Messages",
                  "Signals", "Decided", "Win rate", "PF", "Expectancy", "Net pts",
                  "Account drawdown", "Loss streak", "Claims confirmed");
    out.push_back({"  " + column("#", 3) + " " + column("Channel", 24) + header, Tag::Dim});
    std::size_t rank = 0;
    bool note = false;
    for (const report::ChannelFigures& c : channels) {
        if (c.ranked()) {
            out.push_back({ranking_row(std::to_string(++rank), c), Tag::Info});
            continue;
        }
        if (!note) {
            note = true;
            out.push_back({"  Fewer than " + std::to_string(report::MIN_RANKED_TRADES) +
                               " decided trades: the sample is too small to rank.",
                           Tag::Warn});
        }
        out.push_back({ranking_row("-", c), Tag::Dim});
    }
    return out;
}

LogLine nothing_to_compare() {
    return {"\n  No channel's backtest completed: nothing to compare.", Tag::Loss};
}

} // namespace orvex::run::lines
