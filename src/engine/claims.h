#pragma once

#include "engine/candle_series.h"
#include "engine/price_arrays.h"
#include "engine/trade_result.h"
#include "signal/follow_up.h"
#include "signal/signal.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::engine {

// What the candles say of a claim in a reply.
enum class ClaimVerdict { Confirmed, Contradicted, CannotTell };

// "confirmed", "contradicted" or "cannot tell".
constexpr std::string_view to_text(ClaimVerdict verdict) {
    switch (verdict) {
    case ClaimVerdict::Confirmed:
        return "confirmed";
    case ClaimVerdict::Contradicted:
        return "contradicted";
    case ClaimVerdict::CannotTell:
        break;
    }
    return "cannot tell";
}

// One claim in a reply to a signal of a run, and its verdict.
struct ClaimRecord {
    std::int64_t reply_id = 0;
    std::int64_t signal_id = 0;
    Timestamp reply_time{};
    signal::Claim claim;
    ClaimVerdict verdict = ClaimVerdict::CannotTell;
    std::string text; // the reply's, trimmed at both ends

    bool operator==(const ClaimRecord&) const = default;
};

// A take-profit, stop or pips claim judged on the signal's own entry, stop and levels as a run
// without options finds them, over the trade's forward window (the reply's time plays no part);
// pips count pip_size price units. A profit claim is judge_profit_claim's. Thread-safe.
ClaimVerdict judge_claim(const CandleSeries& data, Timestamp signal_time, const signal::Signal& sig,
                         std::optional<std::chrono::year_month_day> date_to,
                         const signal::Claim& claim, double pip_size, const PriceArrays& arrays);

// A profit claim on the signal's trade in the run (none: no trade): a WIN confirms it, a LOSS
// contradicts it.
ClaimVerdict judge_profit_claim(std::optional<Outcome> trade);

// A run's claims counted as its summary tells them. Take-profit and pips claims both claim a
// level reached: they are the "TP hits".
struct ClaimTally {
    long claims = 0;
    long tp_claimed = 0;
    long tp_confirmed = 0;
    long tp_contradicted = 0;
    long stops_claimed = 0;
    long wins_that_lost = 0; // signals with a profit claim whose trade is a LOSS

    bool operator==(const ClaimTally&) const = default;
    // The share of TP hits claimed that the candles confirm; none without any.
    std::optional<double> tp_confirmed_share() const;
};

ClaimTally tally_claims(const std::vector<ClaimRecord>& claims);

} // namespace orvex::engine
