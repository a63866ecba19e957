/*
 * Gives tests a scripted replacement for the services a run calls, so that prices, trades and
 * saved reports follow from fields the test fills in beforehand. Fetches, loads and evaluations
 * are numbered from 1; fetch and evaluate hand that number to the test's hooks before the failures
 * map can make the call throw. Parsed text becomes a signal, evaluate turns the signal into a
 * trade by arithmetic on its own prices, and save_report keeps what it was handed.
 */
#pragma once

#include "run/run_services.h"

#include <atomic>
#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <stdexcept>

namespace orvex::run::testing {

// One-minute candles from the first to the last minute given.
inline std::shared_ptr<const engine::CandleSeries>
minute_candles(engine::Timestamp first, engine::Timestamp last,
               std::chrono::seconds step = std::chrono::seconds(60)) {
    // Candles are flat at 2000, and both ends are included: 10:00 to 10:02 gives three at the
    // default step. A first time after the last gives an empty series.
    engine::CandleSeries::Columns c;
    for (auto t = first; t <= last; t += step) {
        c.time.push_back(t);
        for (auto* col : {&c.open, &c.high, &c.low, &c.close}) {
            col->push_back(2000.0);
        }
        c.volume.push_back(1.0);
    }
    return std::make_shared<const engine::CandleSeries>(std::move(c));
}

// Stand-ins for the price data, parser, engine and report writer with simple, visible rules:
// a message "BUY 2000 SL 1990 TP 2010 TP 2020" is a signal; BUY wins at the target TP, SELL
// loses at its SL, a stop loss equal to the entry is ambiguous, and entry 0 is not evaluable
// (its entry implausible). Every trade is decided by the 1-minute candle an hour after the
// message.
class FakeServices : public RunServices {
public:
    std::filesystem::path folder = "/prices/price_data_cache";
    std::vector<std::shared_ptr<const engine::CandleSeries>> series; // per load, last repeats
    std::vector<std::string> files = {"xauusd_m1.csv"};
    std::optional<double> candle_secs = 60.0;
    bool hit = false;
    // "fetch1", "fetch2", "load1", "load2", "evaluate", "stats"
    std::map<std::string, std::string> failures;
    std::function<void(int)> on_fetch;    // called with the fetch number
    std::function<void(int)> on_evaluate; // called with the evaluation number
    engine::Stats canned_stats;
    report::SaveStatus save_answer = report::SaveStatus::Saved;
    std::vector<report::ReportRequest> saved;
    std::vector<engine::TradeResult> saved_results;
    std::vector<std::optional<std::chrono::year_month_day>> fetched_from;
    std::vector<pricedata::FailedChunk> failed_chunks; // of every download
    bool cached_only = false;
    std::optional<std::string> unreachable; // every download fails on the network with this

    std::function<void(int, const FetchControl&)> on_fetch_control; // also given the control

