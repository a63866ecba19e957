/*
 * Maps a trade's result text to a Decision and a Decision back to its label, and recognises buys
 * by their direction text.
 */
#include "report/trade_decision.h"

namespace orvex::report {

Decision decision_of(const engine::TradeResult& trade) {
    // Labels must match exactly; Other is left out because it is the answer when none does.
    for (const Decision decision : {Decision::Win, Decision::Loss, Decision::Ambiguous}) {
        if (trade.result == decision_label(decision)) {
            return decision;
        }
    }
    return Decision::Other;
}

const char* decision_label(Decision decision) {
    switch (decision) {
    case Decision::Win:
        return "WIN";
    case Decision::Loss:
        return "LOSS";
    case Decision::Ambiguous:
        return "AMBIGUOUS";
    case Decision::Other:
        break;
    }
    return "";
}

bool is_buy(const engine::TradeResult& trade) { return trade.direction == "BUY"; }

} // namespace orvex::report
