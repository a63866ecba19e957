#pragma once

#include "signal/literal_scan.h"
#include "signal/pattern.h"

#include <string_view>
#include <vector>

namespace orvex::signal {

// What a label on a line announces: the numbers it holds are targets, the stop, or the entry
// (an order word names the entry too: "SELL LIMIT: 1987", "GOLD LONG 1929").
enum class LabelRole { Target, Stop, Entry };

// Whether a label carries a number of one or two digits ("tp1", "t10"): its index, not a price.
enum class LabelIndex { None, Optional, Required };

// A label of the line reader. In its text (lower case) a blank stands for any run of blanks,
// "-" and "_", or for none: "take profit" is also "take-profit" and "takeprofit".
struct Label {
    std::string_view text;
    LabelRole role;
    LabelIndex index = LabelIndex::None;
    bool bullet = false; // a label only as the first thing on its line ("✅ 2360", not "2360 ✅")
    bool weak = false;   // a label only where no other label holds the line ("SL @ 2340")
    bool market = false; // names a market order ("CMP": current market price)
};

// Where two labels fit at one place, the longer wins: "sell stop" is an order, not a stop.
inline constexpr Label LABELS[] = {
    {"tp", LabelRole::Target, LabelIndex::Optional},
    {"t", LabelRole::Target, LabelIndex::Required},
    {"t/p", LabelRole::Target},
    {"target", LabelRole::Target, LabelIndex::Optional},
    {"targets", LabelRole::Target},
    {"take profit", LabelRole::Target, LabelIndex::Optional},
    {"take profits", LabelRole::Target},
    {"profit target", LabelRole::Target},
    {"goal", LabelRole::Target},
    {"objective", LabelRole::Target},
    {"\xF0\x9F\x8E\xAF", LabelRole::Target},                     // 🎯
    {"\xE2\x9C\x85", LabelRole::Target, LabelIndex::None, true}, // ✅
    {"sl", LabelRole::Stop},
    {"s/l", LabelRole::Stop},
    {"s.l", LabelRole::Stop},
    {"stop", LabelRole::Stop},
    {"stop loss", LabelRole::Stop},
    {"\xE2\x9B\x94", LabelRole::Stop},                         // ⛔
    {"\xF0\x9F\x9B\x91", LabelRole::Stop},                     // 🛑
    {"\xE2\x9D\x8C", LabelRole::Stop, LabelIndex::None, true}, // ❌
    {"entry", LabelRole::Entry, LabelIndex::Optional},
    {"enter", LabelRole::Entry},
    {"@", LabelRole::Entry, LabelIndex::None, false, true},
    {"\xEF\xBC\xA0", LabelRole::Entry, LabelIndex::None, false, true}, // ＠
    {"cmp", LabelRole::Entry, LabelIndex::None, false, false, true},
    {"buy", LabelRole::Entry},
    {"sell", LabelRole::Entry},
    {"long", LabelRole::Entry},
    {"short", LabelRole::Entry},
    {"buy stop", LabelRole::Entry},
    {"sell stop", LabelRole::Entry},
};

// Words that may stand between a label and its first number ("Entry price: 2350",
// "BUY GOLD 1865", "Stop at 2340"); any other word ends what the label holds.
inline constexpr std::string_view FILLER_WORDS[] = {
    "gold", "xauusd", "xau",   "now", "at",    "around", "near",   "price",   "level", "zone",
    "area", "point",  "range", "is",  "limit", "order",  "market", "instant", "from"};

// Words between two numbers of a target list ("TP 2151 and 2154").
inline constexpr std::string_view LIST_WORDS[] = {"and", "or"};

// Characters that end a target list: a bracket opens a remark ("TP 2360 (+10 pips)").
inline constexpr std::string_view LIST_BREAKS = "()[]{}";

// What joins the two edges of an entry zone ("2150-2148", "2255 to 2260").
inline constexpr std::string_view ZONE_JOINERS[] = {"-", "\xE2\x80\x93", "\xE2\x80\x94",
                                                    "~", "to",           "/"}; // en dash, em dash

// Units of a distance; a pip is the pip size, a point one price unit.
enum class DistanceUnit { Pip, Point };
struct Unit {
    std::string_view text;
    DistanceUnit unit;
};
inline constexpr Unit UNITS[] = {{"pips", DistanceUnit::Pip},     {"pip", DistanceUnit::Pip},
                                 {"points", DistanceUnit::Point}, {"point", DistanceUnit::Point},
                                 {"pts", DistanceUnit::Point},    {"pt", DistanceUnit::Point}};

// Where a phrase shows that a message is no new signal: anywhere in it, or only on a line that
// holds a price (so that "Move SL to entry after TP1" under a signal stays an instruction).
enum class GateScope { Anywhere, PricedLine };
struct NotSignalPhrase {
    GateScope scope;
    std::string_view literals; // "|" between literals, one of which every match holds
    std::string_view pattern;  // on the lower-case text
};

inline constexpr NotSignalPhrase NOT_SIGNAL_PHRASES[] = {
    // Result reports: a target or stop that was reached, a check mark after a price, points won.
    {GateScope::Anywhere, "hit|reached|smashed|achieved|done|touched|triggered|filled",
     R"((?<!after )(?<!when )(?<!once )(?<!until )(?<!till )(?<!if )(?<!before ))"
     R"(\b(?:tp\s*\d*|t\d|targets?\s*\d*|sl|stop\s*loss|stop|entry)\s*(?:is\s+|was\s+|got\s+|)"
     R"(has\s+been\s+)?(?:hit|reached|smashed|achieved|done|touched|triggered|filled)\b)"},
    {GateScope::Anywhere, "+",
     R"(\+\s*\d+(?:[.,]\d+)?\s*(?:pips?|points?|pts)\b\s*(?:profit|\x{2705}|\x{1F525}|)"
     R"(\x{1F4B0}|\x{1F680}|done|secured|banked|gained|running))"},
    {GateScope::Anywhere, "+",
     R"((?:\bprofit|\brunning|\bsecured|\bbanked|\bgained|\x{2705}|\x{1F525}|\x{1F4B0})\s*)"
     R"(\+\s*\d+(?:[.,]\d+)?\s*(?:pips?|points?|pts)\b)"},
    {GateScope::Anywhere, "in profit|took profit|booked|banked|closed ",
     R"(\b(?:in profit|took profit|booked|banked|closed (?:in|at|with|for))\b)"},
    {GateScope::PricedLine, "\u2705|\u2714|\u2611|\u274C",
     R"(\d\s*(?:\x{2705}|\x{2714}|\x{2611}|\x{274C}))"},
    // Recaps and totals.
    {GateScope::Anywhere,
     "yesterday|last |recap|summary|result|weekly|monthly|performance|accuracy|win rate",
     R"(\b(?:yesterday|last (?:week|month|day|night)|recap|summary|results?|weekly|monthly|)"
     R"(performance|accuracy|win rate)\b)"},
    {GateScope::Anywhere, "total", R"(\btotal\s*[:=]?\s*[+\-]?\d)"},
    // Management of a running trade.
    {GateScope::PricedLine, "move|moving|shift|set|put|adjust|modif|chang|update|trail",
     R"(\b(?:move[ds]?|moving|shift|set|put|adjust(?:ed)?|modif(?:y|ied)|chang(?:e|ed)|)"
     R"(updated?|trail(?:ing)?)\s+(?:the\s+|your\s+)?(?:sl|stop|stop\s*loss|tp|targets?)\b)"},
    {GateScope::PricedLine, "now|moved|to", R"(\b(?:sl|stop(?:\s*loss)?)\s+(?:now|moved|to)\b)"},
    {GateScope::PricedLine, "new", R"(\bnew\s+(?:sl|stop|tp|target|entry)\b)"},
    {GateScope::PricedLine, "close", R"(\bclose\s+(?:half|partial|\d+\s*%|all|some|now|the)\b)"},
    {GateScope::PricedLine, "partial|break|b/e|update",
     R"(\bpartial(?:ly|s)?\b|\bbreak\s*even\b|\bb/e\b|\bupdate[ds]?\b)"},
    {GateScope::PricedLine, "profit",
     R"(\b(?:book\s+(?:some\s+|partial\s+)?|take\s+(?:some|partial)\s+)profits?\b)"},
    // Cancellations.
    {GateScope::Anywhere, "cancel|void|delete|invalid|ignore|close",
     R"(\b(?:cancel(?:l?ed|s)?|void(?:ed)?|delete[ds]?|invalid|)"
     R"(ignore (?:this|the|previous|last|above)|closed? (?:all|manually|the trade))\b)"},
    {GateScope::Anywhere, "not|don", R"(\b(?:do not|don'?t|dont) (?:enter|take|open)\b)"},
    // Analysis and news.
    {GateScope::Anywhere, "analysis|outlook|forecast|scenario|prediction|commentary",
     R"(\b(?:analysis|outlook|forecast|scenario|prediction|commentary)\b)"},
    {GateScope::PricedLine,
     "news|breaking|headline|cpi|nfp|fomc|fed|powell|inflation|payrolls|analyst",
     R"(\b(?:news|breaking|headline|cpi|nfp|fomc|fed|powell|inflation|payrolls|analysts?)\b)"},
    // Promotions.
    {GateScope::PricedLine,
     "join|subscribe|member|premium|promo|discount|offer|free trial|dm me|contact|whatsapp|"
     "t.me/|http",
     R"(\b(?:join|subscribe|members?|membership|premium|promo|discount|offer|free trial|)"
     R"(dm me|contact|whatsapp)\b|t\.me/|https?://)"},
    // Questions.
    {GateScope::PricedLine, "?", R"(\?)"},
    // Pre-announcements.
    {GateScope::Anywhere, "min|hour", R"(\bin\s+\d+\s*(?:min|mins|minutes|hours?)\b)"},
    {GateScope::Anywhere, "coming|tuned|ready|loading|soon|prepare",
     R"(\bcoming\s+(?:soon|up|next)\b|\bstay\s+tuned\b|\b(?:get|be)\s+ready\b|\bupcoming\b|)"
     R"(\bloading\b|\bsignal\s+soon\b|\bsoon\s+signal\b|\bprepare\b)"},
    {GateScope::Anywhere, "signal", R"(\bnext\s+signal\b|\bwait\s+for\s+(?:the\s+)?signal\b)"},
};

// Instruments other than gold: a message that trades one of them is no gold signal.
inline constexpr std::string_view CURRENCY_CODES[] = {"eur", "usd", "gbp", "jpy",
                                                      "aud", "nzd", "cad", "chf"};
inline constexpr std::string_view OTHER_INSTRUMENTS[] = {
    "xagusd",  "xag/usd",  "xptusd", "xpdusd",  "silver",  "platinum", "palladium",
    "copper",  "oil",      "usoil",  "ukoil",   "wti",     "brent",    "crude",
    "natgas",  "btc",      "btcusd", "btcusdt", "bitcoin", "eth",      "ethusd",
    "ethusdt", "ethereum", "xrp",    "solana",  "crypto",  "nas100",   "nasdaq",
    "us100",   "ustec",    "us30",   "dj30",    "dow",     "us500",    "spx",
    "spx500",  "sp500",    "ger40",  "ger30",   "dax",     "uk100",    "jp225"};

// The compiled phrases and instruments, built on first use (thread-safe), then only read.
struct RecognitionTables {
    std::vector<Pattern> NOT_SIGNAL_PATTERNS; // one per row of NOT_SIGNAL_PHRASES
    detail::LiteralScan NOT_SIGNAL_LITERALS;  // bit i: a literal of row i
    Pattern OTHER_INSTRUMENT_PAT;             // an instrument, or a currency pair, as a whole word
    Pattern INSTRUMENT_ONLY_LINE_PAT;         // a whole line that names an instrument, no word
    detail::LiteralScan INSTRUMENT_LITERALS;  // bit 0: where an instrument may start
};

const RecognitionTables& recognition_tables();

} // namespace orvex::signal
