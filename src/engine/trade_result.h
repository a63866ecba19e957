#pragma once

#include "engine/candle_series.h"
#include "signal/signal.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::engine {

// BreakEven: closed at a stop that had moved from the signal's (break-even or trailing stop).
enum class Outcome { Win, Loss, Ambiguous, BreakEven };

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

// The outcome of one evaluated signal. The run fills msg_time and msg_preview.
struct TradeResult {
    signal::Direction direction = signal::Direction::Buy;
    double entry = 0.0;
    std::vector<double> tp_list; // nearest level first
    double tp_used = 0.0;
    int tp_num = 0;
    int tp_total = 0;
    bool used_fallback = false;
    double sl = 0.0;
    std::optional<double> rr;
    Outcome result = Outcome::Win;
    double pnl_pts = 0.0;
    double pnl_win_pts = 0.0;
    double pnl_loss_pts = 0.0;
    Timestamp hit_candle{};
    std::vector<bool> indep_hits;
    double candle_secs = 0.0;
    std::optional<double> pnl_money;  // with risk sizing, absent for AMBIGUOUS
    Timestamp msg_time{};             // the message's time
    std::string msg_preview;          // message text trimmed at both ends
    bool edited_after_result = false; // the message's last edit came after the deciding candle

    bool operator==(const TradeResult&) const = default;
};

} // namespace orvex::engine
