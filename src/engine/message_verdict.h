#pragma once

#include "engine/candle_series.h"
#include "engine/not_evaluable.h"
#include "engine/trade_result.h"
#include "signal/signal.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::engine {

// What a run did with one message of its period. Forwarded: a signal in a post forwarded from
// elsewhere, left out as not the chat's own call.
enum class Verdict : std::uint8_t { Trade, NoSignal, NotEvaluable, NoPriceData, NoText, Forwarded };

inline constexpr int VERDICT_COUNT = 6;

// "trade", "no signal", "not evaluable", "no price data", "no text" or "forwarded".
constexpr std::string_view to_text(Verdict verdict) {
    switch (verdict) {
    case Verdict::Trade:
        return "trade";
    case Verdict::NoSignal:
        return "no signal";
    case Verdict::NotEvaluable:
        return "not evaluable";
    case Verdict::NoPriceData:
        return "no price data";
    case Verdict::Forwarded:
        return "forwarded";
    case Verdict::NoText:
        break;
    }
    return "no text";
}

// What the other recognition makes of a message, where a reader of the verdicts should know.
enum class RecognitionMark : std::uint8_t {
    None,
    Extended,         // a signal that only extended recognition reads (a run in extended mode)
    SignalInExtended, // no signal here, a signal in extended recognition (a run in standard mode)
};

// "", "extended" or "signal in extended recognition".
constexpr std::string_view to_text(RecognitionMark mark) {
    switch (mark) {
    case RecognitionMark::Extended:
        return "extended";
    case RecognitionMark::SignalInExtended:
        return "signal in extended recognition";
    case RecognitionMark::None:
        break;
    }
    return "";
}

// One message of a run's period and the verdict on it. The small fields come first, side by
// side: a run holds one of these for every message of its period.
struct MessageVerdict {
    std::int64_t id = 0;
    Timestamp time{};
    Verdict verdict = Verdict::NoText;
    RecognitionMark mark = RecognitionMark::None;
    std::optional<Outcome> result;        // for a trade
    std::optional<NotEvaluable> reason;   // for a signal that could not be evaluated
    bool edited = false;                  // edited after it was posted
    bool edited_after_result = false;     // its trade was decided before the last edit
    bool held_across_gap = false;         // a trade open across a hole in the price data
    std::optional<signal::Signal> signal; // as parsed, whenever one was found
    // Set for a post forwarded from elsewhere: the original sender, empty when hidden.
    std::optional<std::string> forwarded_from;
    std::string text;                     // trimmed at both ends
    std::optional<std::int64_t> reply_to; // the message of the chat it answers
    std::optional<Timestamp> edit_time;   // of its last edit

    bool operator==(const MessageVerdict&) const = default;
};

} // namespace orvex::engine
