/*
 * Sums trade results by the UTC month and year of their close. monthly_table passes each trade to
 * its month, its year and the overall row through add_trade, and PeriodFigures::add does the
 * counting. The maps keep the periods sorted, and the months between them are filled in at the
 * end.
 */
#include "report/monthly.h"

#include <algorithm>
#include <limits>
#include <map>

namespace orvex::report {

namespace {

using std::chrono::months;
using std::chrono::year_month;

year_month close_month(const engine::TradeResult& trade) {
    const std::chrono::year_month_day day(std::chrono::floor<std::chrono::days>(trade.hit_candle));
    return day.year() / day.month();
}

// Each trade goes into the combined figures and exactly one side.
void add_trade(PeriodRow& row, const engine::TradeResult& trade, engine::Outcome decision) {
    const double profit = profit_of(trade);
    row.all.add(decision, profit);
    (is_buy(trade) ? row.buy : row.sell).add(decision, profit);
}

} // namespace

void PeriodFigures::add(engine::Outcome decision, double profit) {
    if (decision == engine::Outcome::Ambiguous) {
        ++ambiguous;
        return;
    }
    if (!is_decided(decision)) {
        return;
    }
    ++trades;
    // A break-even trade counts among the trades but is neither a win nor a loss.
    if (decision == engine::Outcome::Win) {
        ++wins;
    } else if (decision == engine::Outcome::Loss) {
        ++losses;
    }
    net += profit;
    (profit > 0.0 ? gains : losses_sum) += profit;
    // The first decided trade seeds both extremes, so a period with only losses of -3 and -5 has a
    // best of -3, not 0.
    best = std::max(best.value_or(profit), profit);
    worst = std::min(worst.value_or(profit), profit);
}

double PeriodFigures::win_rate() const {
    return trades == 0 ? 0.0 : static_cast<double>(wins) / trades;
}

std::optional<double> PeriodFigures::profit_factor() const {
    if (trades == 0) {
        return std::nullopt;
    }
    // Gains of 30 and losses of -20 give 30 / 20 = 1.5; the zero test avoids the division.
    return losses_sum == 0.0 ? std::numeric_limits<double>::infinity() : gains / -losses_sum;
}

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
    if (by_month.empty()) {
        return table;
    }
    // Walks inclusively from first to last month, rolling over year ends. Trades in January and
    // April give four rows, two of them zero.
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
