/*
 * Feeds chat messages to parse_signal and compares the whole Signal it returns, or std::nullopt
 * for a message that must give none. The table-driven tests build their expected values with buy
 * and sell and run them through expect_cases, while the helper and pattern table tests call one
 * stage of the parser directly, so a failure there points at that stage. The later tests use
 * damaged, very long, random and concurrent input, where what counts is that parsing ends, keeps
 * its invariants and gives the same answer each time.
 */
#include "signal/parse_signal.h"
#include "signal/pattern_tables.h"
#include "signal/recognition.h"
#include "signal/signal_printer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <thread>
#include <vector>

namespace orvex::signal {

namespace {

using namespace detail;

// The label in what shows up in the failure trace. An expected value of std::nullopt means that
// the message must give no signal at all, not a signal with empty fields.
struct Case {
    const char* what;
    std::string text;
    std::optional<Signal> expected;
};

// Without an entry the market flag is set whatever the caller passes: buy(std::nullopt, {2360},
// 2340) expects is_market to be true. Targets must be listed in ascending order and without
// duplicates, because the comparison covers the list as the parser returns it.
Signal buy(std::optional<double> entry, std::vector<double> tps, double sl, bool market = false,
           bool limit = false) {
    return {Direction::Buy, entry, std::move(tps), sl, market || !entry, limit};
}

// Works as buy does, but targets go from high to low, as in {2340, 2330}, the order in which the
// parser returns them for a SELL.
Signal sell(std::optional<double> entry, std::vector<double> tps, double sl, bool market = false,
            bool limit = false) {
    return {Direction::Sell, entry, std::move(tps), sl, market || !entry, limit};
}

// EXPECT_EQ lets the remaining rows run after a failure, so one run shows every row that a change
// in the parser has broken.
void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(parse_signal(c.text), c.expected) << "message: " << c.text;
    }
}

