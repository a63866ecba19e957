/*
 * Turns option texts into TradeOptions and lists the reasons why options cannot be used.
 * read_trade_options reads the texts one by one through read_number, then passes the filled
 * options to trade_options_errors and appends its lines, so reading errors come before range
 * errors. A text that cannot be read adds an error and leaves its option off, which lets the
 * remaining options still be checked. Nothing throws on bad input: a caller has to look at the
 * error list before using the options.
 */
#include "engine/trade_options.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numeric>
#include <string_view>

namespace orvex::engine {

namespace {

bool non_negative(double value) { return std::isfinite(value) && value >= 0.0; }

// Far beyond any spread, commission or offset in gold, and small enough that the sums of a run
// stay finite.
constexpr double MAX_POINTS = 1000.0;
constexpr double MAX_BALANCE = 1e12;

// The check of a number of points: 0 or more (the text given), and at most MAX_POINTS.
void check_points(double value, const char* what, const char* negative,
                  std::vector<std::string>& errors) {
    // NaN and infinity get this message too, so the comparison with MAX_POINTS only sees finite
    // values.
    if (!non_negative(value)) {
        errors.emplace_back(negative);
    } else if (value > MAX_POINTS) {
        errors.push_back(std::string(what) + " must be at most 1,000 points.");
    }
}

// Shares are typed by hand with up to a few decimals; the sum only has to be 100 to that.
constexpr double SHARE_SUM_TOLERANCE = 1e-6;

// std::to_string writes six decimals, so the erasing stops at the decimal point at the latest and
// the zeros of a whole number survive: 80 goes "80.000000", "80.", "80", while 99.5 stays "99.5".
std::string number_text(double value) {
    std::string text = std::to_string(value);
    text.erase(text.find_last_not_of('0') + 1);
    if (text.back() == '.') {
        text.pop_back();
    }
    return text;
}

} // namespace

std::optional<double> read_number(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    // std::from_chars does not accept a leading "+".
    if (text.starts_with('+')) {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const char* end = text.data() + text.size();
    const auto r = std::from_chars(text.data(), end, value);
    // Comparing r.ptr with the end rejects trailing text such as "1.5x", and the finite check is
    // needed because from_chars reads "inf" and "nan" as numbers.
    if (text.empty() || r.ec != std::errc() || r.ptr != end || !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string> trade_options_errors(const TradeOptions& o) {
    std::vector<std::string> errors;
    check_points(o.spread, "The spread", "The spread must be 0 or more points.", errors);
    check_points(o.commission, "The commission", "The commission must be 0 or more points.",
                 errors);
    if (o.be_after && (*o.be_after < 1 || *o.be_after > MAX_BE_TP)) {
        errors.emplace_back("The break-even TP number must be from 1 to 10.");
    }
    check_points(o.be_offset, "The break-even offset",
                 "The break-even offset must be 0 or more points.", errors);
    // One chain, so the shares give at most one message, and the sum is only taken once every
    // share is known to be finite and above 0. Shares of 50 and 30 are reported as summing to 80;
    // an empty list passes, as it means no partial closes.
    if (o.partials.size() > MAX_PARTIALS) {
        errors.emplace_back("Partial closes take at most 10 shares, one per TP level.");
    } else if (std::any_of(o.partials.begin(), o.partials.end(),
                           [](double share) { return !std::isfinite(share) || share <= 0.0; })) {
        errors.emplace_back("Every partial-close share must be a percentage above 0.");
    } else if (const double sum = std::accumulate(o.partials.begin(), o.partials.end(), 0.0);
               !o.partials.empty() && std::abs(sum - 100.0) > SHARE_SUM_TOLERANCE) {
        errors.push_back("The partial-close shares must sum to 100 (they sum to " +
                         number_text(sum) + ").");
    }
    if (o.risk_pct && (!std::isfinite(*o.risk_pct) || *o.risk_pct <= 0.0 || *o.risk_pct > 100.0)) {
        errors.emplace_back("The risk per trade must be a percentage above 0 and at most 100.");
    }
    if (o.balance && (!std::isfinite(*o.balance) || *o.balance <= 0.0)) {
        errors.emplace_back("The starting balance must be above 0.");
    } else if (o.balance && *o.balance > MAX_BALANCE) {
        errors.emplace_back("The starting balance must be at most 1,000,000,000,000.");
    }
    // Sizing works only with both values, see TradeOptions::sized, so either one alone is an
    // error.
    if (o.risk_pct && !o.balance) {
        errors.emplace_back("A risk per trade needs a starting balance.");
    }
    if (o.balance && !o.risk_pct) {
        errors.emplace_back("A starting balance needs a risk per trade.");
    }
    return errors;
}

TradeOptionsReading read_trade_options(const TradeOptionTexts& t) {
    TradeOptionsReading out;
    TradeOptions& o = out.options;
    // An empty text and an unreadable one both give nothing, but only the unreadable one adds an
    // error.
    const auto number = [&](const std::string& text, const char* what) -> std::optional<double> {
        if (text.empty()) {
            return std::nullopt;
        }
        const auto value = read_number(text);
        if (!value) {
            out.errors.push_back(std::string(what) + " must be a number, got \"" + text + "\".");
        }
        return value;
    };
    o.spread = number(t.spread, "The spread").value_or(0.0);
    o.commission = number(t.commission, "The commission").value_or(0.0);
    if (!t.be_after.empty()) {
        const auto n = read_number(t.be_after);
        // Takes whole numbers only, "2.0" included. The bound of 1000 keeps the cast to int in
        // range; a number such as 500 passes here and is rejected by trade_options_errors, so the
        // message appears once either way.
        if (n && *n == std::floor(*n) && std::abs(*n) <= 1000.0) {
            o.be_after = static_cast<int>(*n);
        } else {
            out.errors.emplace_back("The break-even TP number must be from 1 to 10.");
        }
    }
    o.be_offset = number(t.be_offset, "The break-even offset").value_or(0.0);
    if (!t.partials.empty()) {
        std::size_t start = 0;
        for (bool more = true; more;) {
            // Without a further comma find gives npos, which min turns into the text's length. For
            // "50,30,20" comma is 2, 5 and then 8, the length, which ends the loop. After a
            // trailing comma an empty share is read, which is an error.
            const std::size_t comma = std::min(t.partials.find(',', start), t.partials.size());
            const auto share = read_number(t.partials.substr(start, comma - start));
            if (!share) {
                out.errors.push_back("Partial closes must be percentages separated by commas, "
                                     "got \"" +
                                     t.partials + "\".");
                // Drops the shares read so far, so that an incomplete list is not also reported
                // for its sum.
                o.partials.clear();
                break;
            }
            o.partials.push_back(*share);
            more = comma < t.partials.size();
            start = comma + 1;
        }
    }
    o.trail = t.trail;
    o.risk_pct = number(t.risk_pct, "The risk per trade");
    o.balance = number(t.balance, "The starting balance");
    for (std::string& error : trade_options_errors(o)) {
        out.errors.push_back(std::move(error));
    }
    return out;
}

} // namespace orvex::engine
