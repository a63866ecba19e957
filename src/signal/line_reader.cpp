/*
 * Reads prices, distances and trade labels out of lower-case key lines in two steps. tokenize cuts
 * a line into labels, numbers and words, and read_line walks these tokens with a Hold, the state
 * of the label that currently owns the numbers. take_number lets that state decide whether a
 * number becomes a target, a stop, an entry or a zone edge, or is dropped. The values gather over
 * the whole message, so the lines must come in order: the first entry and stop win, and a target
 * list still open at a line's end can go on in the next.
 */
#include "signal/line_reader.h"

#include "signal/gold_band.h"
#include "signal/unicode_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <string>

namespace orvex::signal::detail {

namespace {

constexpr std::size_t NONE = std::string_view::npos;

// The key lines are well-formed UTF-8.
UChar32 decode(std::string_view s, std::size_t& i) {
    // The macro checks neither the end of the text nor the sequence, so i must be below s.size()
    // and at the first byte of a character.
    UChar32 c = 0;
    U8_NEXT_UNSAFE(s.data(), i, c);
    return c;
}

constexpr bool ascii_letter(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// A word character as the cascade's patterns see one: letter, number, mark or connector.
bool word_char(UChar32 c) {
    if (c < 0x80) {
        return ascii_letter(static_cast<char>(c)) || ascii_digit(static_cast<char>(c)) ||
               (c >= 'A' && c <= 'Z') || c == '_';
    }
    return (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK | U_GC_MN_MASK | U_GC_PC_MASK)) != 0;
}

// A word starts only with a letter or a number: the variation selector after an emoji is a mark.
bool starts_word(UChar32 c) {
    return c < 0x80 ? word_char(c) : (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0;
}

int digit_value(UChar32 c) {
    if (c < 0x80) {
        return c >= '0' && c <= '9' ? static_cast<int>(c - '0') : -1;
    }
    // Only decimal digits count, so a character such as "½" gives -1 and is not read as part of a
    // number.
    return (U_GET_GC_MASK(c) & U_GC_ND_MASK) != 0 ? u_charDigitValue(c) : -1;
}

// The labels by their first byte.
const std::array<std::vector<const Label*>, 256>& labels_by_first_byte() {
    // Built on the first call and kept; the entries point into LABELS, whose texts must not be
    // empty because front() is read.
    static const auto table = [] {
        std::array<std::vector<const Label*>, 256> out;
        for (const Label& label : LABELS) {
            out[static_cast<unsigned char>(label.text.front())].push_back(&label);
        }
        return out;
    }();
    return table;
}

// The end of `label` written at s[i], or NONE; `indexed` tells whether it carried its index.
std::size_t match_label(std::string_view s, std::size_t i, const Label& label, bool& indexed) {
    std::size_t j = i;
    for (const char c : label.text) {
        if (c == ' ') {
            // A space in a label's text stands for any run of these separators, even none: "take
            // profit" would match "takeprofit" and "take-profit" alike.
            while (j < s.size() && (s[j] == ' ' || s[j] == '\t' || s[j] == '-' || s[j] == '_')) {
                ++j;
            }
        } else if (j < s.size() && s[j] == c) {
            ++j;
        } else {
            return NONE;
        }
    }
    std::size_t d = j;
    while (d < s.size() && ascii_digit(s[d])) {
        ++d;
    }
    // A longer run is a price written against the label ("tp2360", "sl2340").
    const bool index = d - j >= 1 && d - j <= 2;
    if (label.index == LabelIndex::Required && !index) {
        return NONE;
    }
    // When no index is taken, j stays before the digits and tokenize reads them next as a number:
    // "tp2360" gives a label and then 2360.
    indexed = label.index != LabelIndex::None && index;
    if (indexed) {
        j = d;
    }
    // Refuses a label that is only the start of a longer word, so "sl" is not found in "slow"; a
    // digit may still follow.
    if (ascii_letter(label.text.back()) && j < s.size()) {
        std::size_t k = j;
        const UChar32 next = decode(s, k);
        if (word_char(next) && digit_value(next) < 0) {
            return NONE;
        }
    }
    return j;
}

enum class TokenKind { Label, Number, Word };
enum class WordKind { Filler, List, Zone, Other };

struct Token {
    TokenKind kind = TokenKind::Word;
    std::size_t begin = 0;
    std::size_t end = 0;
    const Label* label = nullptr;
    bool indexed = false; // a label that carried its index
    double value = 0.0;
    std::optional<DistanceUnit> unit;
    bool small = false; // an integer of one or two digits
    WordKind word = WordKind::Other;
};

template <class Words> bool among(const Words& words, std::string_view w) {
    return std::find(std::begin(words), std::end(words), w) != std::end(words);
}

WordKind word_kind(std::string_view w) {
    // The order decides for a word that stands in more than one table: filler wins over list, and
    // list over zone.
    if (among(FILLER_WORDS, w)) {
        return WordKind::Filler;
    }
    if (among(LIST_WORDS, w)) {
        return WordKind::List;
    }
    return among(ZONE_JOINERS, w) ? WordKind::Zone : WordKind::Other;
}

// The end of the run of digits (any script) at s[i], and their count.
std::size_t digit_run(std::string_view s, std::size_t i, int& count) {
    count = 0;
    while (i < s.size()) {
        std::size_t k = i;
        if (digit_value(decode(s, k)) < 0) {
            break;
        }
        i = k;
        // Counts characters, not bytes, so the length tests in read_number also hold for digits of
        // several bytes.
        ++count;
    }
    return i;
}

// A number at s[i]. "," is a decimal point as in the cascade, except between a group of
// thousands ("2,350.50") and between two prices of a list ("2151,2154").
Token read_number(std::string_view s, std::size_t i) {
    Token t;
    t.kind = TokenKind::Number;
    t.begin = i;
    int head = 0;
    std::size_t end = digit_run(s, i, head);
    std::string text(s.substr(i, end - i));
    bool fraction = false;
    bool thousands = false;
    if (end + 1 < s.size() && (s[end] == '.' || s[end] == ',')) {
        int tail = 0;
        const std::size_t tail_end = digit_run(s, end + 1, tail);
        // In "2,350.50" head is 1 and tail is 3, so the comma is dropped and the text grows to
        // "2350", then to "2350.50". In "2151,2154" the tail of 4 fits neither branch, so the
        // number ends before the comma and 2154 becomes a token of its own.
        if (s[end] == ',' && tail == 3 && head <= 2) {
            text += s.substr(end + 1, tail_end - end - 1);
            end = tail_end;
            thousands = true;
            int decimals = 0;
            const std::size_t decimals_end =
                end + 1 < s.size() && s[end] == '.' ? digit_run(s, end + 1, decimals) : end;
            if (decimals > 0) {
                text += s.substr(end, decimals_end - end);
                end = decimals_end;
                fraction = true;
            }
        } else if (tail > 0 && !(s[end] == ',' && tail >= 3)) {
            text += s.substr(end, tail_end - end);
            end = tail_end;
            fraction = true;
        }
    }
    // Text that cannot be read gives 0 instead of dropping the token, so the number still takes
    // its place in the line.
    t.value = read_decimal(text).value_or(0.0);
    t.small = !fraction && !thousands && head <= 2;
    std::size_t u = end;
    while (u < s.size() && (s[u] == ' ' || s[u] == '\t')) {
        ++u;
    }
    // The first unit that fits wins, but not when a letter follows: "pip" is not cut out of
    // "pipe". Without a unit, end stays before the skipped blanks.
    for (const Unit& unit : UNITS) {
        const std::size_t after = u + unit.text.size();
        if (s.substr(u).starts_with(unit.text) && (after == s.size() || !ascii_letter(s[after]))) {
            t.unit = unit.unit;
            end = after;
            break;
        }
    }
    t.end = end;
    return t;
}

void tokenize(std::string_view s, std::vector<Token>& out) {
    out.clear();
    const auto& labels = labels_by_first_byte();
    bool after_word = false; // the code point before is a word character
    for (std::size_t i = 0; i < s.size();) {
        std::size_t next = i;
        const UChar32 c = decode(s, next);
        if (digit_value(c) >= 0) {
            out.push_back(read_number(s, i));
            i = out.back().end;
            after_word = true;
            continue;
        }
        const bool word = starts_word(c);
        // A label that starts like a word is tried only where a word starts, and a number counts
        // as a word before it, so the "tp" of "2350tp" is no label. A symbol such as an emoji may
        // start a label anywhere.
        if (!word || !after_word) {
            Token best;
            for (const Label* label : labels[static_cast<unsigned char>(s[i])]) {
                bool indexed = false;
                const std::size_t end = match_label(s, i, *label, indexed);
                // The longest match wins, and among equally long ones the first in the table, so a
                // short label does not hide a longer one that starts the same way.
                if (end != NONE && (!best.label || end > best.end)) {
                    best.kind = TokenKind::Label;
                    best.begin = i;
                    best.end = end;
                    best.label = label;
                    best.indexed = indexed;
                }
            }
            if (best.label) {
                out.push_back(best);
                i = best.end;
                // After a label that starts with a symbol, a word label may follow with no space
                // between.
                after_word = word;
                continue;
            }
        }
        if (!word) {
            // Blanks and punctuation leave no token; take_number looks at them in the text between
            // two numbers.
            i = next;
            after_word = false;
            continue;
        }
        std::size_t end = next;
        // The word takes in digits too, so "m15" is one word and its 15 is not read as a number.
        while (end < s.size()) {
            std::size_t k = end;
            if (!word_char(decode(s, k))) {
                break;
            }
            end = k;
        }
        Token t;
        t.begin = i;
        t.end = end;
        t.word = word_kind(s.substr(i, end - i));
        out.push_back(t);
        i = end;
        after_word = true;
    }
}

enum class Stage {
    Open,  // before the label's first number
    List,  // after a target: more of the list may follow
    Zone,  // after an entry: the zone's other edge may follow
    Closed // holds nothing more
};

// The label that owns the coming numbers. Any stage but Closed implies that label is set; last_end
// is an offset in the current line's key.
struct Hold {
    const Label* label = nullptr;
    Stage stage = Stage::Closed;
    bool index_open = false; // a first small integer is the label's index ("Target 1 ➡️ 2153")
    std::size_t last_end = 0;
};

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
        s.remove_prefix(1);
    }
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
        s.remove_suffix(1);
    }
    return s;
}

