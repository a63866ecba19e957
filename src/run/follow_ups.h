#pragma once

#include "engine/claims.h"
#include "engine/instruction.h"
#include "engine/message_verdict.h"
#include "engine/trade_result.h"
#include "signal/follow_up.h"

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace orvex::run {

// A reply that belongs to a signal's trade: the places of both among the period's messages.
struct FollowUp {
    std::size_t reply = 0;
    std::size_t signal = 0;

    bool operator==(const FollowUp&) const = default;
};

// The replies that belong to a signal of the run, in the order read: messages with text that
// are no signal themselves and answer a message of the period read as a signal. Replies to
// anything else, replies to replies included, belong to no trade.
std::vector<FollowUp> follow_ups(const std::vector<engine::MessageVerdict>& messages);

// The instructions of the follow-ups of each signal that has any, by the signal's place, in the
// order they act: by the replies' times, then in the order read, each reply's as written.
std::map<std::size_t, std::vector<engine::TimedInstruction>>
instructions_by_signal(const std::vector<engine::MessageVerdict>& messages,
                       const std::vector<FollowUp>& replies);

// Judges a take-profit, stop or pips claim on the signal's message.
using ClaimJudge = std::function<engine::ClaimVerdict(const engine::MessageVerdict& signal,
                                                      const signal::Claim& claim)>;

// The claim of each follow-up that makes one, in the order of the replies: a profit claim by the
// signal's trade in the run, the others by judge, and none on a signal without price data.
std::vector<engine::ClaimRecord> judge_claims(const std::vector<engine::MessageVerdict>& messages,
                                              const std::vector<FollowUp>& replies,
                                              const ClaimJudge& judge);

// A decided trade whose message was last edited at or after the end of the candle that decided
// it: the text read may not be the one first posted.
bool edited_after_result(const engine::TradeResult& trade,
                         std::optional<engine::Timestamp> edit_time);

} // namespace orvex::run
