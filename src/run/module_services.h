#pragma once

#include "run/run_services.h"

#include <functional>
#include <memory>

namespace orvex::engine {
struct PriceArrays;
}

namespace orvex::pricedata {
class PriceState;
}

namespace orvex::run {

// Fetches the period's candles; the result names the folder (or file) to load.
using PriceFetcher = std::function<pricedata::DownloadResult(
    std::optional<std::chrono::year_month_day>, std::optional<std::chrono::year_month_day>,
    const FetchControl&)>;

// A fetcher that downloads nothing and names path.
PriceFetcher fixed_prices(std::filesystem::path path);

// The run's services over the real parser, trade engine, price loader and report writer; the
// price download is passed in, so that a caller can name a fixed price path instead. The price
// state belongs to the front end and outlives the services.
class ModuleServices : public RunServices {
public:
    ModuleServices(PriceFetcher fetch, pricedata::PriceState& prices);

    pricedata::DownloadResult fetch_prices(std::optional<std::chrono::year_month_day> from,
                                           std::optional<std::chrono::year_month_day> to,
                                           const FetchControl& control) override;
    bool cache_hit(const std::filesystem::path& folder,
                   std::optional<std::chrono::year_month_day> from,
                   std::optional<std::chrono::year_month_day> to, double tz_offset) override;
    LoadedPrices load_prices(const std::filesystem::path& folder,
                             std::optional<std::chrono::year_month_day> from,
                             std::optional<std::chrono::year_month_day> to,
                             double tz_offset) override;
    bool cache_hit_in(const std::filesystem::path& folder,
                      std::optional<std::chrono::year_month_day> from,
                      std::optional<std::chrono::year_month_day> to,
                      const base::TimeZone& zone) override;
    LoadedPrices load_prices_in(const std::filesystem::path& folder,
                                std::optional<std::chrono::year_month_day> from,
                                std::optional<std::chrono::year_month_day> to,
                                const base::TimeZone& zone) override;
    std::optional<double> prepare(const engine::CandleSeries& data) override;
    std::optional<signal::Signal> parse(std::string_view text) override;
    engine::SweptEvaluation
    evaluate(const engine::CandleSeries& data, engine::Timestamp time, const signal::Signal& sig,
             int tp_target, std::optional<std::chrono::year_month_day> date_to,
             const engine::TradeOptions& options,
             std::span<const engine::TimedInstruction> instructions) override;
    engine::ClaimVerdict judge_claim(const engine::CandleSeries& data, engine::Timestamp time,
                                     const signal::Signal& sig,
                                     std::optional<std::chrono::year_month_day> date_to,
                                     const signal::Claim& claim, double pip_size) override;
    engine::Stats stats(const std::vector<engine::TradeResult>& results,
                        const engine::TradeOptions& options) override;
    report::SaveResult save_report(const report::ReportRequest& request,
                                   const WaitNotice& waiting) override;

private:
    PriceFetcher fetch_;
    pricedata::PriceState& prices_;
    // The arrays of the series last prepared; shared read-only by the evaluation pool.
    std::shared_ptr<const engine::PriceArrays> arrays_;
};

} // namespace orvex::run
