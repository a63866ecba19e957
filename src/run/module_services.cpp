/*
 * Connects the run's service interface to the parser, trade engine, price loader and report
 * writer, mostly by passing calls on. Prices are fetched into a folder, loaded through the shared
 * price state, and then prepared, which stores the arrays that evaluation and claim judging use.
 * So prepare comes before those two, with the same candle series.
 */
#include "run/module_services.h"

#include "engine/backtest_signal.h"
#include "engine/compute_stats.h"
#include "pricedata/price_state.h"
#include "report/save_excel.h"
#include "signal/parse_signal.h"

#include <utility>

namespace orvex::run {

PriceFetcher fixed_prices(std::filesystem::path path) {
    // The fetcher owns its copy of the path and ignores the period and the control. It can be
    // called repeatedly and names the same path each time; the period is applied later, on
    // loading.
    return [path = std::move(path)](auto, auto, const auto&) {
        pricedata::DownloadResult given;
        given.folder = path;
        return given;
    };
}

ModuleServices::ModuleServices(PriceFetcher fetch, pricedata::PriceState& prices)
    : fetch_(std::move(fetch)), prices_(prices) {}

pricedata::DownloadResult
ModuleServices::fetch_prices(std::optional<std::chrono::year_month_day> from,
                             std::optional<std::chrono::year_month_day> to,
                             const FetchControl& control) {
    return fetch_(from, to, control);
}

bool ModuleServices::cache_hit(const std::filesystem::path& folder,
                               std::optional<std::chrono::year_month_day> from,
                               std::optional<std::chrono::year_month_day> to, double tz_offset) {
    // The offset becomes a fixed zone, so that both forms share one check. The call is virtual, so
    // a subclass that overrides cache_hit_in changes this one as well.
    return cache_hit_in(folder, from, to, base::TimeZone::fixed(tz_offset));
}

LoadedPrices ModuleServices::load_prices(const std::filesystem::path& folder,
                                         std::optional<std::chrono::year_month_day> from,
                                         std::optional<std::chrono::year_month_day> to,
                                         double tz_offset) {
    // Goes through the same zone conversion as cache_hit, so that both calls with equal arguments
    // mean the same load.
    return load_prices_in(folder, from, to, base::TimeZone::fixed(tz_offset));
}

bool ModuleServices::cache_hit_in(const std::filesystem::path& folder,
                                  std::optional<std::chrono::year_month_day> from,
                                  std::optional<std::chrono::year_month_day> to,
                                  const base::TimeZone& zone) {
    // Only asks the price state and loads nothing. Folder, period and zone all enter the
    // fingerprint, so they must be the ones later given to load_prices_in.
    return prices_.holds(pricedata::_get_fingerprint(folder, from, to, zone));
}

LoadedPrices ModuleServices::load_prices_in(const std::filesystem::path& folder,
                                            std::optional<std::chrono::year_month_day> from,
                                            std::optional<std::chrono::year_month_day> to,
                                            const base::TimeZone& zone) {
    pricedata::LoadedData loaded = prices_.load(folder, from, to, zone);
    // The loaded result is a local of this call, so its parts are moved out instead of copying the
    // candles.
    return LoadedPrices{std::move(loaded.data), std::move(loaded.files), std::move(loaded.reports)};
}

std::optional<double> ModuleServices::prepare(const engine::CandleSeries& data) {
    // Replaces the arrays of the series before. Evaluations read this pointer without a lock, so
    // prepare must not run while they do.
    arrays_ = prices_.arrays(data);
    return arrays_->candle_secs;
}

std::optional<signal::Signal> ModuleServices::parse(std::string_view text) {
    return signal::parse_signal(text);
}

engine::SweptEvaluation ModuleServices::evaluate(
    const engine::CandleSeries& data, engine::Timestamp time, const signal::Signal& sig,
    int tp_target, std::optional<std::chrono::year_month_day> date_to,
    const engine::TradeOptions& options, std::span<const engine::TimedInstruction> instructions) {
    // Hands over the stored arrays as a plain pointer, which is null until prepare has run. This
    // class keeps the ownership, and the arrays must belong to the series in data.
    return engine::evaluate_signal_levels(data, time, sig, tp_target, date_to, arrays_.get(),
                                          options, instructions);
}

engine::ClaimVerdict ModuleServices::judge_claim(const engine::CandleSeries& data,
                                                 engine::Timestamp time, const signal::Signal& sig,
                                                 std::optional<std::chrono::year_month_day> date_to,
                                                 const signal::Claim& claim, double pip_size) {
    // Dereferences the arrays, so prepare must have run before the first claim is judged.
    return engine::judge_claim(data, time, sig, date_to, claim, pip_size, *arrays_);
}

engine::Stats ModuleServices::stats(const std::vector<engine::TradeResult>& results,
                                    const engine::TradeOptions& options) {
    return engine::compute_stats(results, options);
}

report::SaveResult ModuleServices::save_report(const report::ReportRequest& request,
                                               const WaitNotice& waiting) {
    report::WriterOptions options;
    // Lets the writer tell the caller when it has to wait; the other writer options keep their
    // defaults.
    options.on_wait = waiting;
    return report::_save_excel(request, options);
}

} // namespace orvex::run
