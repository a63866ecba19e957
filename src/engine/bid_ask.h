#pragma once

#include "engine/price_arrays.h"
#include "signal/signal.h"

#include <cstddef>
#include <optional>

namespace orvex::engine {

// The best and the worst a position could have closed at over some candles, in points from its
// entry: how far the price went its way and against it.
struct Excursions {
    double favourable = 0.0;
    double adverse = 0.0;
};

// The two prices of one position. Candles are bid prices and the ask is the bid plus the
// spread: a BUY opens on the ask and closes on the bid, a SELL opens on the bid and closes on the
// ask. Every exit (a target level, the stop in force, a close at a candle's open) goes through
// the exit side; a price on the ask side is compared as the bid that gives it, so that a candle
// and the touch index read the same threshold.
class BidAsk {
public:
    BidAsk(signal::Direction direction, double spread)
        : buy_(direction == signal::Direction::Buy), spread_(spread) {}

    bool buy() const { return buy_; }

    // The price paid to open at a candle price `bid`.
    double entry_at(double bid) const { return buy_ ? bid + spread_ : bid; }
    // The candle price at which an entry price is on offer.
    double entry_bid(double entry) const { return buy_ ? entry - spread_ : entry; }
    // The price a close at a candle's open gets.
    double exit_at_open(double bid_open) const { return buy_ ? bid_open : bid_open + spread_; }

    // Points of a close at `exit` after an entry at `entry`.
    double gain(double entry, double exit) const { return buy_ ? exit - entry : entry - exit; }
    // For a BUY above `than`, for a SELL below it.
    bool favours(double price, double than) const { return buy_ ? price > than : price < than; }

    // Candle i closes the position at `level` in its favour: a BUY's bid high reaches it, a
    // SELL's ask low does.
    bool reaches(const PriceArrays& a, std::size_t i, double level) const {
        return buy_ ? a.highs[i] >= level : a.lows[i] <= level - spread_;
    }
    // Candle i closes the position at the stop: a BUY's bid low reaches it, a SELL's ask high.
    bool stops(const PriceArrays& a, std::size_t i, double stop) const {
        return buy_ ? a.lows[i] <= stop : a.highs[i] >= stop - spread_;
    }
    // The first candle in [from, end) that reaches `level`, or the stop.
    std::optional<std::size_t> first_reach(const PriceArrays& a, std::size_t from, std::size_t end,
                                           double level) const {
        return buy_ ? a.first_high_at_least(from, end, level)
                    : a.first_low_at_most(from, end, level - spread_);
    }
    std::optional<std::size_t> first_stop(const PriceArrays& a, std::size_t from, std::size_t end,
                                          double stop) const {
        return buy_ ? a.first_low_at_most(from, end, stop)
                    : a.first_high_at_least(from, end, stop - spread_);
    }

    // On the exit side over the candles [from, end), which must hold one.
    Excursions excursions(const PriceArrays& a, std::size_t from, std::size_t end,
                          double entry) const {
        const PriceRange bid = a.range(from, end);
        const double high = bid.high + (buy_ ? 0.0 : spread_);
        const double low = bid.low + (buy_ ? 0.0 : spread_);
        return buy_ ? Excursions{high - entry, entry - low} : Excursions{entry - low, high - entry};
    }

private:
    bool buy_;
    double spread_;
};

} // namespace orvex::engine
