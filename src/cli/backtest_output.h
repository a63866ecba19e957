#pragma once

#include "engine/message_verdict.h"
#include "engine/stats.h"
#include "engine/trade_result.h"
#include "report/monthly.h"
#include "run/module_services.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace orvex::cli {

// The run's services, keeping a copy of the results and statistics the report is made of, and
// of the verdicts on the messages when asked to.
class KeepingServices : public run::ModuleServices {
public:
    KeepingServices(run::PriceFetcher fetch, pricedata::PriceState& prices, bool keep_verdicts)
        : run::ModuleServices(std::move(fetch), prices), keep_verdicts_(keep_verdicts) {}

    report::SaveResult save_report(const report::ReportRequest& request) override;
    void keep_verdicts(const std::vector<engine::MessageVerdict>& messages) override;

    const std::vector<engine::TradeResult>& kept_results() const { return results_; }
    // Absent when the run ended without a trade to report.
    const std::optional<engine::Stats>& kept_stats() const { return stats_; }
    const std::vector<engine::MessageVerdict>& kept_verdicts() const { return verdicts_; }
    // True when the run asked for the report and the workbook was not written.
    bool report_failed() const { return report_failed_; }

private:
    std::vector<engine::TradeResult> results_;
    std::optional<engine::Stats> stats_;
    bool keep_verdicts_;
    std::vector<engine::MessageVerdict> verdicts_;
    bool report_failed_ = false;
};

// The monthly table as aligned text lines, or one line saying there is no decided trade.
std::string monthly_text(const report::MonthlyTable& table);

// The trades, statistics, monthly rows and the verdict on every message as one document. Values
// that JSON cannot hold (an infinite profit factor) and absent ones are null.
nlohmann::ordered_json results_json(const std::vector<engine::TradeResult>& results,
                                    const std::optional<engine::Stats>& stats,
                                    const report::MonthlyTable& table,
                                    const std::vector<engine::MessageVerdict>& messages);

} // namespace orvex::cli
