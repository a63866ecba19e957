#pragma once

#include "engine/period_figures.h"
#include "engine/trade_result.h"
#include "report/trade_decision.h"

#include <chrono>
#include <optional>
#include <vector>

namespace orvex::report {

using engine::PeriodFigures;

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
