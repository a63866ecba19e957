#include "signal/parse_signal.h"

#include "signal/cascade.h"
#include "signal/gold_band.h"
#include "signal/pattern_tables.h"
#include "signal/unicode_text.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>

namespace orvex::signal {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// The gold gate, run on the raw bytes in one pass so that chatter costs one scan. It gives the
// same answer as on the lower-case normalised text: the keywords are ASCII, no non-ASCII
// character lower-cases to any of their letters, and the normalisations never add or remove a
// keyword.
static_assert(std::ranges::all_of(SYMBOL_KEYWORDS,
                                  [](std::string_view k) { return k[0] == 'g' || k[0] == 'x'; }));

// Whether none of the eight bytes at p is a "g" or an "x" in either case.
bool no_keyword_start(const char* p) {
    constexpr std::uint64_t ones = 0x0101010101010101ULL;
    constexpr std::uint64_t highs = 0x8080808080808080ULL;
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    w |= ones * 0x20; // upper-case ASCII letters to lower case (other bytes may change too)
    const auto zero_byte = [](std::uint64_t v) { return (v - ones) & ~v & highs; };
    return (zero_byte(w ^ (ones * 'g')) | zero_byte(w ^ (ones * 'x'))) == 0;
}

bool passes_gold_gate(std::string_view raw) {
    for (std::size_t i = 0; i < raw.size(); ++i) {
        if (i + 8 <= raw.size() && no_keyword_start(raw.data() + i)) {
            i += 7;
            continue;
        }
        const char first = ascii_lower(raw[i]);
        if (first != 'g' && first != 'x') {
            continue;
        }
        for (const auto keyword : SYMBOL_KEYWORDS) {
            if (first != keyword.front() || raw.size() - i < keyword.size()) {
                continue;
            }
            std::size_t k = 1;
            while (k < keyword.size() && ascii_lower(raw[i + k]) == keyword[k]) {
                ++k;
            }
            if (k == keyword.size()) {
                return true;
            }
        }
    }
    return false;
}

using detail::Key;
using detail::KeyedLine;
using detail::KeyMask;
using detail::may_match;

// The key lines are cut from the lower-case text: lower-casing keeps every line break and makes
// none, and its one context rule (the final sigma) looks no further than a line's end, so each
// line of the lower-case text is its raw line lower-cased. The raw lines are added once the
// gates have passed.
std::vector<KeyedLine> key_lines(std::string_view lower) {
    std::vector<KeyedLine> lines;
    for (const std::string_view line : split_lines(lower)) {
        const std::string_view key = strip_white_space(line);
        lines.push_back({{}, key, detail::keys_in(key)});
    }
    return lines;
}

void add_raw_lines(std::vector<KeyedLine>& lines, std::string_view normalized) {
    const std::vector<std::string_view> raw = split_lines(normalized);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        lines[i].raw = raw[i];
    }
}

// A search of the pattern, passed over when the text lacks the keys it needs.
bool found(const Pattern& pattern, Key needs, KeyMask keys, std::string_view text) {
    return may_match(detail::key(needs), keys) && pattern.search(text).has_value();
}

// _find_price_compiled over the rows that the text's keys leave possible.
std::optional<double> find_price(std::span<const Pattern> rows, std::span<const KeyMask> row_keys,
                                 KeyMask keys, std::string_view text) {
    std::string storage;
    const std::string_view valid = as_valid_utf8(text, storage);
    // Row i is guarded by row_keys[i], so both tables must keep the same order and length.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!may_match(row_keys[i], keys)) {
            continue;
        }
        if (const auto match = rows[i].search(valid)) {
            // The first matching row settles the result: if its number cannot be read, the answer
            // is nothing and later rows are not tried.
            return read_decimal(match->group(1));
        }
    }
    return std::nullopt;
}

