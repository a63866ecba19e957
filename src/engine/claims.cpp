/*
 * Checks claims made about a signal against the price candles and counts the verdicts. judge_claim
 * takes the signal's plain trade from trade_frame, finds the first candles that touch the stop and
 * the claimed level, and compares their positions. Profit claims stay undecided there;
 * judge_profit_claim settles them from a trade's outcome. tally_claims works on records that
 * already carry their verdicts.
 */
#include "engine/claims.h"

#include "engine/backtest_signal.h"

#include <set>
#include <variant>

namespace orvex::engine {

namespace {

// The first candles of the frame's window that touch the signal's stop and that reach `level`.
struct Touches {
    std::optional<std::size_t> stop;
    std::optional<std::size_t> level;
};

// Both searches start at the entry candle itself and compare raw candle prices without a spread,
// in line with the frame's trade without options.
Touches touches(const PriceArrays& a, const TradeFrame& f, bool buy, double stop, double level) {
    const std::size_t from = f.entry_candle;
    const std::size_t end = f.window_end;
    if (buy) {
        return {a.first_low_at_most(from, end, stop), a.first_high_at_least(from, end, level)};
    }
    return {a.first_high_at_least(from, end, stop), a.first_low_at_most(from, end, level)};
}

// A level claimed reached: reached no later than the candle of the first stop touch, as the TP
// hit rates count it.
ClaimVerdict level_verdict(const Touches& t) {
    // A tie goes to the level: both first touched in candle 7 confirms, while stop in 5 and level
    // in 7 contradicts.
    if (t.level && (!t.stop || *t.level <= *t.stop)) {
        return ClaimVerdict::Confirmed;
    }
    return t.stop ? ClaimVerdict::Contradicted : ClaimVerdict::CannotTell;
}

// The stop claimed hit: touched in an earlier candle than any that reaches the last level.
ClaimVerdict stop_verdict(const Touches& t) {
    // Strict on both sides, so a first touch of both in the same candle leaves the order unknown
    // and ends in CannotTell.
    if (t.stop && (!t.level || *t.stop < *t.level)) {
        return ClaimVerdict::Confirmed;
    }
    if (t.level && (!t.stop || *t.level < *t.stop)) {
        return ClaimVerdict::Contradicted;
    }
    return ClaimVerdict::CannotTell;
}

} // namespace

ClaimVerdict judge_claim(const CandleSeries& data, Timestamp signal_time, const signal::Signal& sig,
                         std::optional<std::chrono::year_month_day> date_to,
                         const signal::Claim& claim, double pip_size, const PriceArrays& arrays) {
    const auto framed = trade_frame(data, signal_time, sig, date_to, arrays);
    const auto* frame = std::get_if<TradeFrame>(&framed);
    if (frame == nullptr) {
        return ClaimVerdict::CannotTell;
    }
    const bool buy = sig.direction == signal::Direction::Buy;
    switch (claim.kind) {
    case signal::ClaimKind::TakeProfit: {
        // TP numbers count from 1. A number past the list is not judged by the last level, unlike
        // the fallback of _resolve_tp_index.
        if (static_cast<std::size_t>(claim.tp) > frame->levels.size()) {
            return ClaimVerdict::CannotTell;
        }
        const double level = frame->levels[static_cast<std::size_t>(claim.tp) - 1];
        return level_verdict(touches(arrays, *frame, buy, sig.sl, level));
    }
    case signal::ClaimKind::Pips: {
        const double distance = claim.pips * pip_size;
        // Measured from the fill: entry 2000, 50 pips of 0.1 give 2005 for a BUY and 1995 for a
        // SELL.
        const double level = buy ? frame->entry + distance : frame->entry - distance;
        return level_verdict(touches(arrays, *frame, buy, sig.sl, level));
    }
    case signal::ClaimKind::StopLoss:
        // Levels run nearest first, so back() is the furthest target.
        return stop_verdict(touches(arrays, *frame, buy, sig.sl, frame->levels.back()));
    case signal::ClaimKind::Profit:
        break;
    }
    return ClaimVerdict::CannotTell;
}

// An empty optional equals neither outcome and so gives CannotTell.
ClaimVerdict judge_profit_claim(std::optional<Outcome> trade) {
    if (trade == Outcome::Win) {
        return ClaimVerdict::Confirmed;
    }
    return trade == Outcome::Loss ? ClaimVerdict::Contradicted : ClaimVerdict::CannotTell;
}

std::optional<double> ClaimTally::tp_confirmed_share() const {
    // No claims yields an empty result, not a share of 0.
    if (tp_claimed == 0) {
        return std::nullopt;
    }
    return static_cast<double>(tp_confirmed) / static_cast<double>(tp_claimed);
}

ClaimTally tally_claims(const std::vector<ClaimRecord>& claims) {
    ClaimTally out;
    // Keyed by signal, so several contradicted profit claims on one signal count as one loss.
    std::set<std::int64_t> lost;
    for (const ClaimRecord& c : claims) {
        ++out.claims;
        switch (c.claim.kind) {
        case signal::ClaimKind::TakeProfit:
        case signal::ClaimKind::Pips:
            ++out.tp_claimed;
            // A CannotTell verdict raises only tp_claimed, so it lowers the confirmed share: 2
            // confirmed, 1 contradicted and 1 undecided give 0.5.
            out.tp_confirmed += c.verdict == ClaimVerdict::Confirmed ? 1 : 0;
            out.tp_contradicted += c.verdict == ClaimVerdict::Contradicted ? 1 : 0;
            break;
        case signal::ClaimKind::StopLoss:
            ++out.stops_claimed;
            break;
        case signal::ClaimKind::Profit:
            if (c.verdict == ClaimVerdict::Contradicted) {
                lost.insert(c.signal_id);
            }
            break;
        }
    }
    out.wins_that_lost = static_cast<long>(lost.size());
    return out;
}

} // namespace orvex::engine