void take_number(std::string_view key, const Token& t, Hold& hold, LineValues& values) {
    const bool price = !t.unit && in_gold_band(t.value);
    const Quantity quantity{t.value, t.unit};
    switch (hold.stage) {
    case Stage::Closed:
        return;
    case Stage::Open:
        // Skips the index once and leaves the label open for the real number. A small number with
        // a unit, such as "30 pips", is a distance and is not skipped.
        if (hold.index_open && t.small && !t.unit) {
            hold.index_open = false;
            return;
        }
        // The first number settles the label: it closes here unless a branch below opens a list or
        // a zone, so an unusable number is not passed over for a later one.
        hold.stage = Stage::Closed;
        if (hold.label->role == LabelRole::Target && (price || t.unit)) {
            values.targets.push_back(quantity);
            hold.stage = Stage::List;
        } else if (hold.label->role == LabelRole::Stop && (price || t.unit)) {
            values.stop = values.stop.value_or(quantity);
        } else if (hold.label->role == LabelRole::Entry && price && !values.entry) {
            values.entry = t.value;
            hold.stage = Stage::Zone;
        }
        break;
    case Stage::List: {
        const std::string_view gap = key.substr(hold.last_end, t.begin - hold.last_end);
        // A break character since the last number, or a number that is neither a price nor a
        // distance, ends the list for the rest of the line.
        if (gap.find_first_of(LIST_BREAKS) != std::string_view::npos || !(price || t.unit)) {
            hold.stage = Stage::Closed;
            return;
        }
        values.targets.push_back(quantity);
        break;
    }
    case Stage::Zone:
        // Only a joiner may stand between the two prices, with blanks around it ignored. The hold
        // closes either way, so a zone has at most two edges.
        if (price &&
            among(ZONE_JOINERS, trimmed(key.substr(hold.last_end, t.begin - hold.last_end)))) {
            values.entry_edge = t.value;
        }
        hold.stage = Stage::Closed;
        return;
    }
    hold.last_end = t.end;
}

