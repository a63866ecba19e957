/*
 * Reads replies to a signal with pattern tables: read_instructions lists what a reply tells its
 * readers to do, read_claim picks the one thing it says has happened. Both first pass the text
 * through as_valid_utf8 and then work on offsets into that result. The patterns are compiled once
 * from the phrase rows and share their indices, so a match found by pattern number leads back to
 * the row that gives its meaning.
 */
#include "signal/follow_up.h"

#include "signal/follow_up_tables.h"
#include "signal/unicode_text.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <optional>

namespace orvex::signal {

namespace {

// The phrase with its <SL> and <PRICE> filled in.
std::string expanded(std::string_view phrase) {
    std::string out(phrase);
    for (const auto& [token, text] : {std::pair{std::string_view("<SL>"), STOP_NAME},
                                      std::pair{std::string_view("<PRICE>"), STOP_PRICE}}) {
        // The search resumes behind the inserted text, so a replacement is not scanned again.
        // STOP_NAME has no capturing group, which leaves the price or number of a phrase as group
        // 1.
        for (auto at = out.find(token); at != std::string::npos; at = out.find(token, at)) {
            out.replace(at, token.size(), text);
            at += text.size();
        }
    }
    return out;
}

// Keeps the order of the rows, since callers use one index for both the row and its pattern.
template <class Rows> std::vector<Pattern> compiled(const Rows& rows) {
    std::vector<Pattern> out;
    for (const auto& row : rows) {
        out.emplace_back(expanded(row.pattern));
    }
    return out;
}

// ASCII digits with at most one "." between them, as the phrases capture them.
double number_of(std::string_view digits) {
    // A number too large for a double leaves this 0 in place, which the percent and pips callers
    // then drop.
    double value = 0.0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// The instruction a phrase's match names, or nothing for a share outside (0, 100].
std::optional<Instruction> instruction_of(const InstructionPhrase& row, const Match& match) {
    // Starts from the row's own share, so "close half" keeps its 50; a captured number replaces it
    // below.
    Instruction out{row.kind, 0.0, row.percent};
    if (row.value == PhraseValue::Price) {
        out.price = number_of(match.group(1));
    } else if (row.value == PhraseValue::Percent) {
        out.percent = number_of(match.group(1));
        if (out.percent <= 0.0 || out.percent > 100.0) {
            return std::nullopt;
        }
    }
    // "close 100%" becomes a plain Close with percent 0, equal to what "close all" gives.
    if (out.kind == InstructionKind::PartialClose && out.percent >= 100.0) {
        return Instruction{InstructionKind::Close, 0.0, 0.0};
    }
    return out;
}

// Valid only for a match found in this same text, because the offset is a difference of two
// pointers into it.
std::size_t start_of(std::string_view text, const Match& match) {
    return static_cast<std::size_t>(match.group().data() - text.data());
}

// The highest take-profit level that a line names before a word that says it was reached.
std::optional<int> tp_claimed(std::string_view text) {
    const FollowUpTables& t = follow_up_tables();
    std::optional<int> highest;
    for (const std::string_view line : split_lines(text)) {
        // Levels named before the line's last "hit", "✅", ... are claimed reached.
        std::optional<std::size_t> last_reached;
        // Walks through all matches to keep the start of the last one.
        for (std::size_t at = 0; const auto reached = t.TP_REACHED_PAT.search(line, at);) {
            last_reached = start_of(line, *reached);
            at = reached->end();
        }
        if (!last_reached) {
            continue;
        }
        // In "TP 1, TP 2 hit, TP 3 next" levels 1 and 2 stand before "hit" and count, TP 3 stops
        // the loop, and the result is 2.
        for (std::size_t at = 0; const auto level = t.TP_LEVEL_PAT.search(line, at);) {
            if (start_of(line, *level) >= *last_reached) {
                break;
            }
            highest = std::max(highest.value_or(0), static_cast<int>(number_of(level->group(1))));
            at = level->end();
        }
    }
    return highest;
}

// The largest number of pips that a Pips row finds.
std::optional<double> pips_claimed(const Pattern& pattern, std::string_view text) {
    // "+20 pips, now +39 pips" gives 39; with nothing above 0 the result stays empty.
    std::optional<double> largest;
    for (std::size_t at = 0; const auto match = pattern.search(text, at);) {
        const double pips = number_of(match->group(1));
        if (pips > 0.0) {
            largest = std::max(largest.value_or(0.0), pips);
        }
        at = match->end();
    }
    return largest;
}

} // namespace

const FollowUpTables& follow_up_tables() {
    // The values follow the field order of FollowUpTables.
    static const FollowUpTables tables{compiled(INSTRUCTION_PHRASES), Pattern(TP_LEVEL),
                                       Pattern(TP_REACHED), compiled(CLAIM_PHRASES)};
    return tables;
}

std::vector<Instruction> read_instructions(std::string_view text) {
    std::string storage;
    const std::string_view valid = as_valid_utf8(text, storage);
    const auto& patterns = follow_up_tables().INSTRUCTION_PATTERNS;
    // Each row's next match from where the reading stands, searched again only once the
    // reading has passed its start: every row scans the text once.
    std::vector<std::optional<Match>> next(patterns.size());
    std::vector<bool> searched(patterns.size(), false);
    std::vector<Instruction> out;
    // In "Close half and SL to entry" the partial close is taken first and at moves to 10. The
    // break-even match at 15 is still ahead and is reused, while a row without a further match is
    // not searched again.
    for (std::size_t at = 0; at <= valid.size();) {
        std::optional<std::size_t> best;
        for (std::size_t row = 0; row < patterns.size(); ++row) {
            if (!searched[row] || (next[row] && start_of(valid, *next[row]) < at)) {
                next[row] = patterns[row].search(valid, at);
                searched[row] = true;
            }
            // The strict comparison lets the earlier row win when two matches start at the same
            // place.
            if (next[row] &&
                (!best || start_of(valid, *next[row]) < start_of(valid, *next[*best]))) {
                best = row;
            }
        }
        if (!best) {
            break;
        }
        const Match& match = *next[*best];
        if (const auto instruction = instruction_of(INSTRUCTION_PHRASES[*best], match)) {
            out.push_back(*instruction);
        }
        // Moves on even when the phrase gave no instruction, and by at least one byte, so the loop
        // ends.
        at = std::max(match.end(), start_of(valid, match) + 1);
    }
    return out;
}

std::optional<Claim> read_claim(std::string_view text) {
    std::string storage;
    const std::string_view valid = as_valid_utf8(text, storage);
    // Take profits go first: "TP 2 hit, +39 pips" is a claim of TP 2, not of pips.
    if (const auto tp = tp_claimed(valid)) {
        return Claim{ClaimKind::TakeProfit, *tp, 0.0};
    }
    const FollowUpTables& t = follow_up_tables();
    for (std::size_t row = 0; row < std::size(CLAIM_PHRASES); ++row) {
        const ClaimKind kind = CLAIM_PHRASES[row].kind;
        // A Pips row counts only with a distance above 0; "+0 pips, closed in profit" goes on to
        // the Profit rows.
        if (kind == ClaimKind::Pips) {
            if (const auto pips = pips_claimed(t.CLAIM_PATTERNS[row], valid)) {
                return Claim{kind, 0, *pips};
            }
        } else if (t.CLAIM_PATTERNS[row].search(valid)) {
            return Claim{kind, 0, 0.0};
        }
    }
    return std::nullopt;
}

std::string to_text(const Claim& claim) {
    switch (claim.kind) {
    case ClaimKind::TakeProfit:
        return "TP " + std::to_string(claim.tp);
    case ClaimKind::StopLoss:
        return "SL";
    case ClaimKind::Pips: {
        char digits[32];
        // to_chars without a format writes the shortest text that reads back as the same number,
        // so 39.0 becomes "39"; 32 bytes hold any double in that form.
        const auto end = std::to_chars(digits, digits + sizeof digits, claim.pips).ptr;
        std::string out = "+";
        out.append(digits, end).append(" pips");
        return out;
    }
    case ClaimKind::Profit:
        break;
    }
    return "profit";
}

} // namespace orvex::signal
