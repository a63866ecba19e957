/*
 * Links replies to the signals they answer and reads what those replies say. follow_ups() comes
 * first and yields pairs of positions in the message list; the other steps take these pairs
 * together with the same, unchanged list, either to collect instructions per signal or to judge
 * claims. A separate check compares an edit's time with a trade's result.
 */
#include "run/follow_ups.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <unordered_map>

namespace orvex::run {

std::vector<FollowUp> follow_ups(const std::vector<engine::MessageVerdict>& messages) {
    // A chat's ids are unique; where a file repeats one, its first message counts.
    std::unordered_map<std::int64_t, std::size_t> signals;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        // A forwarded post's signal that the settings leave out is none of the run's.
        if (messages[k].signal && messages[k].verdict != engine::Verdict::Forwarded) {
            // try_emplace leaves an existing entry alone, which keeps the first message of a
            // repeated id. The map is filled before replies are looked up, so a reply may stand
            // ahead of its signal.
            signals.try_emplace(messages[k].id, k);
        }
    }
    std::vector<FollowUp> out;
    for (std::size_t k = 0; k < messages.size(); ++k) {
        const engine::MessageVerdict& m = messages[k];
        // A reply that is itself a signal starts its own trade and is not a follow-up.
        if (!m.reply_to || m.signal || m.verdict == engine::Verdict::NoText) {
            continue;
        }
        if (const auto found = signals.find(*m.reply_to); found != signals.end()) {
            out.push_back({k, found->second});
        }
    }
    return out;
}

std::map<std::size_t, std::vector<engine::TimedInstruction>>
instructions_by_signal(const std::vector<engine::MessageVerdict>& messages,
                       const std::vector<FollowUp>& replies) {
    std::vector<FollowUp> in_time = replies;
    // The sort is stable, so replies with equal times keep their order in the pairs.
    std::stable_sort(in_time.begin(), in_time.end(), [&](const FollowUp& a, const FollowUp& b) {
        return messages[a.reply].time < messages[b.reply].time;
    });
    std::map<std::size_t, std::vector<engine::TimedInstruction>> out;
    for (const FollowUp& f : in_time) {
        const engine::MessageVerdict& reply = messages[f.reply];
        for (const signal::Instruction& what : signal::read_instructions(reply.text)) {
            out[f.signal].push_back({reply.time, what});
        }
    }
    return out;
}

std::vector<engine::ClaimRecord> judge_claims(const std::vector<engine::MessageVerdict>& messages,
                                              const std::vector<FollowUp>& replies,
                                              const ClaimJudge& judge) {
    std::vector<engine::ClaimRecord> out;
    for (const FollowUp& f : replies) {
        const engine::MessageVerdict& reply = messages[f.reply];
        const auto claim = signal::read_claim(reply.text);
        if (!claim) {
            continue;
        }
        const engine::MessageVerdict& signal = messages[f.signal];
        // Stays CannotTell when the signal has no price data, except for profit claims, which are
        // judged by the signal's result without calling judge.
        engine::ClaimVerdict verdict = engine::ClaimVerdict::CannotTell;
        if (claim->kind == signal::ClaimKind::Profit) {
            verdict = engine::judge_profit_claim(signal.result);
        } else if (signal.verdict != engine::Verdict::NoPriceData) {
            verdict = judge(signal, *claim);
        }
        out.push_back({reply.id, signal.id, reply.time, *claim, verdict, reply.text});
    }
    return out;
}

bool edited_after_result(const engine::TradeResult& trade,
                         std::optional<engine::Timestamp> edit_time) {
    if (!edit_time) {
        return false;
    }
    // With hit_candle at 10:00:00 and candle_secs 60, an edit at 10:00:59 gives false and one at
    // 10:01:00 true.
    const auto candle = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::duration<double>(trade.candle_secs));
    return *edit_time >= trade.hit_candle + candle;
}

} // namespace orvex::run
