#pragma once

#include "engine/candle_series.h"

#include <optional>
#include <string>
#include <vector>

namespace orvex::engine {

// The outcome of one evaluated signal. The run fills msg_time and msg_preview.
struct TradeResult {
    std::string direction; // "BUY" or "SELL"
    double entry = 0.0;
    std::vector<double> tp_list; // nearest level first
    double tp_used = 0.0;
    int tp_num = 0;
    int tp_total = 0;
    bool used_fallback = false;
    double sl = 0.0;
    std::optional<double> rr;
    std::string result; // "WIN", "LOSS" or "AMBIGUOUS"
    double pnl_pts = 0.0;
    double pnl_win_pts = 0.0;
    double pnl_loss_pts = 0.0;
    Timestamp hit_candle{};
    std::vector<bool> indep_hits;
    double candle_secs = 0.0;
    std::string msg_time;    // "%Y-%m-%d %H:%M UTC"
    std::string msg_preview; // message text trimmed at both ends

    bool operator==(const TradeResult&) const = default;
};

} // namespace orvex::engine
