#pragma once

#include <cstdint>
#include <string_view>

namespace orvex::engine {

// Why the simulation could not evaluate a signal.
enum class NotEvaluable : std::uint8_t {
    StopOrTargetsImplausible, // the stop, or every target, far from the market
    EntryImplausible,
    NoCandleAfterMessage,
    // the signal candle lies beyond a hole in the data (longest_data_gap of trading time)
    NoPriceDataAtMessage,
    LimitNotFilled, // within LIMIT_ORDER_TIMEOUT_MINUTES
    AveragePriceRefused,
    StopWrongSide,
    NoTargetBeyondEntry,
    StillOpen, // neither stop nor target touched before the data or the period ends
    Cancelled, // a reply cancelled the order before it filled
};

inline constexpr int NOT_EVALUABLE_COUNT = 10;
// Counts by reason are arrays of this size: a reason added last must grow it.
static_assert(static_cast<int>(NotEvaluable::Cancelled) + 1 == NOT_EVALUABLE_COUNT);

// The reason's text in the terminal and the report.
constexpr std::string_view to_text(NotEvaluable reason) {
    switch (reason) {
    case NotEvaluable::StopOrTargetsImplausible:
        return "stop or targets implausible";
    case NotEvaluable::EntryImplausible:
        return "entry implausible";
    case NotEvaluable::NoCandleAfterMessage:
        return "no candle after the message";
    case NotEvaluable::NoPriceDataAtMessage:
        return "no price data at the message time";
    case NotEvaluable::LimitNotFilled:
        return "limit order not filled within 480 minutes";
    case NotEvaluable::AveragePriceRefused:
        return "average-price entry refused";
    case NotEvaluable::StopWrongSide:
        return "stop on the wrong side";
    case NotEvaluable::NoTargetBeyondEntry:
        return "no target beyond the entry";
    case NotEvaluable::Cancelled:
        return "cancelled";
    case NotEvaluable::StillOpen:
        break;
    }
    return "trade still open at the end of the data";
}

} // namespace orvex::engine
