/*
 * Checks what is read from replies that follow a trading signal. read_instructions returns the
 * orders to act on, in the order they are written, and read_claim returns at most one statement
 * about a result. The tests are tables of short texts with the exact values expected, including
 * near misses that must give nothing. Broken UTF-8 and a very long text check that odd input
 * neither misleads the reader nor loses phrases.
 */
#include "signal/follow_up.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvex::signal {
namespace {

using K = InstructionKind;

// The three values are kind, price and percent. A kind that has no use for one leaves it at zero,
// so whole instructions can be compared.
Instruction be() { return {K::BreakEven, 0.0, 0.0}; }
Instruction stop_at(double price) { return {K::NewStop, price, 0.0}; }
Instruction close() { return {K::Close, 0.0, 0.0}; }
Instruction part(double percent) { return {K::PartialClose, 0.0, percent}; }
Instruction cancel() { return {K::Cancel, 0.0, 0.0}; }

// Writes the kinds as numbers, for failure messages only. Half a close, for instance, ends in
// "50.000000".
std::string describe(const std::vector<Instruction>& got) {
    std::string out;
    for (const Instruction& i : got) {
        out += std::to_string(static_cast<int>(i.kind)) + ":" + std::to_string(i.price) + ":" +
               std::to_string(i.percent) + " ";
    }
    return out;
}

TEST(FollowUpInstructions, PhrasesInTheOrderWritten) {
    struct Case {
        const char* text;
        std::vector<Instruction> want;
    };
    // A price needs "to", "at", "=" or a similar link to the stop, so "SL 2350" gives nothing, and
    // numbers of two or six digits are no price. "close half" and "partials" both mean 50 percent.
    // "close 100%" becomes a full close, while 0 and 150 percent lie outside the range and give
    // nothing. A text with several phrases keeps their order, so "close half and move SL to entry"
    // gives the partial close first.
    const Case cases[] = {
        // break-even, every name of the stop, "to" or "at", with or without "move"
        {"Move SL to entry", {be()}},
        {"sl to be", {be()}},
        {"Stop loss at breakeven", {be()}},
        {"move stoploss to BE now", {be()}},
        {"STOP to Entry", {be()}},
        {"breakeven now guys", {be()}},
        {"SL to be moved later", {}},
        // a new stop
        {"Move SL to 2351.5", {stop_at(2351.5)}},
        {"new SL: 2348", {stop_at(2348.0)}},
        {"New stop loss @ 2345.25 please", {stop_at(2345.25)}},
        {"SL = 2350 now", {stop_at(2350.0)}},
        {"SL 2350", {}},
        {"SL to 23", {}},
        {"SL to 123456", {}},
        {"SL to @055 now", {}},
        {"Move SL to 2350.", {stop_at(2350.0)}},
        // closes
        {"Close now", {close()}},
        {"close all positions", {close()}},
        {"Close everything!", {close()}},
        {"close at market", {close()}},
        {"EXIT NOW", {close()}},
        {"exit all", {close()}},
        {"close the door", {}},
        // partial closes
        {"close half", {part(50.0)}},
        {"Take partials here", {part(50.0)}},
        {"take partial profit", {part(50.0)}},
        {"close 30%", {part(30.0)}},
        {"Take 25.5 % off", {part(25.5)}},
        {"close 100%", {close()}},
        {"close 0%", {}},
        {"close 150%", {}},
        // cancel
        {"Cancel the order", {cancel()}},
        {"cancelled", {cancel()}},
        {"CANCELED", {cancel()}},
        {"delete", {cancel()}},
        {"Deleted this one", {cancel()}},
        {"cancellation policy", {}},
        // several in one reply, in the order written
        {"TP1 hit ✅ close half and move SL to entry", {part(50.0), be()}},
        {"SL to 2355 now, close 30% then exit all", {stop_at(2355.0), part(30.0), close()}},
        {"Move SL to entry. New SL 2360. Close now", {be(), stop_at(2360.0), close()}},
        // none
        {"Nice trade everyone", {}},
        {"", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_instructions(c.text), c.want)
            << c.text << " -> " << describe(read_instructions(c.text));
    }
}

TEST(FollowUpInstructions, BrokenTextAndLongRunsStayCheap) {
    // The byte 0xFF never occurs in UTF-8 and breaks the phrase between its two words. In the next
    // text the broken byte stands before the phrase, which is still read.
    EXPECT_EQ(read_instructions("close\xFF half"), std::vector<Instruction>{});
    EXPECT_EQ(read_instructions("\xC3 close now"), std::vector<Instruction>{close()});
    // A long reply of many phrases reads them all, each row scanning the text once.
    std::string many;
    // Each round adds 11 bytes, giving 220000 in all. A reader that started over from the
    // beginning after each phrase would do work that grows with the square of that length.
    for (int i = 0; i < 20000; ++i) {
        many += "close half ";
    }
    EXPECT_EQ(read_instructions(many).size(), 20000u);
}

TEST(FollowUpClaims, FirstKindThatMatches) {
    using C = ClaimKind;
    struct Case {
        const char* text;
        std::optional<Claim> want;
    };
    // Kinds have a rank: "SL hit, +20 pips on the other" is a stop loss and the pips are dropped.
    // Two confirmed targets give TP 2, and "TP3 running" confirms nothing. The sign of success
    // must follow the target on the same line, so "TP2\nhit" and a mark before "TP2" do not count.
    // Targets run to 10, which keeps "TP11" and the price 2350 out. Pips need a plus sign and a
    // value above zero, and of 30 and 60 the claim keeps 60.
    const Case cases[] = {
        {"TP1 hit ✅", Claim{C::TakeProfit, 1, 0.0}},
        {"tp#2 done", Claim{C::TakeProfit, 2, 0.0}},
        {"TP 3 smashed 🎯", Claim{C::TakeProfit, 3, 0.0}},
        {"Tp10 reached", Claim{C::TakeProfit, 10, 0.0}},
        {"TP1 ✅ TP2 ✅ TP3 running", Claim{C::TakeProfit, 2, 0.0}},
        {"TP1 achieved\nTP2 secured", Claim{C::TakeProfit, 2, 0.0}},
        {"TP2 booked, TP1 too", Claim{C::TakeProfit, 2, 0.0}},
        {"✅ TP2", std::nullopt},
        {"TP2\nhit", std::nullopt},
        {"TP 2350 hit", std::nullopt},
        {"TP11 hit", std::nullopt},
        {"TP1 hit ✅ +39 pips", Claim{C::TakeProfit, 1, 0.0}},
        {"SL hit", Claim{C::StopLoss, 0, 0.0}},
        {"stop loss touched", Claim{C::StopLoss, 0, 0.0}},
        {"Stop taken, next one", Claim{C::StopLoss, 0, 0.0}},
        {"we hit the SL", Claim{C::StopLoss, 0, 0.0}},
        {"hit stoploss", Claim{C::StopLoss, 0, 0.0}},
        {"Stopped out", Claim{C::StopLoss, 0, 0.0}},
        {"+39 pips", Claim{C::Pips, 0, 39.0}},
        {"running +12.5 pip", Claim{C::Pips, 0, 12.5}},
        {"+30 pips ✅ +60 pips", Claim{C::Pips, 0, 60.0}},
        {"+0 pips", std::nullopt},
        {"39 pips", std::nullopt},
        {"Closed in profit", Claim{C::Profit, 0, 0.0}},
        {"closed with profit 💰", Claim{C::Profit, 0, 0.0}},
        {"Profit booked", Claim{C::Profit, 0, 0.0}},
        {"profits secured", Claim{C::Profit, 0, 0.0}},
        {"profit taken", Claim{C::Profit, 0, 0.0}},
        {"SL hit, +20 pips on the other", Claim{C::StopLoss, 0, 0.0}},
        {"Move SL to entry", std::nullopt},
        {"profit", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(read_claim(c.text), c.want) << c.text;
    }
}

TEST(FollowUpClaims, TextOfAClaim) {
    EXPECT_EQ(to_text(Claim{ClaimKind::TakeProfit, 2, 0.0}), "TP 2");
    EXPECT_EQ(to_text(Claim{ClaimKind::StopLoss, 0, 0.0}), "SL");
    // Pips are written without needless decimals: 39.0 becomes "+39", while 12.5 keeps its
    // fraction.
    EXPECT_EQ(to_text(Claim{ClaimKind::Pips, 0, 39.0}), "+39 pips");
    EXPECT_EQ(to_text(Claim{ClaimKind::Pips, 0, 12.5}), "+12.5 pips");
    EXPECT_EQ(to_text(Claim{ClaimKind::Profit, 0, 0.0}), "profit");
}

} // namespace
} // namespace orvex::signal
