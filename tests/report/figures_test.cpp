/*
 * Checks the figures a report is built from: short texts, the running equity of the trades, and
 * the totals by month, year and side. The trades come from one helper that fixes close time,
 * outcome, points, side and message time, and each test feeds a handful of them to equity_rows or
 * monthly_table. The expected numbers are small enough to add up by hand, so a changed rule shows
 * as a changed number.
 */
#include "engine/record_builders.h"
#include "report/equity.h"
#include "report/monthly.h"
#include "report/value_forms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace orvex::report {
namespace {

using engine::TradeResult;
using namespace std::chrono;

using engine::Outcome;
using signal::Direction;

// msg_time stays at the clock's epoch unless given; the equity test gives it to trades that close
// in the same hour, where it settles their order.
TradeResult closed(sys_days day, int hour, Outcome result, double pnl,
                   Direction side = Direction::Buy, engine::Timestamp msg_time = {}) {
    return engine::test::TradeBuilder(result, pnl)
        .closed_at(day + hours{hour})
        .side(side)
        .message_at(msg_time);
}

TEST(ValueForms, OneLineAndMonthTexts) {
    EXPECT_EQ(one_line("  GOLD BUY\n\n TP1 2036\t SL 2026  ", 90), "GOLD BUY TP1 2036 SL 2026");
    EXPECT_EQ(one_line("abcdef", 6), "abcdef");
    // The limit counts the characters kept and the ellipsis comes on top: seven characters with a
    // limit of 6 give six and the ellipsis.
    EXPECT_EQ(one_line("abcdefg", 6), "abcdef…");
    EXPECT_EQ(one_line("ab cd", 2), "ab…"); // the cut falls on the blank
    EXPECT_EQ(one_line("€€€€", 3), "€€€…"); // characters, not bytes
    EXPECT_EQ(one_line("", 5), "");
    EXPECT_EQ(month_text(2024y / March), "2024-03");
    // The seconds are cut, not rounded: 08:14:59 stays 08:14.
    EXPECT_EQ(msg_time_text(sys_days{2024y / March / 5} + hours{8} + minutes{14} + seconds{59}),
              "2024-03-05 08:14 UTC");
}

TEST(EquityRows, DecidedTradesInCloseOrderFromZero) {
    const sys_days day{2024y / March / 4};
    const std::vector<TradeResult> results{
        closed(day, 9, Outcome::Win, 5.0, Direction::Buy, day + hours{8}),
        closed(day, 5, Outcome::Loss, -10.0, Direction::Sell, day + hours{4}),
        closed(day, 6, Outcome::Ambiguous, 0.0),
        closed(day, 9, Outcome::Win, 1.0, Direction::Buy,
               day + hours{7}), // same close, earlier message
        closed(day, 12, Outcome::Loss, -4.0),
        closed(day, 14, Outcome::Win, 9.0),
    };
    // Close order: -10, +1, +5, -4, +9; the peak starts at 0, before the first.
    const std::vector<EquityRow> want{
        {1, -10.0, -10.0, 0.0, -10.0}, {3, 1.0, -9.0, 0.0, -9.0}, {0, 5.0, -4.0, 0.0, -4.0},
        {4, -4.0, -8.0, 0.0, -8.0},    {5, 9.0, 1.0, 1.0, 0.0},
    };
    // The first number of a row is the trade's index in the input, so 2, the ambiguous trade, is
    // missing. Trades 3 and 0 both close at 9:00, and 3 comes first because its message is from
    // 7:00. The last number is the running sum less the peak: -9 - 0 = -9.
    EXPECT_EQ(equity_rows(results), want);
    EXPECT_TRUE(equity_rows({closed(day, 1, Outcome::Ambiguous, 0.0)}).empty());
}

TEST(EquityRows, ReturnToAnEarlierPeakHasNoDrawdownLeft) {
    const sys_days day{2024y / March / 4};
    std::vector<TradeResult> results;
    for (const double pnl : {0.1, 0.2, -0.3, 0.3}) {
        // The current size serves as the closing hour, so the trades close at 0, 1, 2 and 3
        // o'clock and keep their input order.
        results.push_back(closed(day, static_cast<int>(results.size()),
                                 pnl > 0 ? Outcome::Win : Outcome::Loss, pnl));
    }
    const std::vector<EquityRow> rows = equity_rows(results);
    ASSERT_EQ(rows.size(), 4u);
    // EXPECT_EQ is exact here. In doubles 0.1 + 0.2 is slightly more than 0.3, and after -0.3 and
    // +0.3 the sum must stand on that same peak, without a rounding remainder.
    EXPECT_EQ(rows[3].drawdown, 0.0);
    EXPECT_EQ(rows[3].cumulative, rows[3].peak);
}

TEST(MonthlyTable, MonthsWithGapsYearsAndSides) {
    const std::vector<TradeResult> results{
        closed(sys_days{2023y / December / 31}, 23, Outcome::Win, 4.0, Direction::Buy),
        closed(sys_days{2023y / December / 2}, 1, Outcome::Loss, -2.0, Direction::Sell),
        closed(sys_days{2024y / March / 1}, 0, Outcome::Win, 3.0, Direction::Sell),
        closed(sys_days{2024y / March / 9}, 0, Outcome::Ambiguous, 0.0, Direction::Buy),
    };
    const MonthlyTable table = monthly_table(results);
    // December to March makes four rows, as January and February get empty ones between the two
    // months with trades.
    ASSERT_EQ(table.months.size(), 4u);
    EXPECT_EQ(table.months[0].month, 2023y / December);
    EXPECT_EQ(table.months[3].month, 2024y / March);
    const PeriodFigures& december = table.months[0].all;
    EXPECT_EQ(
        (std::vector<int>{december.trades, december.wins, december.losses, december.ambiguous}),
        (std::vector<int>{2, 1, 1, 0}));
    EXPECT_EQ(december.net, 2.0);
    EXPECT_EQ(december.win_rate(), 0.5);
    // Points won over points lost: 4 / 2.
    EXPECT_EQ(december.profit_factor(), 2.0);
    EXPECT_EQ(december.best, 4.0);
    EXPECT_EQ(december.worst, -2.0);
    EXPECT_EQ(table.months[0].buy.net, 4.0);
    EXPECT_EQ(table.months[0].sell.net, -2.0);
    for (const int gap : {1, 2}) {
        EXPECT_EQ(table.months[gap].all, PeriodFigures{}) << gap;
        EXPECT_EQ(table.months[gap].all.profit_factor(), std::nullopt);
        EXPECT_EQ(table.months[gap].all.win_rate(), 0.0);
    }
    const PeriodFigures& march = table.months[3].all;
    // An ambiguous trade is counted apart and not among the trades, so March has one of each.
    EXPECT_EQ((std::vector<int>{march.trades, march.ambiguous}), (std::vector<int>{1, 1}));
    // A win without a loss gives infinity, while a month with neither gives no factor at all, as
    // in the gap months above.
    EXPECT_EQ(march.profit_factor(), std::numeric_limits<double>::infinity());
    EXPECT_EQ(table.months[3].buy.ambiguous, 1);

    ASSERT_EQ(table.years.size(), 2u);
    EXPECT_EQ(table.years[0].year, 2023y);
    // December is the only month of 2023 with trades, so the year's figures must equal the
    // month's.
    EXPECT_EQ(table.years[0].all, december);
    EXPECT_EQ(table.years[1].all, march);
    EXPECT_EQ(table.overall.all.trades, 3);
    // 4 - 2 + 3 over the three decided trades.
    EXPECT_EQ(table.overall.all.net, 5.0);
    EXPECT_EQ(table.overall.sell.trades, 2);
}

TEST(MonthlyTable, EmptyWithoutRecords) {
    const MonthlyTable table = monthly_table({});
    EXPECT_TRUE(table.months.empty());
    EXPECT_TRUE(table.years.empty());
    EXPECT_EQ(table.overall, PeriodRow{});
}

} // namespace
} // namespace orvex::report
