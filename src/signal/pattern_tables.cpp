#include "signal/pattern_tables.h"

#include <stdexcept>
#include <string>

namespace orvex::signal {

namespace {

// Built on call rather than at namespace scope, so that no initialisation order matters.
std::string price_number() { return "(" + std::string(DIGITS) + ")"; }
std::string separator() { return R"([@:\-])"; }
std::string paren_remark() { return R"((?:\([^)]*\)\s*+)?)"; }

template <std::size_t Size>
std::string alternatives(const std::array<std::string_view, Size>& words) {
    std::string out;
    for (const auto word : words) {
        out += out.empty() ? "" : "|";
        out += word;
    }
    return out;
}

template <std::size_t Size> Pattern whole_words(const std::array<std::string_view, Size>& words) {
    return Pattern(R"(\b(?:)" + alternatives(words) + R"()\b)");
}

// A pair is written as its six letters or as two codes joined by "/", one white space or "-".
std::string pair_spellings(std::string_view six) {
    const std::string s(six);
    return s + "|" + s.substr(0, 3) + R"([/\s\-])" + s.substr(3);
}

Pattern non_gold_trade_pat() {
    const std::string directions = "(?:buy|sell|long|short)";
    std::string list_a;
    for (const auto* pair :
         {"xagusd", "eurusd", "gbpusd", "usdjpy", "audusd", "usdcad", "usdchf", "nzdusd", "eurjpy",
          "gbpjpy", "eurgbp", "audcad", "cadjpy", "btcusd", "ethusd"}) {
        list_a += pair_spellings(pair) + "|";
    }
    list_a += "silver|bitcoin|ethereum|nasdaq|nas100|us30|us500|dji|nq100|crude|oil|wti|brent|"
              "usoil|ukoil|platinum|palladium|copper|natgas|ng";
    std::string list_b;
    for (const auto* pair : {"xagusd", "eurusd", "gbpusd", "usdjpy", "audusd", "usdcad"}) {
        list_b += pair_spellings(pair) + "|";
    }
    list_b += "silver|platinum|palladium|copper|oil|crude|wti|brent|bitcoin|ethereum|nasdaq|"
              "nas100|us30|us500";
    // Possessive: the blanks around the optional separator are split one way only, or a long
    // run of white space after the instrument is tried at every split (quadratic in the run).
    const std::string shape_a = R"(\b(?:)" + list_a + R"()\b\s*+[\-:,]?+\s*+)" + directions;
    const std::string shape_b = directions + R"(\s+(?:)" + list_b + R"()\b)";
    return Pattern("(?:" + shape_a + ")|(?:" + shape_b + ")");
}

// Several rows write "opt. blanks, opt. word, opt. blanks" as possessive runs ("\s*+"), and the
// markers commit after their first occurrence: the rows accept exactly the same texts and
// capture the same numbers, but a long run of white space or characters after a keyword no
// longer makes the search backtrack over it once per character (minutes on a 1 MB message).
std::vector<Pattern> entry_patterns() {
    const std::string n = price_number();
    const std::string sep = separator();
    const std::string rows[] = {
        R"(entry\s*+(?:(?:price|point|level|zone|area|range)\s*+)?)" + sep + R"(\s*)" + n,
        R"(enter\s*+(?:(?:at|@|around|near)\s*+)?(?:)" + sep + R"(\s*+)?)" + n,
        R"([@\x{FF20}]\s*)" + n,
        R"(price\s*)" + sep + R"(\s*)" + n,
        R"(open\s*+(?:(?:price|at|@|around)\s*+)?(?:)" + sep + R"(\s*+)?)" + n,
        R"((?:buy|sell)\s+(?:xauusd|gold)\s+now\s+)" + n,
        R"((?:buy|sell)\s+(?:xauusd|gold)\s*[\-:]\s*)" + n,
        R"((?:xauusd|gold)\s*[\-:]\s*(?:buy|sell)\s+)" + n,
        R"((?:buy|sell)\s+(?:limit|stop|at|around|near)\s+)" + n,
        R"((?:xauusd|gold)\s+(?:buy|sell)(?:\s+(?:limit|stop|now))?\s+)" + n,
        R"((?:buy|sell)\s+)" + n + R"((?=\s|\z))",
        R"(xauusd(?:\s*+:|\s)\s*+)" + n,
        R"(key\s*(?:level|price|zone|area)\s*)" + sep + R"(\s*)" + n,
        R"((?:coiling|trading|sitting|holding|ranging)\s+(?:around|near|at)\s+)" + n,
        R"((?:around|near|at)\s+)" + n,
        R"(current\s*+(?:(?:price|level)\s*+)?)" + sep + R"(\s*)" + n,
    };
    return {std::begin(rows), std::end(rows)};
}

std::vector<Pattern> emoji_tp_patterns() {
    const std::string n = price_number();
    std::vector<Pattern> rows;
    for (const auto* marker : {R"(\x{1F3F9})", R"(\x{1F3AF})", R"(\x{2705})", R"(\x{1F4B0})",
                               R"(\x{1F7E2})", R"(\x{2B06})", R"(\x{2B07})", R"(\x{1F911})"}) {
        rows.emplace_back(std::string(marker) + R"((*COMMIT)\D*)" + n);
    }
    return rows;
}

std::vector<Pattern> sl_patterns() {
    const std::string n = price_number();
    const std::string sep = separator();
    const std::string remark = paren_remark();
    const std::string rows[] = {
        R"((?<!\w)sl\s*)" + sep + R"(\s*)" + n,
        R"((?:safe\s+)?stop[\s\-]*loss\s*+)" + remark + sep + R"(\s*)" + n,
        R"(stoploss\s*)" + sep + R"(\s*)" + n,
        R"((?:risk\s+zone|stop\s+level)\s*+)" + remark + sep + R"(\s*)" + n,
        R"(invalidation\s*+(?:(?:level|point|zone)\s*+)?)" + sep + R"(\s*)" + n,
        R"((?:protect(?:ion)?(?:\s+level)?|cut\s+(?:loss|at))\s*)" + sep + R"(\s*)" + n,
        R"(sl\s+(?:level|zone|area|point)\s*)" + sep + R"(\s*)" + n,
        R"((?<!\w)stop\s*)" + sep + R"(\s*)" + n,
        R"((?<!\w)sl\s+)" + n + R"((?=\s|\z))",
        R"([\x{26D4}\x{1F6AB}\x{1F534}\x{274C}\x{1F6D1}](*COMMIT)\D*)" + n,
        R"((?<!\w)(?:dl|al)\s+)" + n,
        R"((?<!\w)sl(\d{4,}))",
        R"(stop\s*(?:price|@|at|around|near)\s*+(?:)" + sep + R"(\s*+)?)" + n,
        R"((?:risk|protect|cut)\s*)" + sep + R"(\s*)" + n,
        R"((?:stop|sl)\s+(?:below|above)\s+)" + n,
        R"((?:below|above)\s+)" + n + R"(\s+(?:as\s+)?(?:stop|sl|support|resistance))",
    };
    return {std::begin(rows), std::end(rows)};
}

using detail::Key;
using detail::keys;

// One per row of entry_patterns(), in its order.
std::vector<detail::KeyMask> entry_row_keys() {
    const auto either = keys(Key::buy_or_sell);
    return {keys(Key::entry),
            keys(Key::enter),
            keys(Key::at_sign),
            keys(Key::price),
            keys(Key::open),
            keys(Key::now),
            either,
            either,
            either,
            either,
            either,
            keys(Key::xauusd),
            keys(Key::key),
            keys(Key::ranging),
            keys(Key::around),
            keys(Key::current)};
}

// One per row of sl_patterns(), in its order.
std::vector<detail::KeyMask> sl_row_keys() {
    return {keys(Key::sl),
            keys(Key::stop),
            keys(Key::stop),
            keys(Key::risk, Key::stop),
            keys(Key::invalidation),
            keys(Key::protect, Key::cut),
            keys(Key::sl),
            keys(Key::stop),
            keys(Key::sl),
            keys(Key::sl_marker),
            keys(Key::dl_al),
            keys(Key::sl),
            keys(Key::stop),
            keys(Key::risk, Key::protect, Key::cut),
            keys(Key::stop, Key::sl),
            keys(Key::below_above)};
}

PatternTables build_tables() {
    const std::string n = price_number();
    return PatternTables{
        Pattern(DIGITS),
        Pattern(R"((?![0-9])\d)"),
        Pattern(R"(xau[\s/\-]+usd)"),
        non_gold_trade_pat(),
        whole_words(BUY_WORDS),
        whole_words(SELL_WORDS),
        whole_words(MARKET_WORDS),
        whole_words(LIMIT_WORDS),
        whole_words(STOP_WORDS),
        entry_patterns(),
        Pattern(R"(entry(?:\s*+(?:zone|range|area))?[:\s]++)" + n + R"(\s*[\-\x{2013}]\s*)" + n),
        Pattern(R"(\b(?:tp\d*|t\d+|take\s*profit|)"
                R"(profit\s*(?:target|level|zone|area|point|objective)?|goal|target|objective|)"
                R"(aim|mark|exit\s*(?:price|target|level|zone)?|close\s*(?:at|target|price)?|)"
                R"(price\s*target|pt\d*|bullish\s*target|bearish\s*target|)"
                R"(first\s*(?:target|tp)|second\s*(?:target|tp)|)"
                R"(next\s*(?:target|level|resistance|support))\b)"),
        Pattern(R"(\Atp\d*\s*[:\-]\s*)"
                R"((?:open|free|tbd|n/a|na|-+|running|trailing|move|pip|pips)\s*\z)"),
        emoji_tp_patterns(),
        sl_patterns(),
        // A number never starts inside a digit run: a match from there would start later than
        // the one from the run's first digit, and trying each digit is quadratic in the run.
        Pattern(R"(([+\-]?\s*(?<!\d)\d+(?:[.,]\d+)?)\s*(?:pip|pips|point|points|pt|pts))"),
        entry_row_keys(),
        sl_row_keys(),
    };
}

} // namespace

const PatternTables& pattern_tables() {
    static const PatternTables tables = [] {
        PatternTables t = build_tables();
        if (t.ENTRY_ROW_KEYS.size() != t.ENTRY_PATTERNS.size() ||
            t.SL_ROW_KEYS.size() != t.SL_PATTERNS.size()) {
            throw std::logic_error("every entry and stop-loss row needs its keys");
        }
        return t;
    }();
    return tables;
}

} // namespace orvex::signal
