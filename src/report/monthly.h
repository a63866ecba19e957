#pragma once

#include "engine/trade_result.h"
#include "report/trade_decision.h"

#include <chrono>
#include <optional>
#include <vector>

namespace orvex::report {

// The figures of one period, over the records that closed in it.
struct PeriodFigures {
    int trades = 0; // decided trades
    int wins = 0;
    int losses = 0;
    int ambiguous = 0;
    double net = 0.0;
    double gains = 0.0;      // sum of the positive profits
    double losses_sum = 0.0; // sum of the negative profits, not above 0
    std::optional<double> best;
    std::optional<double> worst;

    // Counts one record; profit is read only for a decided trade.
    void add(engine::Outcome outcome, double profit);
    // wins / trades; 0 without decided trades.
    double win_rate() const;
    // gains / |losses_sum|; infinite without a losing profit, absent without decided trades.
    std::optional<double> profit_factor() const;

    bool operator==(const PeriodFigures&) const = default;
};

// All trades of a period and the same split by side.
struct PeriodRow {
    PeriodFigures all;
    PeriodFigures buy;
    PeriodFigures sell;

    bool operator==(const PeriodRow&) const = default;
};

struct MonthRow : PeriodRow {
    std::chrono::year_month month;
};

struct YearRow : PeriodRow {
    std::chrono::year year;
};

// The records grouped by the UTC calendar month of their close (hit_candle). Every month from
// the first to the last one with a counted record is present, with zeros when nothing closed in
// it, so gaps show.
struct MonthlyTable {
    std::vector<MonthRow> months;
    std::vector<YearRow> years;
    PeriodRow overall;
};

MonthlyTable monthly_table(const std::vector<engine::TradeResult>& results);

} // namespace orvex::report