// A message needs a gold keyword and a direction word, and must not pair another instrument with a
// direction. That pairing depends on word order: "usoil buying" rejects the message, "buying oil"
// does not. When both directions occur, BUY wins. Several rows differ from a valid message in a
// single detail, so keep the rest of the text intact when editing them.
TEST(ParseSignal, GatesAndDirection) {
    expect_cases({
        {"no gold keyword", "EURUSD BUY @ 1.0850\nTP 1.0900\nSL 1.0800", std::nullopt},
        {"golden passes the gate", "golden setup buy @ 2350\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"XAU / USD is xauusd", "XAU / USD BUY 2350\nTP 2360\nSL 2340", buy(2350, {2360}, 2340)},
        {"Xau-Usd is xauusd", "Xau-Usd buy 2350\nTP 2360\nSL 2340", buy(2350, {2360}, 2340)},
        {"other instrument with a direction", "Gold and silver: buy gold now\nTP 2360\nSL 2340",
         std::nullopt},
        {"usoil buying is another instrument", "Gold buy @ 2350 usoil buying\nTP 2360\nSL 2340",
         std::nullopt},
        {"buying oil is not", "Gold buy @ 2350 buying oil\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"buy and sell words make a BUY", "gold buy then sell 2350\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"no direction word", "GOLD @ 2350\nTP 2360\nSL 2340", std::nullopt},
        {"direction words are Unicode whole words", "GOLD ébuy @ 2350\nTP 2360\nSL 2340",
         std::nullopt},
        {"flags", "XAUUSD sell stop 2350 pending\nTP 2340\nSL 2360",
         sell(2350, {2340}, 2360, false, true)},
        {"market words", "Gold buy now @ 2350\nTP 2360\nSL 2340", buy(2350, {2360}, 2340, true)},
        {"full lower-case mapping: İ lower-cases to i and a combining dot, no limit word",
         "GOLD BUY LİMİT\nTP 2360\nSL 2340", buy(std::nullopt, {2360}, 2340)},
        {"current price is a market word and entry row 4",
         "GOLD SELL\nCurrent price: 2350\nTP 2340\nSL 2360", sell(2350, {2340}, 2360, true)},
    });
}

// A missing entry does not reject the message as long as target and stop are found; it turns the
// signal into a market order. A zone gives the end that depends on the direction: 2350 - 2345 is
// 2345 for BUY and 2350 for SELL. With a colon, as in "Entry zone: 2350-2345", the plain price row
// reads the first number instead, so BUY gets 2350.
TEST(ParseSignal, Entry) {
    expect_cases({
        {"range after the price is no zone", "Gold buy 2350-45\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"zone gives the smaller price for BUY", "BUY GOLD\nEntry 2350 - 2345\nTP 2360\nSL 2340",
         buy(2345, {2360}, 2340)},
        {"zone gives the larger price for SELL", "SELL GOLD\nEntry 2350 – 2345\nTP 2330\nSL 2360",
         sell(2350, {2330}, 2360)},
        {"zone with a colon is entry row 1", "BUY GOLD\nEntry zone: 2350-2345\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"bare Entry line finds no entry", "GOLD BUY\nEntry 2350\nTP 2360\nSL 2340",
         buy(std::nullopt, {2360}, 2340)},
        {"reentry is entry row 1", "GOLD BUY\nreentry: 2350\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"entered is no entry", "GOLD BUY\nentered 2350\nTP 2360\nSL 2340",
         buy(std::nullopt, {2360}, 2340)},
        {"flat 2350 is entry row 15", "GOLD BUY\nstayed flat 2350\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"comma is a decimal point", "GOLD BUY @ 2,350\nTP 2360\nSL 2340", buy(2.35, {2360}, 2340)},
        {"fullwidth at", "GOLD BUY ＠ 2350\nTP 2360\nSL 2340", buy(2350, {2360}, 2340)},
    });
}

// Target lines are read first, and the emoji markers serve as a fallback when those lines yield
// nothing. A pip counts as one whole price unit here, so 30 pips from 2350 give 2380 for BUY and
// 2320 for SELL. On a target line the first number inside the gold band is taken, which in a
// one-line signal is the entry itself. The emoji fallback has no such band: "✅ TP1 hit" yields 1.
TEST(ParseSignal, TakeProfits) {
    expect_cases({
        {"first gold-band number of a one-line signal", "gold buy 2350 tp 2360 sl 2340",
         buy(2350, {2350}, 2340)},
        {"pips from the entry, BUY", "GOLD BUY @ 2350\nTP1: 30 pips\nSL 2340",
         buy(2350, {2380}, 2340)},
        {"pips from the entry, SELL", "GOLD SELL @ 2350\nTP1: 30 pips\nSL 2360",
         sell(2350, {2320}, 2360)},
        {"pips after a no-break space", "GOLD BUY @ 2350\nTP1:\u00a030 pips\nSL 2340",
         buy(2350, {2380}, 2340)},
        {"pips without an entry add nothing", "GOLD BUY\nTP1: 30 pips\nTP2: 2400\nSL 2340",
         buy(std::nullopt, {2400}, 2340)},
        {"price before a pip remark", "GOLD BUY @ 2350\nTP 2360 (+10 pips)\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"placeholder line", "GOLD BUY @ 2350\nTP1: open\nTP2: 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"placeholder line is skipped whole", "GOLD BUY @ 2350\nTP2400: open\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"tp 2400: open is no placeholder", "GOLD BUY @ 2350\nTP 2400: open\nTP 2360\nSL 2340",
         buy(2350, {2360, 2400}, 2340)},
        {"duplicates removed, SELL descending",
         "GOLD SELL @ 2350\nTP1 2340\nTP2 2330\nTP3 2340\nSL 2360", sell(2350, {2340, 2330}, 2360)},
        {"BUY ascending", "GOLD BUY @ 2350\nTP3 2380\nTP1 2360\nTP2 2370\nSL 2340",
         buy(2350, {2360, 2370, 2380}, 2340)},
        {"number outside the band on a TP line", "GOLD BUY @ 2350\nTP 2,350\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"emoji marker", "GOLD BUY @ 2350\n✅ 2360\nSL 2340", buy(2350, {2360}, 2340)},
        {"emoji marker takes the first number", "GOLD BUY @ 2350\n✅ TP1 hit\nSL 2340",
         buy(2350, {1.0}, 2340)},
        {"emoji marker across line breaks", "GOLD BUY @ 2350\n🎯\n\n2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"emoji row reading zero is passed over", "GOLD BUY @ 2350\n🎯 0\n💰 2370\nSL 2340",
         buy(2350, {2370}, 2340)},
        {"emoji only when TP lines give nothing", "GOLD BUY @ 2350\n🎯 2370\nTP 2360\nSL 2340",
         buy(2350, {2360}, 2340)},
        {"superscript digits", "GOLD BUY @ 2350\nTP ²³⁶⁵\nSL 2340", buy(2350, {2365}, 2340)},
        {"superscript zero ends a number", "GOLD BUY @ 2350\nTP ²³⁵⁰\nSL 2340",
         buy(2350, {235}, 2340)},
        {"digits of another script", "GOLD BUY @ 2350\nTP ٢٣٦٠\nSL 2340", buy(2350, {2360}, 2340)},
        {"no TP", "GOLD BUY @ 2350\nSL 2340", std::nullopt},
    });
}

// Covers line breaks beyond the usual newline, including the Unicode line and paragraph
// separators. Splitting matters because targets are picked line by line.
TEST(ParseSignal, LineBoundaries) {
    for (const std::string brk :
         {"\n", "\r", "\r\n", "\v", "\f", "\x1c", "\x1d", "\x1e", "\u0085", "\u2028", "\u2029"}) {
        // Names the break by its last byte, so "\n" and "\r\n" both show as 10. The cast keeps
        // bytes above 127, such as those of the Unicode separators, from printing as negative
        // numbers where char is signed.
        SCOPED_TRACE("break " + std::to_string(static_cast<unsigned char>(brk.back())));
        // If a break were not recognised, the entry would share the line with TP, and 2350 would
        // become the target instead of 2360.
        EXPECT_EQ(parse_signal("GOLD BUY @ 2350" + brk + "TP 2360" + brk + "SL 2340"),
                  buy(2350, {2360}, 2340));
    }
    // A separator that is no line boundary keeps the entry on the TP line.
    EXPECT_EQ(parse_signal("GOLD BUY @ 2350\tTP 2360\nSL 2340"), buy(2350, {2350}, 2340));
}

// A text no Telegram message holds (16 MiB of line breaks after a signal) is read only to its
// first 64 KiB: the signal there is found in either recognition, one after that is not, and the
// cut falls after the last whole line or word, never inside a number or a character.
TEST(ParseSignal, ReadsAtMostTheFirst64KiB) {
    const std::string signal = "GOLD BUY @ 2350\nTP 2360\nSL 2340\n";
    const std::string breaks(std::size_t{16} << 20, '\n');
    EXPECT_TRUE(parsed_in_part(signal + breaks));
    // A text of exactly MAX_PARSED_BYTES still counts as read in full, so the limit is inclusive.
    EXPECT_FALSE(parsed_in_part(std::string(MAX_PARSED_BYTES, '\n')));
    EXPECT_EQ(parse_signal(signal + breaks), buy(2350, {2360}, 2340));
    // Both recognitions must apply the cut, and to_text tells in the failure message which one did
    // not.
    for (const Recognition r : {Recognition::Standard, Recognition::Extended}) {
        EXPECT_EQ(recognise_signal(signal + breaks, r), buy(2350, {2360}, 2340)) << to_text(r);
    }
    // The padding fills the whole readable part, so the signal starts at the first byte that is no
    // longer read.
    EXPECT_EQ(parse_signal(std::string(MAX_PARSED_BYTES, ' ') + signal), std::nullopt);
    // "€" (3 bytes) across the cut, then the take profit: gone with the rest.
    const std::string head = "GOLD BUY @ 2350\nSL 2340\n";
    // The padding ends one byte before the limit, which leaves the first byte of the three-byte
    // character inside and the other two outside. With the target gone, head alone has an entry
    // and a stop but gives no signal.
    const std::string across =
        head + std::string(MAX_PARSED_BYTES - head.size() - 1, ' ') + "\u20ac\nTP 2360";
    EXPECT_EQ(parse_signal(across), std::nullopt);
    // A take profit across the cut is not read as its first digits: "23805" would be 2380.
    std::string list = "GOLD BUY @ 2350\nSL 2340\nTP1 2360\n";
    // Padding brings the list to 9 bytes below the limit. The 10 bytes added next then end one
    // byte beyond it: the break and "TP2 " take 5, "2380" takes the last 4 readable ones, and the
    // final 5 falls outside.
    list.append(MAX_PARSED_BYTES - 9 - list.size(), ' ');
    list += "\nTP2 23805";
    // Checks the layout before the result is judged. If the text above were edited and the number
    // no longer lay across the cut, the next check could pass without testing anything.
    ASSERT_EQ(list.substr(MAX_PARSED_BYTES - 4, 4), "2380");
    // A cut through the number would leave 2380, a plausible gold price, and it would show up here
    // as a second target.
    EXPECT_EQ(parse_signal(list), buy(2350, {2360}, 2340));
}

// A stop is not held to the gold band, so "SL: 20 pips" gives the price 20 and "Risk: 2%" gives 2.
// "Stop loss 25 pips" is read as a distance from the entry, 2325 for BUY and 2375 for SELL, and
// without an entry there is nothing to measure from, so the message gives no signal. A stop that
// cannot be read also rejects the message, as the row ending in a full stop shows.
TEST(ParseSignal, StopLoss) {
    expect_cases({
        {"sl: 20 pips is a price of 20", "GOLD BUY @ 2350\nTP 2360\nSL: 20 pips",
         buy(2350, {2360}, 20)},
        {"stop loss in pips, BUY", "GOLD BUY @ 2350\nTP 2360\nStop loss 25 pips",
         buy(2350, {2360}, 2325)},
        {"stop loss in pips, SELL", "GOLD SELL @ 2350\nTP 2340\nStop loss 25 pips",
         sell(2350, {2340}, 2375)},
        {"stop in pips needs an entry", "GOLD BUY\nTP 2360\nStop loss 25 pips", std::nullopt},
        {"full stop after the number", "GOLD BUY @ 2350\nTP 2360\nSL 2340.", std::nullopt},
        {"sl glued to the number", "GOLD BUY @ 2350\nTP 2360\nsl2340", buy(2350, {2360}, 2340)},
        {"risk in percent", "GOLD BUY @ 2350\nTP 2360\nRisk: 2%", buy(2350, {2360}, 2)},
        {"no-break space is white space", "GOLD BUY @ 2350\nTP 2360\nSL\u00a02340",
         buy(2350, {2360}, 2340)},
        {"stop emoji", "GOLD BUY @ 2350\nTP 2360\n⛔️ 2340", buy(2350, {2360}, 2340)},
    });
}

TEST(ParseSignal, HelperReadings) {
    EXPECT_EQ(_normalize("XAU/USD, Xau Usd and xau - usd"), "xauusd, xauusd and xauusd");
    // The superscript zero stays as it is while 1 to 9 become plain digits. This is why the target
    // ²³⁵⁰ in the TakeProfits test ends up as 235.
    EXPECT_EQ(normalize_superscripts("¹²³⁴⁵⁶⁷⁸⁹⁰"), "123456789⁰");
    // The band includes 20000 but neither 199 nor 20001. In the long digit run the price is found
    // at the end, 2360, and "2,5" is read as 2.5 and falls below the band.
    EXPECT_EQ(_gold_nums_in_line("tp1 2360.5 then 99999992360 and 2,5 or 199 20000 20001"),
              (std::vector<double>{2360.5, 2360, 20000}));

    // A sign may be followed by a plain space, as in "- 30 pips", but a tab or a no-break space
    // after it makes the line give no pip value. After a colon without a sign the no-break space
    // is accepted.
    const std::vector<std::pair<std::string, std::optional<double>>> pips = {
        {"TP1 +30 pips", 30},      {"- 30 pips", -30},
        {"1,5 pips", 1.5},         {"30pips", 30},
        {"30 points", 30},         {"30 pts", 30},
        {"TP1:\u00a030 pips", 30}, {"TP1: +\t30 pips", std::nullopt},
        {"TP1: 30", std::nullopt}, {"TP1: -\u00a030 pips", std::nullopt},
    };
    for (const auto& [line, value] : pips) {
        EXPECT_EQ(_extract_pip_value(line), value) << line;
    }
    // The sign of the distance is ignored and the direction decides the side: -30 pips on a BUY
    // still give a target of 2380, and -25 pips on a SELL still put the stop above the entry at
    // 2375.
    EXPECT_EQ(_tp_from_pips(2350, Direction::Buy, -30), 2380);
    EXPECT_EQ(_tp_from_pips(2350, Direction::Sell, 30), 2320);
    EXPECT_EQ(_sl_from_pips(2350, Direction::Buy, 25), 2325);
    EXPECT_EQ(_sl_from_pips(2350, Direction::Sell, -25), 2375);
}

// Runs the entry table alone, without the gates for gold and direction. Its order is part of the
// behaviour: a match of an earlier row wins over a later row that matches further left. After
// "entry:" at most seven digits are taken, so 12345678 gives 1234567, while "entry 12345678"
// without the colon gives nothing.
TEST(PatternTables, EntryRows) {
    const std::vector<std::pair<std::string, std::optional<double>>> rows = {
        {"Entry price: 2350.5", 2350.5},
        {"Enter at 2350", 2350},
        {"BUY @ 2350", 2350},
        {"Price - 2350", 2350},
        {"Open at 2350", 2350},
        {"Sell gold now 2350", 2350},
        {"Buy XAUUSD: 2350", 2350},
        {"GOLD - SELL 2350", 2350},
        {"Buy limit 2350", 2350},
        {"XAUUSD SELL 2350", 2350},
        {"Buy 2350 now", 2350},
        {"XAUUSD 2350", 2350},
        {"Key level: 2350", 2350},
        {"Trading around 2350", 2350},
        {"near 2350", 2350},
        {"Current: 2350", 2350},
        {"Buy 2350x", std::nullopt},
        {"entry 12345678", std::nullopt},
        {"entry: 12345678", 1234567},
        {"entry: 2350.", 2350},
        {"price: 2350,50", 2350.5},
        {"BUY @ 2360, entry: 2350", 2350}, // the earlier row decides, not the earlier place
        {"entered 2350", std::nullopt},
    };
    for (const auto& [text, value] : rows) {
        EXPECT_EQ(_find_price_compiled(pattern_tables().ENTRY_PATTERNS, text), value) << text;
    }
}

// As with entries, the order of the table outranks the place in the text: "Stop @ 2330 then SL:
// 2340" gives 2340. A number glued to "sl" is taken whole, even with eleven digits, but three
// digits, as in "sl234", are too few. The keyword must stand as a word of its own, so "isl: 2340"
// gives nothing.
TEST(PatternTables, StopLossRows) {
    const std::vector<std::pair<std::string, std::optional<double>>> rows = {
        {"SL: 2340", 2340},
        {"Safe stop-loss (hard): 2340", 2340},
        {"stoploss:2340", 2340},
        {"Risk zone: 2340", 2340},
        {"Invalidation level: 2340", 2340},
        {"Protection level - 2340", 2340},
        {"SL level: 2340", 2340},
        {"Stop @ 2340", 2340},
        {"SL 2340", 2340},
        {"🛑 below 2340", 2340},
        {"DL 2340", 2340},
        {"sl23401234567", 23401234567},
        {"Stop at 2340", 2340},
        {"Risk: 2340", 2340},
        {"Stop below 2340", 2340},
        {"below 2340 as support", 2340},
        {"isl: 2340", std::nullopt},
        {"sl 2340x", std::nullopt},
        {"sl234", std::nullopt},
        {"Stop @ 2330 then SL: 2340", 2340},
    };
    for (const auto& [text, value] : rows) {
        EXPECT_EQ(_find_price_compiled(pattern_tables().SL_PATTERNS, text), value) << text;
    }
}

// Each pattern is tried on texts that must match and on near misses that must not. The samples are
// in lower case. When a pattern is widened, the near misses are what guards against ordinary lines
// being taken for targets, placeholders or foreign trades.
TEST(PatternTables, KeyLineAndInstrumentPatterns) {
    const PatternTables& t = pattern_tables();
    const auto matches = [](const Pattern& p, std::string_view text) {
        return p.search(text).has_value();
    };
    // Phrases such as "next level" and "close half at" mark a target line, whereas a bare "level
    // 2360" or the "tp" inside "stp 2360" does not.
    for (const auto* line : {"take profit 2360", "takeprofit", "tp-1", "close half at",
                             "next level", "first tp", "t1 2360", "pt2", "exit"}) {
        EXPECT_TRUE(matches(t.TP_LINE_PAT, line)) << line;
    }
    for (const auto* line : {"level 2360", "entry", "stop", "targets", "stp 2360"}) {
        EXPECT_FALSE(matches(t.TP_LINE_PAT, line)) << line;
    }
    // A placeholder has to end the line and have its number glued to "tp": "tp3: open" is skipped,
    // but "tp3: open now" and "tp 3: open" are not.
    for (const auto* line : {"tp3: open", "tp: n/a", "tp2 - ---", "tp4: pips", "tp:running"}) {
        EXPECT_TRUE(matches(t.TP_SKIP_PAT, line)) << line;
    }
    for (const auto* line : {"tp3: open now", "tp 3: open", "sl: open", "tp3 open"}) {
        EXPECT_FALSE(matches(t.TP_SKIP_PAT, line)) << line;
    }
    // For most of these the instrument comes before the direction, so "usdchf buy" matches and
    // "buy usdchf" does not. Silver and us30 are also matched after "buy", but "silvery" is not,
    // because the name must end there.
    for (const auto* text : {"btc usd long", "usdchf buy", "rebuy silver", "xag/usd sell",
                             "xag-usd: short", "oil, sell", "usoil buying", "buy us30"}) {
        EXPECT_TRUE(matches(t.NON_GOLD_TRADE_PAT, text)) << text;
    }
    for (const auto* text :
         {"long btc usd", "buy usdchf", "buying oil", "soil buy", "xag//usd sell", "buy silvery"}) {
        EXPECT_FALSE(matches(t.NON_GOLD_TRADE_PAT, text)) << text;
    }
}

TEST(ParseSignal, MalformedInputIsReadNotRejected) {
    using namespace std::string_literals;
    // Holds bytes that never occur in UTF-8, a lead byte without its continuation and a character
    // broken off at the end. The prices next to them must still be read.
    EXPECT_EQ(parse_signal("GOLD BUY @ 2350\n\xff\xfeTP 2360\xc3\nSL 2340 \xe2\x82"),
              buy(2350, {2360}, 2340));
    // The s suffix keeps the text after the embedded null characters. A plain literal would be
    // converted only up to the first one, leaving just the entry line.
    EXPECT_EQ(parse_signal("GOLD BUY @ 2350\n\0TP 2360\0\nSL 2340"s), buy(2350, {2360}, 2340));
    EXPECT_EQ(parse_signal(""), std::nullopt);
    EXPECT_EQ(parse_signal("gold"), std::nullopt);
}

// No time is measured here. A pattern that backtracks heavily would show up as a test that hardly
// ends, while the results prove that the signal at the front is still found.
TEST(ParseSignal, MegabyteMessages) {
    const std::string signal = "GOLD BUY @ 2350\nTP 2360\nSL 2340\n";
    std::string chat;
    while (chat.size() < 1'000'000) {
        chat += "what a day on the markets, gold traders 😀 see you at 9\n";
    }
    EXPECT_EQ(parse_signal(signal + chat), buy(2350, {2360}, 2340));
    std::string one_line = signal;
    one_line.append(1'000'000, ' ');
    EXPECT_EQ(parse_signal(one_line), buy(2350, {2360}, 2340));
    // Long runs after a keyword, where a naive pattern backtracks once per character; as long
    // as the parser reads.
    const std::string run(MAX_PARSED_BYTES - 64, ' ');
    for (const std::string keyword :
         {"xauusd", "entry", "enter", "open", "current", "safe stop-loss"}) {
        // The x after the spaces denies the keyword its number, so the attempt fails at the far
        // end of the run. The entry must stay empty while the lines below are still read.
        EXPECT_EQ(parse_signal("GOLD BUY\n" + keyword + run + "x\nTP 2360\nSL 2340"),
                  buy(std::nullopt, {2360}, 2340))
            << keyword;
    }
    // The one number stands before the first marker, so the search for a target finds none after
    // any of them and the message gives no signal.
    std::string markers = "GOLD BUY\nSL: 2340\n";
    while (markers.size() < 1'000'000) {
        markers += "🎯⛔";
    }
    EXPECT_EQ(parse_signal(markers), std::nullopt);
    std::string noise(1'000'000, '\0');
    // Repeatable noise: 7919 is odd, so any 256 bytes in a row contain each byte value exactly
    // once, null, line breaks and invalid UTF-8 included.
    for (std::size_t i = 0; i < noise.size(); ++i) {
        noise[i] = static_cast<char>((i * 7919) % 256);
    }
    // Whether the noise forms a signal is left open. If it does, it must have at least one target.
    if (const auto noisy = parse_signal("gold buy tp sl " + noise)) {
        EXPECT_FALSE(noisy->tp_list.empty());
    }
}

TEST(ParseSignal, RandomMessagesKeepTheSignalInvariants) {
    using namespace std::string_literals;
    // Mixes keywords, numbers in several scripts, separators and broken UTF-8. The last token
    // needs its s suffix, since without it the null character would become an empty string.
    const std::vector<std::string> tokens = {
        "gold", "XAU/USD",   "buy",  "SELL",  "limit",  "now",  "TP",       "tp1:", "SL",
        "sl:",  "stop loss", "@",    "entry", "zone",   "2350", "2360.5",   "2,5",  "30 pips",
        "-",    "–",         ":",    "(",     ")",      "🎯",    "✅",        "⛔",    "²³⁶⁵",
        "٢٣٦٠", "\n",        "\r\n", " ",     "\u00a0", "\xff", "\xe2\x82", "\0"s};
    // The fixed seed repeats the same messages on each run, so a failure can be reproduced. Each
    // message has 1 to 24 tokens, about half of them glued to the next one.
    std::mt19937 rng(12345);
    int signals = 0;
    for (int i = 0; i < 20000; ++i) {
        std::string text;
        for (std::size_t n = 1 + rng() % 24; n > 0; --n) {
            text += tokens[rng() % tokens.size()];
            text += rng() % 2 ? " " : "";
        }
        const auto s = parse_signal(text);
        if (!s) {
            continue;
        }
        ++signals;
        SCOPED_TRACE(text);
        ASSERT_TRUE(s->direction == Direction::Buy || s->direction == Direction::Sell);
        ASSERT_FALSE(s->tp_list.empty());
        // A signal without an entry is valid only as a market order.
        ASSERT_TRUE(s->entry || s->is_market);
        // The strict comparison checks two rules at once: the order that fits the direction, and
        // the absence of duplicates.
        for (std::size_t k = 1; k < s->tp_list.size(); ++k) {
            ASSERT_TRUE(s->direction == Direction::Buy ? s->tp_list[k - 1] < s->tp_list[k]
                                                       : s->tp_list[k - 1] > s->tp_list[k]);
        }
    }
    // Guards against an empty success: if nearly every random message were rejected, the checks in
    // the loop would hardly run.
    EXPECT_GT(signals, 100);
}

// Compares 8 threads of 500 rounds over 5 messages, 20000 parses, with results taken beforehand on
// a single thread. State shared between calls and changed during parsing could show up as a
// mismatch.
TEST(ParseSignal, ManyThreadsAtOnce) {
    const std::vector<std::string> messages = {
        "GOLD BUY @ 2350\nTP1: 30 pips\nTP2 2400\nSL 2340",
        "GOLD SELL\nEntry 2350 – 2345\nTP 2330\n🎯 2320\nStop loss 25 pips",
        "BUY XAU/USD now\n✅ 2360\nSL 2340",
        "Gold and silver: buy gold now\nTP 2360\nSL 2340",
        "random chat",
    };
    std::vector<std::optional<Signal>> expected;
    for (const auto& m : messages) {
        expected.push_back(parse_signal(m));
    }
    // Each thread counts in its own element and the vector never grows, so no lock is needed.
    std::vector<int> mismatches(8, 0);
    {
        // The inner block ends the life of the threads: the jthread destructors join, so the
        // counts are final before they are compared below.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t) {
            // The index is captured by value because the loop changes t while earlier threads are
            // running.
            threads.emplace_back([&, t] {
                for (int round = 0; round < 500; ++round) {
                    for (std::size_t i = 0; i < messages.size(); ++i) {
                        mismatches[t] += parse_signal(messages[i]) != expected[i];
                    }
                }
            });
        }
    }
    EXPECT_EQ(mismatches, std::vector<int>(8, 0));
    // These messages must really be signals. Otherwise the threads could agree on nothing but
    // empty results.
    EXPECT_TRUE(expected[0].has_value());
    EXPECT_TRUE(expected[1].has_value());
    EXPECT_TRUE(expected[2].has_value());
}

} // namespace
} // namespace orvex::signal
