/*
 * Checks how evaluate_signal treats a message that falls near missing candles. A synthetic series
 * has a flat block, a hole and a block that reaches the target; a table moves the message around
 * the hole and expects either a refusal for lack of prices or a win with a flag telling whether
 * the trade was held across the gap. The second test checks the limit itself, longest_data_gap,
 * and a daily series where a longer wait is accepted.
 */
#include "engine/backtest_signal.h"
#include "engine/market_hours.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

namespace orvex::engine {
namespace {

using namespace std::chrono;
using test::Bar;

const Bar FLAT{2350.0, 2350.0, 2350.0, 2350.0};
// The high passes the 2360 target while the low stays above the 2340 stop, so a trade open in this
// candle can only win.
const Bar UP_TO_2361{2350.0, 2361.0, 2349.0, 2355.0};

Timestamp at(year_month_day day, hours h, minutes m = minutes{0}) { return sys_days{day} + h + m; }

// Ten flat candles from `first`, then ten that reach 2361 from `second`.
CandleSeries two_blocks(Timestamp first, Timestamp second) {
    CandleSeries::Columns c;
    for (int i = 0; i < 20; ++i) {
        c.time.push_back(i < 10 ? first + minutes(i) : second + minutes(i - 10));
        const Bar& b = i < 10 ? FLAT : UP_TO_2361;
        c.open.push_back(b.open);
        c.high.push_back(b.high);
        c.low.push_back(b.low);
        c.close.push_back(b.close);
        c.volume.push_back(1.0);
    }
    return CandleSeries(std::move(c));
}

const signal::Signal MARKET_BUY{signal::Direction::Buy, 2350.0, {2360.0}, 2340.0, true, false};

TEST(DataGap, ASignalCandleBeyondAHoleIsNoPriceDataAtTheMessage) {
    // Monday 4 March 2024 10:00 to 10:09, then Wednesday 10:00 on: a hole of two days.
    const auto weekdays =
        two_blocks(at(2024y / March / 4d, hours{10}), at(2024y / March / 6d, hours{10}));
    // Friday 8 March 20:50 to 20:59, then the market's Sunday open at 23:00.
    const auto weekend = two_blocks(at(2024y / March / 8d, hours{20}, minutes{50}),
                                    at(2024y / March / 10d, hours{23}));
    struct Case {
        const char* name;
        // A reference, so both series must outlive the table.
        const CandleSeries& data;
        Timestamp message;
        std::optional<bool> held_across_gap; // absent: not evaluable
    };
    // A message needs a candle within 8 hours: 02:30 to 10:00 is 7.5 and passes, 01:00 to 10:00 is
    // 9 and fails. Saturday noon is 35 hours before Sunday 23:00 yet is evaluated, and a hold over
    // the weekend is not flagged, so the market's closed time is treated apart from a hole.
    const Case cases[] = {
        {"before the hole, closed after it", weekdays,
         at(2024y / March / 4d, hours{10}, minutes{5}), true},
        {"inside the hole", weekdays, at(2024y / March / 5d, hours{12}), std::nullopt},
        {"7.5 hours before the data resumes", weekdays,
         at(2024y / March / 6d, hours{2}, minutes{30}), false},
        {"9 hours before the first candle", weekdays, at(2024y / March / 4d, hours{1}),
         std::nullopt},
        {"1 hour before the first candle", weekdays, at(2024y / March / 4d, hours{9}), true},
        {"on Saturday: filled at Sunday's open", weekend, at(2024y / March / 9d, hours{12}), false},
        {"on Friday evening: held over the weekend", weekend,
         at(2024y / March / 8d, hours{20}, minutes{55}), false},
    };
    for (const Case& c : cases) {
        const Evaluation e = evaluate_signal(c.data, c.message, MARKET_BUY, 1, std::nullopt);
        if (!c.held_across_gap) {
            ASSERT_TRUE(std::holds_alternative<NotEvaluable>(e)) << c.name;
            EXPECT_EQ(std::get<NotEvaluable>(e), NotEvaluable::NoPriceDataAtMessage) << c.name;
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<TradeResult>(e)) << c.name;
        EXPECT_EQ(std::get<TradeResult>(e).result, Outcome::Win) << c.name;
        EXPECT_EQ(std::get<TradeResult>(e).held_across_gap, *c.held_across_gap) << c.name;
    }
    EXPECT_EQ(to_text(NotEvaluable::NoPriceDataAtMessage), "no price data at the message time");
}

TEST(DataGap, LongerCandlesAllowThreeCandleLengths) {
    // Three 60-second candles would allow only 3 minutes, so 8 hours applies instead; three daily
    // candles give 72 hours.
    EXPECT_EQ(longest_data_gap(60.0), hours{8});
    EXPECT_EQ(longest_data_gap(86400.0), hours{72});
    // Daily candles: a message at noon waits twelve hours for the next day's candle.
    const auto daily = test::make_series(std::vector<Bar>(12, UP_TO_2361),
                                         at(2024y / March / 4d, hours{0}), days{1});
    const Evaluation e =
        evaluate_signal(daily, at(2024y / March / 5d, hours{12}), MARKET_BUY, 1, std::nullopt);
    EXPECT_TRUE(std::holds_alternative<TradeResult>(e));
}

} // namespace
} // namespace orvex::engine