// Gives at most one target per line, in message order and with duplicates kept; read_signal sorts
// them later. A price within the gold band takes precedence over a pip distance on the same line.
std::vector<double> take_profits_from_lines(const std::vector<KeyedLine>& lines,
                                            std::optional<double> entry, Direction direction) {
    const PatternTables& t = pattern_tables();
    std::vector<double> tps;
    for (const auto& line : lines) {
        // The placeholder pattern is anchored at the start of the key line.
        if ((line.key.starts_with("tp") && t.TP_SKIP_PAT.search(line.key)) ||
            !found(t.TP_LINE_PAT, Key::tp_word, line.keys, line.key)) {
            continue;
        }
        const auto gold = detail::_gold_nums_in_line(line.raw);
        if (!gold.empty()) {
            // Further prices on the line are dropped: a line with 2350 and then 2360 gives 2350.
            tps.push_back(gold.front());
            continue;
        }
        // A pip distance has no meaning without an entry price to measure it from.
        if (!entry || !may_match(detail::key(Key::pip_unit), line.keys)) {
            continue;
        }
        if (const auto pips = detail::_extract_pip_value(line.raw)) {
            const double tp = detail::_tp_from_pips(*entry, direction, *pips);
            if (in_gold_band(tp)) {
                tps.push_back(tp);
            }
        }
    }
    return tps;
}

// Unlike find_price, this goes on to the next row when the number is zero or cannot be read.
std::optional<double> emoji_take_profit(std::string_view normalized) {
    for (const auto& row : pattern_tables().EMOJI_TP_PATTERNS) {
        if (const auto match = row.search(normalized)) {
            const auto value = read_decimal(match->group(1));
            if (value && *value != 0.0) {
                return value;
            }
        }
    }
    return std::nullopt;
}

// Returns the first stop in line order that lands in the gold band. A line already holding a gold
// price is passed over, since its number is then a price and not a distance.
std::optional<double> stop_loss_from_pips(const std::vector<KeyedLine>& lines, double entry,
                                          Direction direction) {
    const PatternTables& t = pattern_tables();
    for (const auto& line : lines) {
        if (!found(t.STOP_WORD_PAT, Key::stop_word, line.keys, line.key) ||
            !detail::_gold_nums_in_line(line.raw).empty() ||
            !may_match(detail::key(Key::pip_unit), line.keys)) {
            continue;
        }
        if (const auto pips = detail::_extract_pip_value(line.raw)) {
            const double sl = detail::_sl_from_pips(entry, direction, *pips);
            if (in_gold_band(sl)) {
                return sl;
            }
        }
    }
    return std::nullopt;
}

std::optional<Signal> read_signal(std::string_view text) {
    detail::CascadeReading reading;
    if (!detail::read_cascade(text, detail::CascadeDepth::Signal, reading)) {
        return std::nullopt;
    }
    Signal signal;
    signal.direction = reading.direction;
    signal.entry = reading.entry;
    signal.is_market = reading.market_word || !reading.entry;
    signal.tp_list = std::move(reading.tps);
    detail::order_take_profits(signal.tp_list, signal.direction);
    signal.sl = *reading.sl;
    signal.is_limit = reading.limit_word;
    return signal;
}

} // namespace

std::optional<Signal> parse_signal(std::string_view text) {
    try {
        return read_signal(text);
    } catch (const std::exception&) {
        // Only an exhausted memory gets here; a message that cannot be read is no signal.
        return std::nullopt;
    }
}

