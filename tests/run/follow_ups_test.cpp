/*
 * Checks how replies are tied to the signals they answer, how the claims in those replies are
 * judged, and when an edit counts as made after the result. The first two tests share one invented
 * channel, whose replies cover the accepted and the rejected cases; follow_ups finds the pairs and
 * judge_claims works through them with a callback for claims that need the candles.
 */
#include "run/follow_ups.h"

#include <gtest/gtest.h>

namespace orvex::run {
namespace {

using namespace std::chrono;
using engine::ClaimVerdict;
using engine::MessageVerdict;
using engine::Verdict;

const engine::Timestamp T0{sys_days(2024y / March / 4) + hours(10)};

MessageVerdict message(std::int64_t id, Verdict verdict, std::string text,
                       std::optional<std::int64_t> reply_to = std::nullopt) {
    MessageVerdict m;
    m.id = id;
    // The id doubles as minutes after T0, so messages listed by id are also in time order.
    m.time = T0 + minutes(id);
    m.verdict = verdict;
    m.text = std::move(text);
    m.reply_to = reply_to;
    if (verdict == Verdict::Trade || verdict == Verdict::NoPriceData ||
        verdict == Verdict::NotEvaluable) {
        m.signal = signal::Signal{signal::Direction::Buy, 2350.0, {2360.0}, 2340.0, false, false};
    }
    return m;
}

// A period's messages: signals, chatter and replies to each of them.
std::vector<MessageVerdict> channel() {
    // Ids run from 1 without a gap, so message n sits at index n - 1; the fixes below and the
    // expected index pairs depend on that.
    std::vector<MessageVerdict> out{
        message(1, Verdict::Trade, "BUY GOLD 2350 SL 2340 TP 2360"),
        message(2, Verdict::NoSignal, "good morning"),
        message(3, Verdict::NoSignal, "TP1 hit ✅", 1),
        message(4, Verdict::NoSignal, "TP1 hit ✅", 2),                  // to chatter
        message(5, Verdict::NoSignal, "TP1 hit ✅", 3),                  // to a reply
        message(6, Verdict::NoSignal, "TP1 hit ✅", 99),                 // to a message not read
        message(7, Verdict::Trade, "BUY GOLD 2351 SL 2341 TP 2361", 1), // itself a signal
        message(8, Verdict::NoText, "", 1),
        message(9, Verdict::NoSignal, "TP1 hit ✅"), // answers nothing
        message(10, Verdict::NoPriceData, "BUY GOLD 2350 SL 2340 TP 2360"),
        message(11, Verdict::NoSignal, "SL hit", 10),
        message(12, Verdict::NoSignal, "Closed in profit", 1),
        message(13, Verdict::NoSignal, "well done", 1),
        message(14, Verdict::NoSignal, "+25 pips, move SL to entry", 7),
        message(15, Verdict::Forwarded, "BUY GOLD 2350 SL 2340 TP 2360"),
        message(16, Verdict::NoSignal, "TP1 hit ✅", 15), // to a signal left out
    };
    // message() gives a forwarded post no signal. Setting one here shows that the Forwarded
    // verdict itself keeps reply 16 out.
    out[14].signal = out[0].signal;
    out[0].result = engine::Outcome::Win;
    out[6].result = engine::Outcome::Loss;
    return out;
}

TEST(FollowUps, RepliesBelongToTheSignalTheyAnswer) {
    // Pairs are indexes, reply first: {2, 0} is message 3 answering message 1. "well done" is
    // listed as {12, 0} although it claims nothing, and message 7 is absent because it is a signal
    // itself.
    EXPECT_EQ(follow_ups(channel()),
              (std::vector<FollowUp>{{2, 0}, {10, 9}, {11, 0}, {12, 0}, {13, 6}}));
}

TEST(FollowUps, ClaimsInReplyOrderWithTheirVerdicts) {
    const auto messages = channel();
    std::vector<std::int64_t> judged;
    const auto claims = judge_claims(messages, follow_ups(messages),
                                     [&](const MessageVerdict& signal, const signal::Claim&) {
                                         judged.push_back(signal.id);
                                         // The callback gives one fixed answer, so a claim with
                                         // another verdict was settled without it.
                                         return ClaimVerdict::Contradicted;
                                     });
    // Five follow-ups give four claims, as "well done" holds none; "move SL to entry" adds no stop
    // claim.
    ASSERT_EQ(claims.size(), 4u);
    // A take-profit claim on the candles; the stop claimed on a signal without price data
    // cannot be told; a profit claim by the trade's result; a pips claim on the candles.
    const std::vector<std::tuple<std::int64_t, std::int64_t, std::string, ClaimVerdict>> want = {
        {3, 1, "TP 1", ClaimVerdict::Contradicted},
        {11, 10, "SL", ClaimVerdict::CannotTell},
        {12, 1, "profit", ClaimVerdict::Confirmed},
        {14, 7, "+25 pips", ClaimVerdict::Contradicted},
    };
    for (std::size_t k = 0; k < want.size(); ++k) {
        EXPECT_EQ(claims[k].reply_id, std::get<0>(want[k]));
        EXPECT_EQ(claims[k].signal_id, std::get<1>(want[k]));
        EXPECT_EQ(signal::to_text(claims[k].claim), std::get<2>(want[k]));
        EXPECT_EQ(claims[k].verdict, std::get<3>(want[k])) << k;
        EXPECT_EQ(claims[k].text,
                  messages[static_cast<std::size_t>(std::get<0>(want[k]) - 1)].text);
    }
    // Message 1 is asked about once, for TP 1: its profit claim is settled by the stored Win.
    // Message 10 has no prices to ask about.
    EXPECT_EQ(judged, (std::vector<std::int64_t>{1, 7}));
}

TEST(FollowUps, EditedAfterTheDecidingCandleEnds) {
    engine::TradeResult trade;
    trade.hit_candle = T0;
    trade.candle_secs = 60.0;
    // The candle opens at T0 and lasts 60 seconds, so second 59 still lies inside it and second 60
    // is the first one after. No edit time means not edited.
    EXPECT_FALSE(edited_after_result(trade, std::nullopt));
    EXPECT_FALSE(edited_after_result(trade, T0 - hours(1)));
    EXPECT_FALSE(edited_after_result(trade, T0 + seconds(59)));
    EXPECT_TRUE(edited_after_result(trade, T0 + seconds(60)));
    trade.candle_secs = 300.0;
    EXPECT_FALSE(edited_after_result(trade, T0 + seconds(299)));
    EXPECT_TRUE(edited_after_result(trade, T0 + minutes(5)));
}

} // namespace
} // namespace orvex::run
