#pragma once

#include "engine/candle_series.h"
#include "engine/instruction.h"
#include "engine/not_evaluable.h"
#include "engine/price_arrays.h"
#include "engine/trade_options.h"
#include "engine/trade_result.h"
#include "signal/signal.h"

#include <chrono>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace orvex::engine {

// A price is plausible when it differs from the reference price by at most this fraction of it.
inline constexpr double PRICE_TOLERANCE = 0.15;
// A pending limit order waits at most this long for its fill.
inline constexpr int LIMIT_ORDER_TIMEOUT_MINUTES = 480;
// The forward window holds at most this many candles.
inline constexpr std::size_t CANDLES_FORWARD = 500000;
// Stop and target touched in one candle are ambiguous only for candles at least this long.
inline constexpr double AMBIGUITY_MIN_CANDLE_SECS = 30.0;
// An average-price entry must keep at least this fraction of the stop distance of the message.
inline constexpr double MIN_REMAINING_STOP_FRACTION = 0.15;

// Rounds to `decimals` places (0 to 15); a value whose exact binary value lies halfway goes to the
// even digit (0.125 -> 0.12), while 2.675, stored just below, gives 2.67.
double round_half_even(double value, int decimals);

namespace detail {

// A UTC instant, truncated to microseconds.
template <class Duration> Timestamp _normalize_time(std::chrono::sys_time<Duration> t) {
    return std::chrono::floor<std::chrono::microseconds>(t);
}

// A time without zone, taken as UTC.
template <class Duration> Timestamp _normalize_time(std::chrono::local_time<Duration> t) {
    return _normalize_time(std::chrono::sys_time<Duration>{t.time_since_epoch()});
}

// A wall-clock time at a zone `utc_offset` ahead of UTC, converted to UTC.
template <class Duration>
Timestamp _normalize_time(std::chrono::local_time<Duration> t, std::chrono::minutes utc_offset) {
    return _normalize_time(std::chrono::sys_time<Duration>{t.time_since_epoch()} - utc_offset);
}

// (index, used_fallback) of the TP number `tp_target` (1..10) in `tp_list`: the last level with
// used_fallback true when the list is shorter. Throws std::invalid_argument for a number below 1.
std::pair<int, bool> _resolve_tp_index(const std::vector<double>& tp_list, int tp_target);
// The same for the number's text ("1".."10"); throws std::invalid_argument for a text that is
// not a whole number of at least 1.
std::pair<int, bool> _resolve_tp_index(const std::vector<double>& tp_list,
                                       std::string_view tp_target);

} // namespace detail

// The simulated trade, or why there is none.
using Evaluation = std::variant<TradeResult, NotEvaluable>;

// The evaluation at the TP target, and the trades at every TP number found on the way.
struct SweptEvaluation {
    Evaluation at_target;
    LevelTrades levels;
};

// Simulates one signal posted at `signal_time_utc`. `_arrays` are those of `data`; without them
// they are built for this call alone. Safe to call from several threads at once on one series.
// An invalid `tp_target` throws as in _resolve_tp_index. `options` add the spread (the candles
// are bids, a BUY fills on the ask and a SELL closes on it), the commission, trade management
// and sizing; at their defaults the trade is simulated as without them. `instructions`, from the
// replies to the signal in the order they act, can cancel the pending order, move its stop and
// close it in whole or in part; a trade they change is decided by its points.
Evaluation evaluate_signal(const CandleSeries& data, Timestamp signal_time_utc,
                           const signal::Signal& sig, int tp_target,
                           std::optional<std::chrono::year_month_day> date_to,
                           const PriceArrays* _arrays = nullptr, const TradeOptions& options = {},
                           std::span<const TimedInstruction> instructions = {});

// evaluate_signal with the signal's trade at every TP number as well, from the same fill and
// touches: what a run with each TP target would have made of the signal.
SweptEvaluation evaluate_signal_levels(const CandleSeries& data, Timestamp signal_time_utc,
                                       const signal::Signal& sig, int tp_target,
                                       std::optional<std::chrono::year_month_day> date_to,
                                       const PriceArrays* _arrays, const TradeOptions& options,
                                       std::span<const TimedInstruction> instructions = {});

// A signal's trade as a run without options finds it, before the walk: its fill, its levels and
// its forward window, as positions in the series.
struct TradeFrame {
    std::size_t entry_candle = 0;
    double entry = 0.0;
    std::vector<double> levels; // the trade's TP list, nearest first
    std::size_t window_end = 0; // one past the window's last candle; after entry_candle
};

// The frame of the signal's plain trade, or why the signal cannot be evaluated up to its walk.
std::variant<TradeFrame, NotEvaluable>
trade_frame(const CandleSeries& data, Timestamp signal_time_utc, const signal::Signal& sig,
            std::optional<std::chrono::year_month_day> date_to, const PriceArrays& arrays);

// evaluate_signal's trade for the TP number in its text ("1".."10", else throws as
// _resolve_tp_index does); nothing when the signal cannot be evaluated.
std::optional<TradeResult> backtest_signal(const CandleSeries& data, Timestamp signal_time_utc,
                                           const signal::Signal& sig, std::string_view tp_target,
                                           std::optional<std::chrono::year_month_day> date_to,
                                           const PriceArrays* _arrays = nullptr,
                                           const TradeOptions& options = {});

} // namespace orvex::engine
