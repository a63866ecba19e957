#include "engine/trade_options.h"

#include <cmath>
#include <numeric>

namespace orvex::engine {

namespace {

bool non_negative(double value) { return std::isfinite(value) && value >= 0.0; }

// Shares are typed by hand with up to a few decimals; the sum only has to be 100 to that.
constexpr double SHARE_SUM_TOLERANCE = 1e-6;

std::string number_text(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::optional<std::string> trade_options_error(const TradeOptions& o) {
    if (!non_negative(o.spread)) {
        return "The spread must be 0 or more points.";
    }
    if (!non_negative(o.commission)) {
        return "The commission must be 0 or more points.";
    }
    if (o.be_after && (*o.be_after < 1 || *o.be_after > MAX_BE_TP)) {
        return "The break-even TP number must be from 1 to 10.";
    }
    if (!non_negative(o.be_offset)) {
        return "The break-even offset must be 0 or more points.";
    }
    if (o.partials.size() > MAX_PARTIALS) {
        return "Partial closes take at most 10 shares, one per TP level.";
    }
    for (const double share : o.partials) {
        if (!std::isfinite(share) || share <= 0.0) {
            return "Every partial-close share must be a percentage above 0.";
        }
    }
    if (!o.partials.empty()) {
        const double sum = std::accumulate(o.partials.begin(), o.partials.end(), 0.0);
        if (std::abs(sum - 100.0) > SHARE_SUM_TOLERANCE) {
            return "The partial-close shares must sum to 100 (they sum to " + number_text(sum) +
                   ").";
        }
    }
    if (o.risk_pct && (!std::isfinite(*o.risk_pct) || *o.risk_pct <= 0.0 || *o.risk_pct > 100.0)) {
        return "The risk per trade must be a percentage above 0 and at most 100.";
    }
    if (o.balance && (!std::isfinite(*o.balance) || *o.balance <= 0.0)) {
        return "The starting balance must be above 0.";
    }
    if (o.risk_pct && !o.balance) {
        return "A risk per trade needs a starting balance.";
    }
    if (o.balance && !o.risk_pct) {
        return "A starting balance needs a risk per trade.";
    }
    return std::nullopt;
}

} // namespace orvex::engine
