/*
 * Checks backtest_signal on random price series against a plain candle-by-candle search, and
 * checks that calls from several threads give the results of one thread. The first test works out
 * entry, window and target by itself, lets scan_outcome find the outcome and compares it field by
 * field; trading_minutes tells it when a gap in the data rules a signal out. The second test draws
 * its calls up front and runs the same list once alone and then on eight threads that share the
 * series and its price arrays. The seeds are fixed, so a failing round comes back with the same
 * standard library, but adding or moving a random draw changes the signals after it.
 */
#include "engine/backtest_signal.h"
#include "engine/series_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

namespace orvex::engine {
namespace {

// The part of a trade's result that the scan can work out by itself; the entry price is compared
// separately.
struct Expected {
    Outcome result;
    Timestamp hit_candle;
    std::vector<bool> indep_hits;
};

// The outcome of a signal entered at `entry_candle`, found by visiting every candle of the
// window.
std::optional<Expected> scan_outcome(const CandleSeries& data, std::size_t entry_candle,
                                     bool is_buy, double stop, const std::vector<double>& levels,
                                     std::size_t target, std::optional<Timestamp> after_window) {
    const auto& t = data.time();
    // Touching the level is enough: a buy's level of 2005 is reached by a high of exactly 2005. A
    // sell looks at the low instead.
    auto reaches = [&](std::size_t i, double level) {
        return is_buy ? data.high()[i] >= level : data.low()[i] <= level;
    };
    // The opposite side of the candle from reaches(), so one wide candle can touch both the stop
    // and a level.
    auto stopped = [&](std::size_t i) {
        return is_buy ? data.low()[i] <= stop : data.high()[i] >= stop;
    };
    std::optional<std::size_t> stop_at;
    std::vector<std::optional<std::size_t>> level_at(levels.size());
    // after_window is the first moment outside the window; without it the scan runs to the end of
    // the data.
    for (std::size_t i = entry_candle; i < data.size() && (!after_window || t[i] < *after_window);
         ++i) {
        // The first touch counts, so an index once set is not replaced by a later candle; the same
        // holds for the levels below.
        if (!stop_at && stopped(i)) {
            stop_at = i;
        }
        for (std::size_t k = 0; k < levels.size(); ++k) {
            if (!level_at[k] && reaches(i, levels[k])) {
                level_at[k] = i;
            }
        }
    }
    Expected e;
    for (const auto& at : level_at) {
        // A level touched in the same candle as the stop still counts as hit. With the stop at
        // candle 7 and levels at 5, 7 and 9 the hits are true, true, false; if the second level is
        // the target, the trade is nevertheless ambiguous.
        e.indep_hits.push_back(at && (!stop_at || *at <= *stop_at));
    }
    // target has to be a valid index into levels; the caller caps it to the last one.
    const auto target_at = level_at[target];
    if (stop_at && target_at && *stop_at == *target_at) {
        e.result = Outcome::Ambiguous;
        e.hit_candle = t[*stop_at];
    } else if (target_at && (!stop_at || *target_at < *stop_at)) {
        e.result = Outcome::Win;
        e.hit_candle = t[*target_at];
    } else if (stop_at) {
        e.result = Outcome::Loss;
        e.hit_candle = t[*stop_at];
    } else {
        // Neither the stop nor the target was touched within the window, so there is no result,
        // even if a nearer level was hit.
        return std::nullopt;
    }
    return e;
}

// The minutes from a to b in which gold trades: not from Friday 21:00 to Sunday 23:00 UTC, nor on
// 25 December or 1 January.
std::chrono::minutes trading_minutes(Timestamp a, Timestamp b) {
    using namespace std::chrono;
    minutes open{0};
    // Counts the starts of open minutes from a, rounded down, up to but not including b. Outside
    // holidays, Friday 20:30 to Sunday 23:10 gives 30 + 10 = 40 minutes.
    for (Timestamp t = floor<minutes>(a); t < b; t += minutes(1)) {
        const auto day = floor<days>(t);
        const year_month_day date{day};
        const weekday wd{day};
        const auto hour = floor<hours>(t - day).count();
        const bool weekend =
            wd == Saturday || (wd == Friday && hour >= 21) || (wd == Sunday && hour < 23);
        const bool holiday = (date.month() == December && date.day() == 25d) ||
                             (date.month() == January && date.day() == 1d);
        open += weekend || holiday ? minutes(0) : minutes(1);
    }
    return open;
}

TEST(BacktestSignalRandomised, AgreesWithAPlainScanOfTheWindow) {
    std::mt19937_64 rng(42);
    std::map<std::string, int> seen;
    for (int round = 0; round < 60; ++round) {
        const std::size_t size = std::uniform_int_distribution<std::size_t>(20, 6000)(rng);
        const auto data = test::random_walk_series(rng, size, 2000.0, 0.5, true);
        const PriceArrays arrays = build_price_arrays(data);
        const auto& t = data.time();
        // Message times in seconds from an hour before the first candle to an hour after the last,
        // so both ends of the data are covered. The division turns microseconds into seconds.
        std::uniform_int_distribution<std::int64_t> offset(
            -3600, (t.back() - t.front()).count() / 1'000'000 + 3600);
        std::uniform_real_distribution<double> wide(0.1, 25.0);
        std::uniform_real_distribution<double> tight(0.05, 0.8); // often inside one candle
        std::uniform_int_distribution<int> level_count(1, 4);
        std::uniform_int_distribution<int> target(1, 5);
        for (int q = 0; q < 200; ++q) {
            const Timestamp s = t.front() + std::chrono::seconds(offset(rng));
            // The reference is the last candle that starts at or before the message, or the first
            // candle if the message precedes the data. The signal candle is the first at or after
            // the message, or size if there is none. With candles at 10:00 and 10:01, a message at
            // 10:00:30 gets 10:00 and 10:01; one at exactly 10:01 gets 10:01 for both.
            const auto after = std::upper_bound(t.begin(), t.end(), s);
            const std::size_t reference =
                after == t.begin() ? 0 : static_cast<std::size_t>(after - t.begin()) - 1;
            const auto signal_candle =
                static_cast<std::size_t>(std::lower_bound(t.begin(), t.end(), s) - t.begin());
            const double m = data.close()[reference];

            // Every fifth signal is a limit order, filled by the signal candle when that holds its
            // price, else by the first candle of the 480 minutes that does; the others enter at
            // the reference close.
            std::optional<double> limit;
            // A market order is scanned from the reference candle itself, a limit order from the
            // candle that fills it.
            std::size_t entry_candle = reference;
            bool entered = true;
            double entry = m;
            if (q % 5 == 4) {
                limit = entry = m + std::uniform_real_distribution<double>(-3.0, 3.0)(rng);
                entered = false;
                for (std::size_t i = signal_candle;
                     i < size && (i == signal_candle || t[i] <= s + std::chrono::minutes(480));
                     ++i) {
                    if (data.low()[i] <= entry && entry <= data.high()[i]) {
                        entry_candle = i;
                        entered = true;
                        break;
                    }
                }
            }
            const bool is_buy = q % 2 == 0;
            // near depends on q % 4 and is_buy on q % 2, so buys and sells both get close and wide
            // distances.
            auto distance = [&, near = q % 4 < 2] { return near ? tight(rng) : wide(rng); };
            const double sign = is_buy ? 1.0 : -1.0;
            std::vector<double> levels;
            for (int k = level_count(rng); k > 0; --k) {
                levels.push_back(entry + sign * distance());
            }
            // Puts the nearest level first for both directions: for a sell at 2000, the levels
            // 1995 and 1998 become 1998, 1995.
            std::sort(levels.begin(), levels.end(),
                      [&](double a, double b) { return sign * a < sign * b; });
            const double stop = entry - sign * distance();
            std::optional<std::chrono::year_month_day> date_to;
            std::optional<Timestamp> after_window;
            if (q % 3 == 0) {
                // The last day runs from the day before the message to three days after it and
                // belongs to the window as a whole, so the window ends at the following midnight.
                // With -1 it ends at or before the message.
                const auto day = std::chrono::floor<std::chrono::days>(s) +
                                 std::chrono::days(std::uniform_int_distribution<int>(-1, 3)(rng));
                date_to = std::chrono::year_month_day(day);
                after_window = day + std::chrono::days(1);
            }
            const int tp_target = target(rng);
            const signal::Signal sig{is_buy ? signal::Direction::Buy : signal::Direction::Sell,
                                     limit,
                                     levels,
                                     stop,
                                     false,
                                     limit.has_value()};

            const auto got =
                backtest_signal(data, s, sig, std::to_string(tp_target), date_to, &arrays);
            // A target beyond the last level means the last level: target 5 with two levels gives
            // min(4, 1) = 1.
            const std::size_t target_index =
                std::min(static_cast<std::size_t>(tp_target - 1), levels.size() - 1);
            // A signal candle more than 8 hours of trading after the message lies beyond a
            // hole in the data: no price data at the message time.
            const bool beyond_hole = signal_candle < size &&
                                     trading_minutes(s, t[signal_candle]) > std::chrono::hours(8);
            // Three reasons for no trade come before the scan: no candle at or after the message,
            // a limit order that was not filled, and a hole in the data.
            const auto expected = signal_candle == size || !entered || beyond_hole
                                      ? std::nullopt
                                      : scan_outcome(data, entry_candle, is_buy, stop, levels,
                                                     target_index, after_window);
            ASSERT_EQ(got.has_value(), expected.has_value()) << "round " << round << " q " << q;
            if (got) {
                // An exact comparison, since the entry should be the close or the limit price
                // itself and not a computed value.
                EXPECT_EQ(got->entry, entry);
                EXPECT_EQ(got->result, expected->result) << "round " << round << " q " << q;
                EXPECT_EQ(got->hit_candle, expected->hit_candle) << "round " << round << " q " << q;
                EXPECT_EQ(got->indep_hits, expected->indep_hits) << "round " << round << " q " << q;
            }
            ++seen[got ? std::string(to_text(got->result)) : "none"];
            if (got && limit) {
                ++seen["limit fill"];
            }
        }
    }
    // The random signals reach every outcome.
    for (const char* outcome : {"WIN", "LOSS", "AMBIGUOUS", "none", "limit fill"}) {
        // Guards against a comparison that passes because hardly any of the 12,000 signals reached
        // some outcome.
        EXPECT_GT(seen[outcome], 50) << outcome;
    }
}

TEST(BacktestSignalRandomised, EightThreadsMatchOneThread) {
    std::mt19937_64 rng(8);
    const auto data = test::random_walk_series(rng, 50000, 2000.0, 0.5, true);
    const PriceArrays arrays = build_price_arrays(data);
    const auto& t = data.time();

    struct Call {
        Timestamp time;
        signal::Signal sig;
        std::string target;
    };
    // The calls are drawn before the first run, so no thread touches the random generator and the
    // runs get identical input.
    std::vector<Call> calls;
    std::uniform_int_distribution<std::size_t> candle(0, data.size() - 1);
    std::uniform_real_distribution<double> distance(0.5, 30.0);
    std::uniform_int_distribution<int> kind(0, 3);
    for (int i = 0; i < 4000; ++i) {
        const std::size_t c = candle(rng);
        const double m = data.close()[c];
        const bool is_buy = i % 2 == 0;
        const double sign = is_buy ? 1.0 : -1.0;
        const int k = kind(rng);
        // Kind 0 carries no entry price; the other kinds place it 0.05 to 3 on the stop's side of
        // the close. The first level lies 0.5 to 30 from the close and the second 30.5 to 60, so
        // they are in order without sorting.
        signal::Signal sig{is_buy ? signal::Direction::Buy : signal::Direction::Sell,
                           k == 0 ? std::nullopt
                                  : std::optional<double>(m - sign * distance(rng) / 10),
                           {m + sign * distance(rng), m + sign * (30.0 + distance(rng))},
                           m - sign * distance(rng),
                           k == 1,
                           k == 2};
        // Thirty seconds after the candle's start. Targets run from 1 to 3 with two levels, so a
        // third of the calls ask for a level beyond the last.
        calls.push_back({t[c] + std::chrono::seconds(30), sig, std::to_string(1 + i % 3)});
    }

    // Reads the shared data and writes to a vector of its own, so simultaneous calls share no
    // result storage.
    auto run_all = [&] {
        std::vector<std::optional<TradeResult>> out;
        out.reserve(calls.size());
        for (const auto& c : calls) {
            out.push_back(backtest_signal(data, c.time, c.sig, c.target, std::nullopt, &arrays));
        }
        return out;
    };
    const auto single = run_all();
    // Equal lists of empty results would show little, so more than 1000 of the 4000 calls must
    // yield a trade.
    ASSERT_GT(std::count_if(single.begin(), single.end(), [](const auto& r) { return r; }), 1000);

    // Has its final size before the threads start: they hold references to the elements, which a
    // growing vector would invalidate.
    std::vector<std::vector<std::optional<TradeResult>>> per_thread(8);
    {
        // The destructor of std::jthread joins, so the end of this block waits for the threads and
        // the comparison below reads finished results.
        std::vector<std::jthread> threads;
        for (auto& out : per_thread) {
            threads.emplace_back([&out, &run_all] { out = run_all(); });
        }
    }
    for (const auto& out : per_thread) {
        EXPECT_EQ(out, single);
    }
}

} // namespace
} // namespace orvex::engine
