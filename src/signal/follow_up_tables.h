#pragma once

#include "signal/follow_up.h"
#include "signal/pattern.h"

#include <string_view>
#include <vector>

namespace orvex::signal {

// In the phrases below, <SL> stands for a name of the stop and <PRICE> for a stop price (group 1).
inline constexpr std::string_view STOP_NAME = R"((?:stop[\s\-]?loss|stoploss|stop|sl))";
// Three to five digits with optional decimals, not part of a longer number; "055" is no price.
inline constexpr std::string_view STOP_PRICE = R"(([1-9][0-9]{2,4}(?:\.[0-9]+)?)(?![0-9]))";

// What a phrase's group 1 holds.
enum class PhraseValue { None, Price, Percent };

struct InstructionPhrase {
    InstructionKind kind;
    std::string_view pattern;
    PhraseValue value = PhraseValue::None;
    double percent = 0.0; // a partial close that names no number ("close half")
};

// Read from left to right; where two phrases start at one place, the earlier row wins.
inline constexpr InstructionPhrase INSTRUCTION_PHRASES[] = {
    // "SL to be moved later" is no break-even.
    {InstructionKind::BreakEven,
     R"(\b<SL>\s+(?:to|at)\s+(?:entry|break[\s\-]?even|be(?!\s+\p{L}+ed\b))\b)"},
    {InstructionKind::BreakEven, R"(\bbreak[\s\-]?even\s+now\b)"},
    {InstructionKind::NewStop, R"(\b<SL>\s+to\s*[:=@]?\s*<PRICE>)", PhraseValue::Price},
    {InstructionKind::NewStop, R"(\bnew\s+<SL>\s*[:=@]?\s*<PRICE>)", PhraseValue::Price},
    {InstructionKind::NewStop, R"(\b<SL>\s*[:=@]?\s*<PRICE>\s+now\b)", PhraseValue::Price},
    {InstructionKind::Close,
     R"(\b(?:close\s+(?:now|all|everything|at\s+market)|exit\s+(?:now|all))\b)"},
    {InstructionKind::PartialClose, R"(\bclose\s+half\b)", PhraseValue::None, 50.0},
    {InstructionKind::PartialClose, R"(\btake\s+partials?\b)", PhraseValue::None, 50.0},
    // 100 % closes the whole open part; a share outside (0, 100] is no instruction.
    {InstructionKind::PartialClose, R"(\b(?:close|take)\s+([0-9]{1,3}(?:\.[0-9]+)?)\s*%)",
     PhraseValue::Percent},
    {InstructionKind::Cancel, R"(\b(?:cancel(?:l?ed)?|deleted?)\b)"},
};

// A take-profit level named by its number ("TP 3", "tp#2"; group 1), and what claims it reached
// when it follows on the same line.
inline constexpr std::string_view TP_LEVEL = R"(\btp\s*#?\s*(10|[1-9])(?![0-9]))";
inline constexpr std::string_view TP_REACHED =
    R"(\b(?:hit|done|smashed|reached|achieved|secured|booked)\b|\x{2705}|\x{1F3AF})";

struct ClaimPhrase {
    ClaimKind kind;
    std::string_view pattern; // for Pips, group 1 is the number of pips
};

// Take-profit claims come before these (TP_LEVEL); the first kind that matches is the claim.
inline constexpr ClaimPhrase CLAIM_PHRASES[] = {
    {ClaimKind::StopLoss, R"(\b<SL>\s+(?:hit|touched|taken)\b)"},
    {ClaimKind::StopLoss, R"(\bhit\s+(?:the\s+)?<SL>\b)"},
    {ClaimKind::StopLoss, R"(\bstopped\s+out\b)"},
    {ClaimKind::Pips, R"(\+\s?([0-9]+(?:\.[0-9]+)?)\s*pips?\b)"},
    {ClaimKind::Profit, R"(\bclosed\s+(?:in|with)\s+profits?\b)"},
    {ClaimKind::Profit, R"(\bprofits?\s+(?:booked|secured|taken)\b)"},
};

// The phrases compiled, built on first use (thread-safe), then only read.
struct FollowUpTables {
    std::vector<Pattern> INSTRUCTION_PATTERNS; // one per row of INSTRUCTION_PHRASES
    Pattern TP_LEVEL_PAT;
    Pattern TP_REACHED_PAT;
    std::vector<Pattern> CLAIM_PATTERNS; // one per row of CLAIM_PHRASES
};

const FollowUpTables& follow_up_tables();

} // namespace orvex::signal