// Handles the UTF-8 forms of superscript 1 to 9: two bytes for 1, 2 and 3, three bytes for 4 to 9.
// Other bytes, superscript zero included, are copied unchanged.
std::string normalize_superscripts(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Reads as 0 past the end, so a sequence cut off at the end of the text matches neither
        // form and is copied as it stands.
        const auto byte = [&](std::size_t k) {
            return k < text.size() ? static_cast<unsigned char>(text[k]) : 0;
        };
        if (byte(i) == 0xC2 &&
            (byte(i + 1) == 0xB9 || byte(i + 1) == 0xB2 || byte(i + 1) == 0xB3)) {
            out += byte(i + 1) == 0xB9 ? '1' : byte(i + 1) == 0xB2 ? '2' : '3';
            ++i;
        } else if (byte(i) == 0xE2 && byte(i + 1) == 0x81 && byte(i + 2) >= 0xB4 &&
                   byte(i + 2) <= 0xB9) {
            // The last byte counts up from 0xB4 for 4, so 0xB5 gives '5'.
            out += static_cast<char>('4' + (byte(i + 2) - 0xB4));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace detail {

bool read_cascade(std::string_view text, CascadeDepth depth, CascadeReading& r) {
    if (parsed_in_part(text)) {
        // Cut at the last white space, so that no number is read with digits missing; a text
        // without any is cut between characters.
        std::size_t end = text.substr(0, MAX_PARSED_BYTES + 1).find_last_of(" \t\n\r\f\v");
        if (end == std::string_view::npos) {
            end = MAX_PARSED_BYTES;
            while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
                --end;
            }
        }
        text = text.substr(0, end);
    }
    if (!passes_gold_gate(text)) {
        return false;
    }
    std::string storage;
    const std::string_view valid = as_valid_utf8(text, storage);
    // Every superscript digit starts with one of these two bytes.
    const bool superscripts =
        std::any_of(valid.begin(), valid.end(), [](char c) { return c == '\xC2' || c == '\xE2'; });
    r.normalized = superscripts ? _normalize(normalize_superscripts(valid)) : _normalize(valid);
    r.lower = to_lower_full(r.normalized);
    // No literal runs over a line break, so the lines' keys are the text's.
    r.lines = key_lines(r.lower);
    for (const KeyedLine& line : r.lines) {
        r.keys |= line.keys;
    }
    const PatternTables& t = pattern_tables();
    if (found(t.NON_GOLD_TRADE_PAT, Key::instrument, r.keys, r.lower)) {
        return false;
    }

    if (found(t.BUY_WORD_PAT, Key::buy_word, r.keys, r.lower)) {
        r.direction = Direction::Buy;
    } else if (found(t.SELL_WORD_PAT, Key::sell_word, r.keys, r.lower)) {
        r.direction = Direction::Sell;
    } else {
        return false;
    }
    r.market_word = found(t.MARKET_WORD_PAT, Key::market_word, r.keys, r.lower);

    r.entry = find_price(t.ENTRY_PATTERNS, t.ENTRY_ROW_KEYS, r.keys, r.normalized);
    if (!r.entry && may_match(key(Key::entry), r.keys)) {
        if (const auto zone = t.ENTRY_ZONE_PAT.search(r.normalized)) {
            const auto first = read_decimal(zone->group(1));
            const auto second = read_decimal(zone->group(2));
            if (first && second) {
                r.entry = r.direction == Direction::Buy ? std::min(*first, *second)
                                                        : std::max(*first, *second);
            }
        }
    }

    // The remaining steps cannot bring back a message without a TP, so a signal's reading
    // stops early for one.
    add_raw_lines(r.lines, r.normalized);
    r.tps = take_profits_from_lines(r.lines, r.entry, r.direction);
    if (r.tps.empty()) {
        if (const auto tp = emoji_take_profit(r.normalized)) {
            r.tps.push_back(*tp);
        } else if (depth == CascadeDepth::Signal) {
            return false;
        }
    }

    r.sl = find_price(t.SL_PATTERNS, t.SL_ROW_KEYS, r.keys, r.normalized);
    if (!r.sl && r.entry) {
        r.sl = stop_loss_from_pips(r.lines, *r.entry, r.direction);
    }
    if (!r.sl && depth == CascadeDepth::Signal) {
        return false;
    }
    r.limit_word = found(t.LIMIT_WORD_PAT, Key::limit_word, r.keys, r.lower);
    return true;
}

void order_take_profits(std::vector<double>& tps, Direction direction) {
    std::sort(tps.begin(), tps.end());
    tps.erase(std::unique(tps.begin(), tps.end()), tps.end());
    if (direction == Direction::Sell) {
        std::reverse(tps.begin(), tps.end());
    }
}

// Replaces each spelling matched by the pattern with "xauusd" and copies the text between matches
// unchanged.
std::string _normalize(std::string_view text) {
    std::string storage;
    const std::string_view valid = as_valid_utf8(text, storage);
    const Pattern& spelling = pattern_tables().XAUUSD_SPELLING_PAT;
    std::string out;
    out.reserve(valid.size());
    std::size_t copied = 0;
    while (const auto match = spelling.search(valid, copied)) {
        // The match is a view into valid, so the pointer difference is its byte offset there.
        const std::size_t begin = static_cast<std::size_t>(match->group().data() - valid.data());
        out.append(valid.substr(copied, begin - copied));
        out += "xauusd";
        // Serves as both the end of the copied text and the start of the next search; the loop
        // advances because a match takes up at least one byte.
        copied = match->end();
    }
    out.append(valid.substr(copied));
    return out;
}

std::vector<double> _gold_nums_in_line(std::string_view line) {
    std::string storage;
    const std::string_view valid = as_valid_utf8(line, storage);
    std::vector<double> values;
    const auto keep = [&](std::string_view number) {
        if (const auto value = read_decimal(number); value && in_gold_band(*value)) {
            values.push_back(*value);
        }
    };
    const bool ascii = std::all_of(valid.begin(), valid.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii && pattern_tables().NON_ASCII_DIGIT_PAT.search(valid)) {
        const Pattern& number = pattern_tables().DIGITS_PAT;
        for (std::size_t offset = 0; const auto match = number.search(valid, offset);) {
            offset = match->end();
            keep(match->group());
        }
        return values;
    }
    // DIGITS_PAT by hand for a line whose digits are all ASCII ones, the usual case.
    const auto digit = [&](std::size_t i) {
        return i < valid.size() && valid[i] >= '0' && valid[i] <= '9';
    };
    for (std::size_t i = 0; i < valid.size();) {
        if (!digit(i)) {
            ++i;
            continue;
        }
        const std::size_t start = i;
        while (digit(i) && i - start < 7) {
            ++i;
        }
        if (i < valid.size() && (valid[i] == '.' || valid[i] == ',') && digit(i + 1)) {
            for (++i; digit(i); ++i) {
            }
        }
        keep(valid.substr(start, i - start));
    }
    return values;
}

// Spaces inside the matched number are removed and a comma is read as the decimal point, so "30,5"
// gives 30.5.
std::optional<double> _extract_pip_value(std::string_view line) {
    std::string storage;
    const auto match = pattern_tables().PIP_UNIT_PAT.search(as_valid_utf8(line, storage));
    if (!match) {
        return std::nullopt;
    }
    std::string number;
    for (const char c : match->group(1)) {
        if (c != ' ') {
            number += c == ',' ? '.' : c;
        }
    }
    // Read as a usual decimal reader does: white space around the number (such as a no-break
    // space after "TP1:") is ignored, white space inside it is not.
    std::string_view digits = strip_white_space(number);
    // The sign is taken off before the digits are read and multiplied back in at the end.
    double sign = 1.0;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        sign = digits.front() == '-' ? -1.0 : 1.0;
        digits.remove_prefix(1);
    }
    const auto value = read_decimal(digits);
    if (!value) {
        return std::nullopt;
    }
    return sign * *value;
}

// One pip counts as 1.0 in price, and the sign of pips is ignored: entry 2300 with 50 or -50 gives
// 2350 for a buy and 2250 for a sell.
double _tp_from_pips(double entry, Direction direction, double pips) {
    return direction == Direction::Buy ? entry + std::fabs(pips) : entry - std::fabs(pips);
}

// Mirrors _tp_from_pips: entry 2300 with 30 pips gives 2270 for a buy and 2330 for a sell.
double _sl_from_pips(double entry, Direction direction, double pips) {
    return direction == Direction::Buy ? entry - std::fabs(pips) : entry + std::fabs(pips);
}

// Tries the rows in order without a keyword mask. It agrees with find_price as long as the row
// keys never exclude a row that would match.
std::optional<double> _find_price_compiled(std::span<const Pattern> patterns,
                                           std::string_view text) {
    std::string storage;
    const std::string_view valid = as_valid_utf8(text, storage);
    for (const auto& pattern : patterns) {
        if (const auto match = pattern.search(valid)) {
            return read_decimal(match->group(1));
        }
    }
    return std::nullopt;
}

} // namespace detail

} // namespace orvex::signal
