#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::signal {

// What a reply to a signal tells its readers to do with the trade.
enum class InstructionKind { BreakEven, NewStop, Close, PartialClose, Cancel };

struct Instruction {
    InstructionKind kind = InstructionKind::Close;
    double price = 0.0;   // NewStop: the new stop
    double percent = 0.0; // PartialClose: the share of the open part closed, above 0 and below 100

    bool operator==(const Instruction&) const = default;
};

// The instructions of a reply in the order written; letter case does not matter. Never throws;
// thread-safe.
std::vector<Instruction> read_instructions(std::string_view text);

// What a reply claims of the trade: a take-profit level reached, the stop hit, a move of some
// pips in the trade's favour, or a close in profit.
enum class ClaimKind { TakeProfit, StopLoss, Pips, Profit };

struct Claim {
    ClaimKind kind = ClaimKind::Profit;
    int tp = 0;        // TakeProfit: the highest level claimed, 1 to 10
    double pips = 0.0; // Pips: the distance claimed, above 0

    bool operator==(const Claim&) const = default;
};

// The claim of a reply: of the kinds that match, the first in the order of ClaimKind. Never
// throws; thread-safe.
std::optional<Claim> read_claim(std::string_view text);

// "TP 2", "SL", "+39 pips" or "profit".
std::string to_text(const Claim& claim);

} // namespace orvex::signal
