#pragma once

#include "base/time_zone.h"
#include "engine/backtest_signal.h"
#include "engine/candle_series.h"
#include "engine/claims.h"
#include "engine/instruction.h"
#include "engine/stats.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"
#include "pricedata/download/download_result.h"
#include "pricedata/file_report.h"
#include "report/report_request.h"
#include "signal/recognition.h"
#include "signal/signal.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::run {

// A loaded price series, the names of the files it came from and what reading each came to
// (none when the loader tells nothing of its files).
struct LoadedPrices {
    std::shared_ptr<const engine::CandleSeries> data;
    std::vector<std::string> files;
    std::vector<pricedata::FileReport> reports{};
};

// A user-facing line of a wait, such as one for another run that writes the same file.
using WaitNotice = std::function<void(const std::string& line)>;

// What a price download hears from its run: the stop request, where its progress goes
// (chunks done of the total and candles received so far; the calls never overlap), where it
// says that it waits for another run's write of the cache file, and where each retried request
// is told (a user-facing line; calls may come from several threads at once).
struct FetchControl {
    std::stop_token stop;
    std::function<void(std::size_t done, std::size_t total, std::size_t candles)> progress;
    WaitNotice waiting;
    std::function<void(const std::string& line)> on_retry;
};

// What a run needs of the price data, the signal parser, the trade engine and the report
// writer. Failures throw exceptions whose what() is the user-facing text.
class RunServices {
public:
    virtual ~RunServices() = default;

    // Downloads the period's 1-minute candles into the price cache folder; throws
    // pricedata::DownloadError when nothing arrived. A stop request ends the download early,
    // with a failure.
    virtual pricedata::DownloadResult fetch_prices(std::optional<std::chrono::year_month_day> from,
                                                   std::optional<std::chrono::year_month_day> to,
                                                   const FetchControl& control) = 0;
    // True when the loader's cache already holds this folder's series for these arguments.
    virtual bool cache_hit(const std::filesystem::path& folder,
                           std::optional<std::chrono::year_month_day> from,
                           std::optional<std::chrono::year_month_day> to, double tz_offset) = 0;
    virtual LoadedPrices load_prices(const std::filesystem::path& folder,
                                     std::optional<std::chrono::year_month_day> from,
                                     std::optional<std::chrono::year_month_day> to,
                                     double tz_offset) = 0;
    // cache_hit and load_prices for files whose clock is in zone; by default by its hours.
    virtual bool cache_hit_in(const std::filesystem::path& folder,
                              std::optional<std::chrono::year_month_day> from,
                              std::optional<std::chrono::year_month_day> to,
                              const base::TimeZone& zone) {
        return cache_hit(folder, from, to, zone.hours());
    }
    virtual LoadedPrices load_prices_in(const std::filesystem::path& folder,
                                        std::optional<std::chrono::year_month_day> from,
                                        std::optional<std::chrono::year_month_day> to,
                                        const base::TimeZone& zone) {
        return load_prices(folder, from, to, zone.hours());
    }
    // Prepares a series for evaluate(); returns its typical candle spacing in seconds, absent
    // when it cannot tell.
    virtual std::optional<double> prepare(const engine::CandleSeries& data) = 0;
    virtual std::optional<signal::Signal> parse(std::string_view text) = 0;
    // The signal in extended recognition, pip distances counted in pip_size price units.
    virtual std::optional<signal::Signal> parse_extended(std::string_view text, double pip_size) {
        return signal::recognise_signal(text, signal::Recognition::Extended, pip_size);
    }
    // Evaluates one signal on the prepared series, at the TP target and at every TP number,
    // with the instructions of its replies in the order they act; called from several threads
    // at once.
    virtual engine::SweptEvaluation
    evaluate(const engine::CandleSeries& data, engine::Timestamp time, const signal::Signal& sig,
             int tp_target, std::optional<std::chrono::year_month_day> date_to,
             const engine::TradeOptions& options,
             std::span<const engine::TimedInstruction> instructions) = 0;
    // A take-profit, stop or pips claim on the signal's plain trade on the prepared series;
    // called on the run's thread.
    virtual engine::ClaimVerdict judge_claim(const engine::CandleSeries& data,
                                             engine::Timestamp time, const signal::Signal& sig,
                                             std::optional<std::chrono::year_month_day> date_to,
                                             const signal::Claim& claim, double pip_size) = 0;
    // The money figures come with risk sizing in options.
    virtual engine::Stats stats(const std::vector<engine::TradeResult>& results,
                                const engine::TradeOptions& options) = 0;
    // waiting hears when the save waits for another run's write of the same report.
    virtual report::SaveResult save_report(const report::ReportRequest& request,
                                           const WaitNotice& waiting) = 0;
};

} // namespace orvex::run