// Reads one line; `carry` is the target label whose list the line may go on with, and becomes
// the one the next line may go on with.
LineFacts read_line(std::string_view key, const std::vector<Token>& tokens, const Label*& carry,
                    LineValues& values) {
    LineFacts facts;
    // A line without tokens, such as an empty one, returns before carry is changed, so a target
    // list can go on after a gap.
    if (tokens.empty()) {
        return facts;
    }
    const bool numbers_only = std::all_of(
        tokens.begin(), tokens.end(), [](const Token& t) { return t.kind == TokenKind::Number; });
    Hold hold;
    // After a target line, "1) 2360" gives two numbers: 1 is skipped as an index and 2360 is taken
    // as a target.
    if (carry && numbers_only) {
        hold = {carry, Stage::Open, true, 0};
    }
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const Token& t = tokens[i];
        switch (t.kind) {
        case TokenKind::Label:
            // A bullet label counts only as the line's first token, and a weak one does not take
            // over from a label that is still open. A label passed over here leaves the hold as it
            // was.
            if ((t.label->bullet && i != 0) ||
                (t.label->weak && hold.label && hold.stage != Stage::Closed)) {
                break;
            }
            facts.trades = true;
            values.market = values.market || t.label->market;
            hold = {t.label, Stage::Open, !t.indexed, t.end};
            break;
        case TokenKind::Word:
            // Each open stage tolerates one kind of word; any other word closes the hold, so
            // numbers later in a sentence are not given to the label.
            if (!((hold.stage == Stage::Open && t.word == WordKind::Filler) ||
                  (hold.stage == Stage::List && t.word == WordKind::List) ||
                  (hold.stage == Stage::Zone && t.word == WordKind::Zone))) {
                hold.stage = Stage::Closed;
            }
            break;
        case TokenKind::Number: {
            const bool price = !t.unit && in_gold_band(t.value);
            // The facts count a price even when no label holds it.
            facts.priced = facts.priced || price;
            facts.trades = facts.trades || price;
            take_number(key, t, hold, values);
            break;
        }
        }
    }
    // An open target label without numbers is carried too, so a heading line can be followed by
    // its prices. Any other line with tokens ends the carry.
    const bool goes_on = hold.label && hold.label->role == LabelRole::Target &&
                         (hold.stage == Stage::Open || hold.stage == Stage::List);
    carry = goes_on ? hold.label : nullptr;
    return facts;
}

} // namespace

LineValues read_lines(std::span<const KeyedLine> lines, std::vector<LineFacts>& facts) {
    LineValues values;
    facts.clear();
    std::vector<Token> tokens;
    const Label* carry = nullptr;
    for (const auto& line : lines) {
        // One buffer serves all lines, since tokenize clears it first.
        tokenize(line.key, tokens);
        facts.push_back(read_line(line.key, tokens, carry, values));
    }
    return values;
}

} // namespace orvex::signal::detail
