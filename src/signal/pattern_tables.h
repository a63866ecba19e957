#pragma once

#include "signal/keyword_gate.h"
#include "signal/pattern.h"

#include <array>
#include <string_view>
#include <vector>

namespace orvex::signal {

// Gold keywords, tested as plain substrings of the lower-case text.
inline constexpr std::array<std::string_view, 5> SYMBOL_KEYWORDS = {"xauusd", "xau/usd", "xau usd",
                                                                    "gold", "xau"};

// A price number: one to seven digits of any script, optionally "." or "," and more digits.
inline constexpr std::string_view DIGITS = R"(\d{1,7}(?:[.,]\d+)?)";

// Word sets, each tested as whole words; a two-word entry allows white space between its words.
inline constexpr std::array<std::string_view, 5> BUY_WORDS = {"buy", "long", "bullish", "upside",
                                                              "bull"};
inline constexpr std::array<std::string_view, 5> SELL_WORDS = {"sell", "short", "bearish",
                                                               "downside", "bear"};
inline constexpr std::array<std::string_view, 5> MARKET_WORDS = {
    "now", "market", "instantly", "immediately", R"(current\s*price)"};
inline constexpr std::array<std::string_view, 8> LIMIT_WORDS = {
    "limit",         "pending",        R"(buy\s+limit)",     R"(sell\s+limit)",
    R"(buy\s+stop)", R"(sell\s+stop)", R"(pending\s+order)", R"(limit\s+order)"};
inline constexpr std::array<std::string_view, 6> STOP_WORDS = {"sl",      "stop",         "risk",
                                                               "protect", "invalidation", "cut"};

// Every pattern with which messages are read, compiled once and shared by all threads.
struct PatternTables {
    Pattern DIGITS_PAT;                     // one price number (DIGITS) as the whole match
    Pattern NON_ASCII_DIGIT_PAT;            // a digit of another script than ASCII
    Pattern XAUUSD_SPELLING_PAT;            // "xau", separators, "usd": a spelling of "xauusd"
    Pattern NON_GOLD_TRADE_PAT;             // another instrument next to a trade direction word
    Pattern BUY_WORD_PAT;                   // any of BUY_WORDS
    Pattern SELL_WORD_PAT;                  // any of SELL_WORDS
    Pattern MARKET_WORD_PAT;                // any of MARKET_WORDS
    Pattern LIMIT_WORD_PAT;                 // any of LIMIT_WORDS
    Pattern STOP_WORD_PAT;                  // any of STOP_WORDS
    std::vector<Pattern> ENTRY_PATTERNS;    // sixteen rows, first match wins; group 1 is the price
    Pattern ENTRY_ZONE_PAT;                 // "entry" and two prices; groups 1 and 2
    Pattern TP_LINE_PAT;                    // a key line that names a take profit
    Pattern TP_SKIP_PAT;                    // a whole key line that is a TP placeholder
    std::vector<Pattern> EMOJI_TP_PATTERNS; // eight marker rows; group 1 is the price
    std::vector<Pattern> SL_PATTERNS;       // sixteen rows, first match wins; group 1 is the price
    Pattern PIP_UNIT_PAT;                   // a signed number and a pip or point unit; group 1
    // The keys without which each row of ENTRY_PATTERNS and SL_PATTERNS cannot match.
    std::vector<detail::KeyMask> ENTRY_ROW_KEYS;
    std::vector<detail::KeyMask> SL_ROW_KEYS;
};

// The tables, built on first use (thread-safe) and never changed afterwards.
const PatternTables& pattern_tables();

} // namespace orvex::signal
