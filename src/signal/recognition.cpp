/*
 * Turns a message into a gold signal, either with the cascade alone or with the cascade corrected
 * by the labels on the message's lines. The extended way runs the cascade first, lets labelled
 * values replace its own, settles the direction from the targets and stop given as prices, and
 * only then turns pip and point distances into prices, because these need both direction and
 * entry. A result without a target or a stop is dropped, as is a message that trades another
 * instrument or reads as a report, an update or an advert.
 */
#include "signal/recognition.h"

#include "signal/cascade.h"
#include "signal/gold_band.h"
#include "signal/line_reader.h"
#include "signal/parse_signal.h"
#include "signal/pattern_tables.h"
#include "signal/recognition_tables.h"

#include <algorithm>
#include <exception>

namespace orvex::signal {

namespace {

using detail::CascadeReading;
using detail::LineFacts;
using detail::LineValues;
using detail::Quantity;

// A message trades another instrument when it names one on a line with a price or a label, or
// on a line of its own (a header such as "#ETHUSD").
bool trades_other_instrument(const CascadeReading& c, const std::vector<LineFacts>& facts) {
    const RecognitionTables& t = recognition_tables();
    if (t.INSTRUMENT_LITERALS.bits_in(c.lower) == 0) {
        return false;
    }
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
        const std::string_view key = c.lines[i].key;
        if (t.OTHER_INSTRUMENT_PAT.search(key) &&
            (facts[i].trades || t.INSTRUMENT_ONLY_LINE_PAT.search(key))) {
            return true;
        }
    }
    return false;
}

// The row number ties three things together: the bit in the scan, the compiled pattern and the
// scope in NOT_SIGNAL_PHRASES. Only rows whose bit is set are searched, so bits 0 and 2 alone mean
// two patterns are tried.
bool is_no_new_signal(const CascadeReading& c, const std::vector<LineFacts>& facts) {
    const RecognitionTables& t = recognition_tables();
    const std::uint64_t rows = t.NOT_SIGNAL_LITERALS.bits_in(c.lower);
    for (std::size_t row = 0; row < t.NOT_SIGNAL_PATTERNS.size(); ++row) {
        if ((rows >> row & 1) == 0) {
            continue;
        }
        const Pattern& pattern = t.NOT_SIGNAL_PATTERNS[row];
        if (NOT_SIGNAL_PHRASES[row].scope == GateScope::Anywhere) {
            if (pattern.search(c.lower)) {
                return true;
            }
            continue;
        }
        for (std::size_t i = 0; i < c.lines.size(); ++i) {
            if (facts[i].priced && pattern.search(c.lines[i].key)) {
                return true;
            }
        }
    }
    return false;
}

// A message with a buy and a sell word is a BUY for the cascade; its prices may say otherwise.
Direction direction_of(const CascadeReading& c, const std::vector<double>& tps,
                       std::optional<double> sl) {
    // The stop must lie above the highest target: with targets 2340 and 2330, a stop at 2360 turns
    // a BUY into a SELL if a sell word is present, while one at 2335 does not.
    const bool stop_above_targets =
        sl && !tps.empty() && *sl > *std::max_element(tps.begin(), tps.end());
    if (c.direction == Direction::Buy && stop_above_targets &&
        pattern_tables().SELL_WORD_PAT.search(c.lower)) {
        return Direction::Sell;
    }
    return c.direction;
}

// The unit must be set. With a pip size of 0.1, 30 pips are 3.0 price units, but 30 points stay
// 30.
double price_units(const Quantity& q, double pip_size) {
    return q.value * (*q.unit == DistanceUnit::Pip ? pip_size : 1.0);
}

std::optional<Signal> read_extended(std::string_view text, double pip_size) {
    CascadeReading c;
    if (!detail::read_cascade(text, detail::CascadeDepth::EveryStep, c)) {
        return std::nullopt;
    }
    std::vector<LineFacts> facts;
    const LineValues v = detail::read_lines(c.lines, facts);

    // What the labels hold replaces what the cascade read for the same part of the signal.
    std::vector<double> tps;
    // Labelled targets replace the cascade's even when all of them are distances, so without an
    // entry none is left.
    if (v.targets.empty()) {
        tps = c.tps;
    }
    for (const Quantity& q : v.targets) {
        if (!q.unit) {
            tps.push_back(q.value);
        }
    }
    // A stop given as a distance also discards the cascade's stop and stays empty until the entry
    // is known, so it has no say in the direction.
    std::optional<double> sl =
        v.stop ? (v.stop->unit ? std::nullopt : std::optional(v.stop->value)) : c.sl;
    const Direction direction = direction_of(c, tps, sl);
    std::optional<double> entry = c.entry;
    if (v.entry) {
        // A zone counts by its better edge for the trade: "2150-2148" gives 2148 for a buy and
        // 2150 for a sell.
        entry = !v.entry_edge                 ? *v.entry
                : direction == Direction::Buy ? std::min(*v.entry, *v.entry_edge)
                                              : std::max(*v.entry, *v.entry_edge);
    }
    if (entry) {
        for (const Quantity& q : v.targets) {
            if (q.unit) {
                const double tp =
                    detail::_tp_from_pips(*entry, direction, price_units(q, pip_size));
                if (in_gold_band(tp)) {
                    tps.push_back(tp);
                }
            }
        }
        if (v.stop && v.stop->unit) {
            const double stop =
                detail::_sl_from_pips(*entry, direction, price_units(*v.stop, pip_size));
            // A stop outside the band leaves sl empty, which rejects the whole message; a target
            // outside it is merely left out.
            if (in_gold_band(stop)) {
                sl = stop;
            }
        }
    }
    if (tps.empty() || !sl || trades_other_instrument(c, facts) || is_no_new_signal(c, facts)) {
        return std::nullopt;
    }
    // Targets from distances were appended after those given as prices, so sorting has to wait
    // until here.
    detail::order_take_profits(tps, direction);
    return Signal{direction,   entry, std::move(tps), *sl, c.market_word || v.market || !entry,
                  c.limit_word};
}

} // namespace

// The comparison is exact, so "Extended" names nothing. A new enumerator has to be added to this
// list to be found.
std::optional<Recognition> recognition_from_text(std::string_view text) {
    for (const auto r : {Recognition::Standard, Recognition::Extended}) {
        if (text == to_text(r)) {
            return r;
        }
    }
    return std::nullopt;
}

std::optional<Signal> recognise_signal(std::string_view text, Recognition recognition,
                                       double pip_size) {
    if (recognition == Recognition::Standard) {
        return parse_signal(text);
    }
    try {
        return read_extended(text, pip_size);
    } catch (const std::exception&) {
        // Only an exhausted memory gets here; a message that cannot be read is no signal.
        return std::nullopt;
    }
}

} // namespace orvex::signal
