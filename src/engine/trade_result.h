#pragma once

#include "engine/candle_series.h"
#include "signal/signal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ratio>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::engine {

// A trade that trade management or an instruction changed is decided by its points; BreakEven
// is such a trade that ended about where it was made safe, at its entry or the offset beyond it.
enum class Outcome : std::uint8_t { Win, Loss, Ambiguous, BreakEven };

// Points within this of a boundary count as on it: they are sums of rounded prices.
inline constexpr double OUTCOME_TOLERANCE_PTS = 0.001;

// The outcome of a decided trade that a stop move, a partial close or an instructed close
// changed, by the points of the whole position before costs: a LOSS below 0, BE from 0 up to the
// break-even offset, a WIN above it.
constexpr Outcome outcome_by_points(double points, double be_offset) {
    if (points < -OUTCOME_TOLERANCE_PTS) {
        return Outcome::Loss;
    }
    return points <= be_offset + OUTCOME_TOLERANCE_PTS ? Outcome::BreakEven : Outcome::Win;
}

// Wins, losses and BE trades are decided and have points; an ambiguous one has none.
constexpr bool is_decided(Outcome outcome) { return outcome != Outcome::Ambiguous; }

// "WIN", "LOSS", "AMBIGUOUS" or "BE", the outcome's text in the terminal and the report.
constexpr std::string_view to_text(Outcome outcome) {
    switch (outcome) {
    case Outcome::Win:
        return "WIN";
    case Outcome::Loss:
        return "LOSS";
    case Outcome::BreakEven:
        return "BE";
    case Outcome::Ambiguous:
        break;
    }
    return "AMBIGUOUS";
}

// The mark of a trade open across a hole in the price data, in the report.
inline constexpr std::string_view HELD_ACROSS_GAP = "held across a gap in the price data";

// The outcome of one evaluated signal. The run fills msg_time and msg_preview. The small fields
// come first, side by side.
struct TradeResult {
    signal::Direction direction = signal::Direction::Buy;
    Outcome result = Outcome::Win;
    bool used_fallback = false;
    bool edited_after_result = false; // the message's last edit came after the deciding candle
    bool held_across_gap = false;     // open across a hole in the price data
    double entry = 0.0;
    std::vector<double> tp_list; // nearest level first
    double tp_used = 0.0;
    int tp_num = 0;
    int tp_total = 0;
    double sl = 0.0;
    std::optional<double> rr;
    double pnl_pts = 0.0;
    double pnl_win_pts = 0.0;
    double pnl_loss_pts = 0.0;
    Timestamp hit_candle{};
    std::vector<bool> indep_hits;
    double candle_secs = 0.0;
    std::optional<double> pnl_money; // with risk sizing, absent for AMBIGUOUS
    Timestamp entry_candle{};        // start of the candle the trade was entered in
    // Where the position's last part closed: the level of a WIN, the stop in force of a LOSS or
    // BE, on the exit side. Absent for AMBIGUOUS.
    std::optional<double> exit_price;
    std::optional<double> r_multiple; // pnl_pts / |entry - sl|, 2 decimals; absent for AMBIGUOUS
    // From the entry candle through the deciding candle, on the exit side: the best and the worst
    // the position could have closed at, in points from the entry.
    double mfe_pts = 0.0;
    double mae_pts = 0.0;
    Timestamp msg_time{};    // the message's time
    std::string msg_preview; // message text trimmed at both ends

    bool operator==(const TradeResult&) const = default;
};

// TP numbers run from 1 to this.
inline constexpr std::size_t MAX_TP_LEVELS = 10;

// A signal's trade with its target at one TP number, as far as the statistics of that TP number
// count it.
struct LevelTrade {
    Outcome result = Outcome::Win;
    double pnl_pts = 0.0; // after costs; 0 for AMBIGUOUS

    bool operator==(const LevelTrade&) const = default;
};

// A signal's trades at the TP numbers 1, 2, ... up to its number of levels (at most
// MAX_TP_LEVELS); a larger TP number closes at the last level, so its trade is the last one.
// Absent where the trade stays open. Empty when the signal cannot be evaluated at any number.
using LevelTrades = std::vector<std::optional<LevelTrade>>;

// Minutes from the entry candle's start to the deciding candle's.
inline double duration_minutes(const TradeResult& trade) {
    return std::chrono::duration<double, std::ratio<60>>(trade.hit_candle - trade.entry_candle)
        .count();
}

// The trade's points over its risk, unrounded; absent for AMBIGUOUS or without a risk.
inline std::optional<double> r_multiple_of(const TradeResult& trade) {
    const double risk = trade.entry > trade.sl ? trade.entry - trade.sl : trade.sl - trade.entry;
    if (trade.result == Outcome::Ambiguous || !(risk > 0.0)) {
        return std::nullopt;
    }
    return trade.pnl_pts / risk;
}

} // namespace orvex::engine
