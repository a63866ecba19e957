#pragma once

#include "engine/claims.h"
#include "engine/stats.h"
#include "engine/trade_result.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace orvex::report {

// Channels with fewer decided trades are listed after the others, unranked.
inline constexpr int MIN_RANKED_TRADES = 30;

// One channel's backtest, as a comparison shows it.
struct ChannelFigures {
    std::string channel;
    long messages = 0;      // messages with text in the period
    long signals_found = 0; // messages read as a signal
    std::vector<engine::TradeResult> results;
    std::optional<engine::Stats> stats;            // absent when no signal was evaluated
    std::optional<std::filesystem::path> workbook; // the channel's own report, when written
    engine::ClaimTally claims;                     // of the claims in replies to its signals

    // Wins, losses and BE trades.
    int decided() const { return stats ? stats->total + stats->breakevens : 0; }
    bool ranked() const { return decided() >= MIN_RANKED_TRADES; }
};

// Orders the channels by expectancy, highest first, those with too few decided trades after the
// others; channels of equal expectancy keep their order.
void rank_channels(std::vector<ChannelFigures>& channels);

// Everything one comparison workbook is made of.
struct ComparisonRequest {
    std::vector<ChannelFigures> channels; // ranked
    std::filesystem::path path;
    int tp_target = 10;
    double tz_offset = 0.0;
};

} // namespace orvex::report
