/*
 * Checks the cheap test that decides whether a regular expression is worth running on a text.
 * keys_in scans the lower-case text once and gives a mask of the key words found, and may_match
 * compares that mask with the keys a pattern needs. The first test makes many random texts from
 * trading words, runs each pattern without the gate and demands that the gate would have let every
 * match through. The second pins down single cases at word starts and for letters that look alike.
 * The gate may let through a text that does not match, but must not hold back one that does.
 */
#include "signal/keyword_gate.h"
#include "signal/pattern_tables.h"
#include "signal/unicode_text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace orvex::signal::detail {
namespace {

// Texts of the words the patterns look for, in any case, glued by the characters that decide
// word boundaries, with the characters that match letters without regard to case.
std::vector<std::string> texts() {
    // Whole words stand beside pieces that only look like them: "rebuy", "buying" and "together"
    // contain shorter key words, and some entries use digits or letters from outside ASCII. A word
    // newly added to a pattern belongs here too, or the random texts will hardly ever exercise it.
    const std::vector<std::string> words = {"gold",
                                            "xauusd",
                                            "XAU/USD",
                                            "buy",
                                            "BUY",
                                            "sell",
                                            "long",
                                            "short",
                                            "bullish",
                                            "bearish",
                                            "upside",
                                            "downside",
                                            "bull",
                                            "bear",
                                            "now",
                                            "market",
                                            "instantly",
                                            "immediately",
                                            "current",
                                            "price",
                                            "limit",
                                            "pending",
                                            "order",
                                            "stop",
                                            "loss",
                                            "sl",
                                            "SL",
                                            "stoploss",
                                            "safe",
                                            "risk",
                                            "zone",
                                            "level",
                                            "invalidation",
                                            "point",
                                            "protect",
                                            "protection",
                                            "cut",
                                            "at",
                                            "around",
                                            "near",
                                            "entry",
                                            "Entry",
                                            "enter",
                                            "open",
                                            "key",
                                            "area",
                                            "range",
                                            "coiling",
                                            "trading",
                                            "sitting",
                                            "holding",
                                            "ranging",
                                            "tp",
                                            "TP1",
                                            "t2",
                                            "t\xd9\xa3",
                                            "take",
                                            "profit",
                                            "target",
                                            "goal",
                                            "objective",
                                            "aim",
                                            "mark",
                                            "exit",
                                            "close",
                                            "pt",
                                            "first",
                                            "second",
                                            "next",
                                            "resistance",
                                            "support",
                                            "pip",
                                            "pips",
                                            "points",
                                            "pts",
                                            "below",
                                            "above",
                                            "dl",
                                            "al",
                                            "silver",
                                            "xagusd",
                                            "eur usd",
                                            "usdjpy",
                                            "btc-usd",
                                            "eth",
                                            "ethereum",
                                            "oil",
                                            "usoil",
                                            "ukoil",
                                            "crude",
                                            "wti",
                                            "brent",
                                            "nasdaq",
                                            "nas100",
                                            "us30",
                                            "us500",
                                            "dji",
                                            "nq100",
                                            "ng",
                                            "natgas",
                                            "copper",
                                            "platinum",
                                            "palladium",
                                            "bitcoin",
                                            "rebuy",
                                            "buying",
                                            "together",
                                            "long",
                                            "\u017Fell",
                                            "\u017Fl",
                                            "\u212Aey",
                                            "\xc4\xb0",
                                            "\xc3\xa9",
                                            "@",
                                            "\xef\xbc\xa0",
                                            "\xe2\x9b\x94",
                                            "\xf0\x9f\x9a\xab",
                                            "\xf0\x9f\x94\xb4",
                                            "\xe2\x9d\x8c",
                                            "\xf0\x9f\x9b\x91",
                                            "\xe2\x9c\x85",
                                            "2350",
                                            "2350.5",
                                            "30",
                                            "\xd9\xa2\xd9\xa3",
                                            "-",
                                            ":",
                                            "_",
                                            "x",
                                            "9",
                                            "sell gold now",
                                            "risk zone",
                                            "stop level",
                                            "buy xauusd:",
                                            "gold - sell"};
    // The space stands in the list five times, so 5 of 14 draws give a plain gap and patterns of
    // several words get a fair chance to match. The empty entry and "1" join words without a
    // boundary, as in "buygold" or "tp1sl".
    const std::vector<std::string> glue = {
        " ", " ", " ", " ", " ", "", "\n", ": ", "-", "_", "\xc2\xa0", "/", "\xe2\x80\x8b", "1"};
    // Numbers have a list of their own because many patterns need a price after the word; drawn
    // from the long word list alone, they would be too rare.
    const std::vector<std::string> numbers = {"2350", "2350.5", "30", "2,350", "\xd9\xa2\xd9\xa3"};
    // The seed is fixed and the generator's sequence is set by the standard, so a failing text
    // comes back on the next run.
    std::mt19937 rng(17);
    std::vector<std::string> out;
    for (int i = 0; i < 100000; ++i) {
        std::string t;
        // A text has 1 to 10 pieces. About one piece in three is a number, and each piece is
        // followed by its own glue, so a text may also end in a separator.
        for (int n = static_cast<int>(rng() % 10) + 1; n > 0; --n) {
            const auto& w =
                rng() % 3 == 0 ? numbers[rng() % numbers.size()] : words[rng() % words.size()];
            t += w + glue[rng() % glue.size()];
        }
        out.push_back(t);
    }
    return out;
}

// A pattern that matches must never be passed over: its text always has one of its keys.
TEST(KeysIn, EveryMatchingPatternFindsItsKeys) {
    const PatternTables& t = pattern_tables();
    struct Gated {
        // A reference is enough, because the tables that hold the patterns stay in place for the
        // whole test.
        const Pattern& pattern;
        KeyMask keys;
        bool on_lower; // searched in the lower-case text, else in the text itself
    };
    // Each pattern is paired with the key it is gated by and the text it is searched in. Both must
    // agree with the way the pattern is used elsewhere, or the test checks a different gate.
    std::vector<Gated> gated = {
        {t.NON_GOLD_TRADE_PAT, key(Key::instrument), true},
        {t.BUY_WORD_PAT, key(Key::buy_word), true},
        {t.SELL_WORD_PAT, key(Key::sell_word), true},
        {t.MARKET_WORD_PAT, key(Key::market_word), true},
        {t.LIMIT_WORD_PAT, key(Key::limit_word), true},
        {t.STOP_WORD_PAT, key(Key::stop_word), true},
        {t.TP_LINE_PAT, key(Key::tp_word), true},
        {t.PIP_UNIT_PAT, key(Key::pip_unit), false},
        {t.ENTRY_ZONE_PAT, key(Key::entry), false},
    };
    // Patterns and row keys run parallel: the keys at index i belong to the pattern at index i. A
    // row inserted in one table only would shift the pairs after it.
    for (std::size_t i = 0; i < t.ENTRY_PATTERNS.size(); ++i) {
        gated.push_back({t.ENTRY_PATTERNS[i], t.ENTRY_ROW_KEYS[i], false});
    }
    for (std::size_t i = 0; i < t.SL_PATTERNS.size(); ++i) {
        gated.push_back({t.SL_PATTERNS[i], t.SL_ROW_KEYS[i], false});
    }
    // Counts the matches of each pattern across all texts, for the check after the loop.
    std::vector<int> matched(gated.size(), 0);
    for (const auto& text : texts()) {
        const std::string lower = to_lower_full(text);
        // The keys come from the lower-case text even for patterns searched in the original. A
        // letter that matches without regard to case but does not become ASCII in lower case could
        // therefore be missed, which is why such letters are among the words.
        const KeyMask keys = keys_in(lower);
        for (std::size_t g = 0; g < gated.size(); ++g) {
            if (gated[g].pattern.search(gated[g].on_lower ? lower : text)) {
                ++matched[g];
                // Only this direction is required: a match without a key is a failure, while a key
                // without a match merely costs a search. The test stops at the first failure,
                // since one wrong key could otherwise fail for thousands of texts.
                ASSERT_TRUE(may_match(gated[g].keys, keys)) << "pattern " << g << ": " << text;
            }
        }
    }
    // A pattern without a single match would have passed the loop above untested, so it fails
    // here.
    for (std::size_t g = 0; g < gated.size(); ++g) {
        EXPECT_GT(matched[g], 0) << "pattern " << g << " never matched: the test shows nothing";
    }
}

// Small fixed texts for rules that the random test cannot show, above all the cases where a key
// must stay unset. The last literal is split because a hex escape takes in every hex digit after
// it, and the "e" of "ell" is one.
TEST(KeysIn, WordStartsAndLetterLookAlikes) {
    EXPECT_TRUE(may_match(key(Key::buy_word), keys_in("gold buy")));
    // "buy" inside "rebuy" does not start a word, so the word key stays unset. The looser
    // buy_or_sell key in the next line is set by the same text, for it does not ask for a word
    // start.
    EXPECT_FALSE(may_match(key(Key::buy_word), keys_in("gold rebuy")));
    EXPECT_TRUE(may_match(key(Key::buy_or_sell), keys_in("gold rebuy")));
    // "together" contains "eth" and "long" contains "ng", both instrument names, but neither
    // stands at the start of a word.
    EXPECT_FALSE(may_match(key(Key::instrument), keys_in("xauusd long together")));
    // Here "ng" follows bytes outside ASCII and does set the key. Such a doubtful case goes
    // towards searching, which cannot lose a match.
    EXPECT_TRUE(may_match(key(Key::instrument), keys_in("xauusd long \xc3\xa9ng")));
    // A "t" followed by a digit is enough for a target, as in "t1"; in "to" a letter follows, so
    // the number after it does not help.
    EXPECT_TRUE(may_match(key(Key::tp_word), keys_in("t1 2360")));
    EXPECT_FALSE(may_match(key(Key::tp_word), keys_in("to 2360")));
    // the long s matches "s" without regard to case, but stays itself in lower case
    EXPECT_TRUE(may_match(key(Key::sell_word), keys_in("gold \xc5\xbf"
                                                       "ell")));
}

} // namespace
} // namespace orvex::signal::detail
