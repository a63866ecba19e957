/*
 * Adds each trade to its close month, its close year and the overall row in one pass, then lists
 * the months without gaps. The ordered maps supply the first and last month and keep both lists
 * ascending.
 */
#include "report/monthly.h"

#include <map>

namespace orvex::report {

namespace {

using std::chrono::months;
using std::chrono::year_month;

year_month close_month(const engine::TradeResult& trade) {
    const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(trade.hit_candle));
    return day.year() / day.month();
}

void add_trade(PeriodRow& row, const engine::TradeResult& trade, engine::Outcome decision) {
    const double profit = profit_of(trade);
    row.all.add(decision, profit);
    (is_buy(trade) ? row.buy : row.sell).add(decision, profit);
}

} // namespace

MonthlyTable monthly_table(const std::vector<engine::TradeResult>& results) {
    std::map<year_month, PeriodRow> by_month;
    std::map<std::chrono::year, PeriodRow> by_year;
    MonthlyTable table;
    for (const engine::TradeResult& trade : results) {
        const engine::Outcome decision = trade.result;
        const year_month month = close_month(trade);
        add_trade(by_month[month], trade, decision);
        add_trade(by_year[month.year()], trade, decision);
        add_trade(table.overall, trade, decision);
    }
    // An empty map has no first or last month to read below.
    if (by_month.empty()) {
        return table;
    }
    // Closes in November 2023 and February 2024 give four rows, December and January being zeros.
    // Years are not filled in this way: one without trades gets no row.
    for (year_month month = by_month.begin()->first; month <= by_month.rbegin()->first;
         month += months{1}) {
        const auto found = by_month.find(month);
        table.months.push_back({found == by_month.end() ? PeriodRow{} : found->second, month});
    }
    for (const auto& [year, row] : by_year) {
        table.years.push_back({row, year});
    }
    return table;
}

} // namespace orvex::report