    pricedata::DownloadResult fetch_prices(std::optional<std::chrono::year_month_day> from,
                                           std::optional<std::chrono::year_month_day>,
                                           const FetchControl& control) override {
        const int n = ++fetches_;
        fetched_from.push_back(from);
        // The hooks run before the failure lookup, so a hook can still add or remove the entry
        // that decides this very download. A numbered failure in turn wins over unreachable.
        if (on_fetch) {
            on_fetch(n);
        }
        if (on_fetch_control) {
            on_fetch_control(n, control);
        }
        // The number is part of the key, so an entry "fetch2" lets the first download pass and
        // stops the second. The keys "evaluate" and "stats" have no number and fail each call.
        fail_if("fetch" + std::to_string(n));
        if (unreachable) {
            throw pricedata::DownloadError("No data downloaded from Dukascopy for this period.",
                                           unreachable);
        }
        return {folder, failed_chunks, 1, cached_only};
    }
    bool cache_hit(const std::filesystem::path&, std::optional<std::chrono::year_month_day>,
                   std::optional<std::chrono::year_month_day>, double) override {
        return hit;
    }
    LoadedPrices load_prices(const std::filesystem::path&,
                             std::optional<std::chrono::year_month_day>,
                             std::optional<std::chrono::year_month_day>, double) override {
        const int n = ++loads_;
        fail_if("load" + std::to_string(n));
        // With two series, loads 1, 2 and 3 get the first, the second and the second again. An
        // empty vector makes at() throw std::out_of_range, so a test that loads prices has to fill
        // it.
        const auto& s = series.at(std::min<std::size_t>(n - 1, series.size() - 1));
        return {s, files};
    }
    std::optional<double> prepare(const engine::CandleSeries&) override { return candle_secs; }
    std::optional<signal::Signal> parse(std::string_view text) override {
        std::istringstream words{std::string(text)};
        signal::Signal s;
        std::string word;
        double entry = 0;
        // The number must follow the direction directly: "BUY 2000" is a signal, while "BUY GOLD
        // 2000" and chatter are not.
        if (!(words >> word >> entry) || (word != "BUY" && word != "SELL")) {
            return std::nullopt;
        }
        s.direction = word == "BUY" ? signal::Direction::Buy : signal::Direction::Sell;
        s.entry = entry;
        while (words >> word) {
            double value = 0;
            // Words are taken in pairs, so an unknown label swallows the number after it. A label
            // without a readable number stores 0 and leaves the stream failed, which ends the
            // loop.
            words >> value;
            if (word == "SL") {
                s.sl = value;
            } else if (word == "TP") {
                s.tp_list.push_back(value);
            }
        }
        return s;
    }
    engine::SweptEvaluation evaluate(const engine::CandleSeries&, engine::Timestamp time,
                                     const signal::Signal& sig, int tp_target,
                                     std::optional<std::chrono::year_month_day>,
                                     const engine::TradeOptions&,
                                     std::span<const engine::TimedInstruction>) override {
        const int n = ++evaluations_;
        if (on_evaluate) {
            on_evaluate(n);
        }
        fail_if("evaluate");
        if (!sig.entry || *sig.entry == 0 || sig.tp_list.empty()) {
            return {engine::NotEvaluable::EntryImplausible, {}};
        }
        engine::TradeResult r;
        r.direction = sig.direction;
        r.entry = *sig.entry;
        r.sl = sig.sl;
        r.tp_list = sig.tp_list;
        r.tp_total = static_cast<int>(sig.tp_list.size());
        // With two targets and tp_target 3, tp_num becomes 2, used_fallback true and tp_used the
        // second price. The index is tp_num - 1, so tp_target has to be at least 1.
        r.tp_num = std::min(tp_target, r.tp_total);
        r.used_fallback = r.tp_num < tp_target;
        r.tp_used = sig.tp_list[static_cast<std::size_t>(r.tp_num - 1)];
        // BUY 2000 SL 1990 TP 2010 risks 10 points: rr is 10 / 10 = 1, a win is worth 10 and a
        // loss -10. Without risk the division is skipped and rr keeps its initial value.
        const double risk = std::abs(r.entry - r.sl);
        if (risk > 0) {
            r.rr = std::abs(r.tp_used - r.entry) / risk;
        }
        r.hit_candle = time + std::chrono::hours(1);
        r.candle_secs = 60.0;
        r.pnl_win_pts = std::abs(r.tp_used - r.entry);
        r.pnl_loss_pts = -risk;
        // Tested before the direction, so a stop at the entry is ambiguous for SELL too, and
        // pnl_pts stays untouched.
        if (risk == 0) {
            r.result = engine::Outcome::Ambiguous;
        } else if (sig.direction == signal::Direction::Buy) {
            r.result = engine::Outcome::Win;
            r.pnl_pts = r.pnl_win_pts;
        } else {
            r.result = engine::Outcome::Loss;
            r.pnl_pts = r.pnl_loss_pts;
        }
        return {std::move(r), {}};
    }
    // Every take-profit, stop and pips claim gets this verdict.
    engine::ClaimVerdict claim_verdict = engine::ClaimVerdict::CannotTell;
    engine::ClaimVerdict judge_claim(const engine::CandleSeries&, engine::Timestamp,
                                     const signal::Signal&,
                                     std::optional<std::chrono::year_month_day>,
                                     const signal::Claim&, double) override {
        return claim_verdict;
    }
    engine::Stats stats(const std::vector<engine::TradeResult>&,
                        const engine::TradeOptions&) override {
        fail_if("stats");
        return canned_stats;
    }
    report::SaveResult save_report(const report::ReportRequest& request,
                                   const WaitNotice&) override {
        // Recorded whatever save_answer says, so a refused save can be inspected too. saved
        // collects the requests in order, while saved_results holds just the latest one's results.
        saved.push_back(request);
        saved_results = request.results;
        return {save_answer, request.path};
    }

    int fetches() const { return fetches_; }
    int loads() const { return loads_; }
    int evaluations() const { return evaluations_; }

private:
    void fail_if(const std::string& what) {
        const auto f = failures.find(what);
        if (f != failures.end()) {
            throw std::runtime_error(f->second);
        }
    }

    // Atomic, so a test can read the counts while another thread is calling the services.
    std::atomic<int> fetches_{0}, loads_{0}, evaluations_{0};
};

} // namespace orvex::run::testing
