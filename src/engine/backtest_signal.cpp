#include "engine/backtest_signal.h"

#include "engine/bid_ask.h"
#include "engine/market_hours.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>

namespace orvex::engine {

namespace {

constexpr double POW10[] = {1.0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                            1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
constexpr double TWO_POW_52 = 4503599627370496.0;

bool plausible(double price, double reference) {
    return std::abs(price - reference) / reference <= PRICE_TOLERANCE;
}

// First candle in [from, end) whose range holds `price`. Hopping between the next candle low
// enough and the next candle high enough skips runs of candles that lie wholly on one side.
std::optional<std::size_t> first_containing(const PriceArrays& a, std::size_t from, std::size_t end,
                                            double price) {
    std::size_t p = from;
    for (;;) {
        const auto low_enough = a.first_low_at_most(p, end, price);
        if (!low_enough) {
            return std::nullopt;
        }
        if (a.highs[*low_enough] >= price) {
            return low_enough;
        }
        const auto high_enough = a.first_high_at_least(*low_enough, end, price);
        if (!high_enough) {
            return std::nullopt;
        }
        if (a.lows[*high_enough] <= price) {
            return high_enough;
        }
        p = *high_enough;
    }
}

struct Entry {
    double price;
    std::size_t candle;
};

// An instruction of a reply acting at the open of a candle after the entry candle.
struct Order {
    std::size_t candle;
    double open; // what a close at the candle's open gets, on the exit side
    signal::Instruction what;
};

// The levels of a managed trade: the TP list up to and including the target.
struct Levels {
    std::span<const double> prices;
    double entry;
    double stop; // the signal's
    const BidAsk& sides;
    // First touches from the entry candle, known from the search for the independent hits: of
    // the first levels, in order, and of the signal's stop. The levels after those were not
    // touched before `searched_to`.
    std::span<const std::size_t> level_touches;
    std::size_t searched_to;
    std::optional<std::size_t> stop_touch;
    std::span<const Order> orders; // by candle, in the order they act
};

// How a trade ended: the deciding candle and the points before costs.
struct TradeEnd {
    Outcome outcome;
    std::size_t candle;
    double profit = 0.0;      // not AMBIGUOUS
    double win_profit = 0.0;  // AMBIGUOUS: the rest closed at the target
    double loss_profit = 0.0; // AMBIGUOUS: the rest closed at the current stop
    double exit = 0.0;        // not AMBIGUOUS: where the last part closed
};

// A share this small is rounding left over from shares that sum to the whole position.
constexpr double CLOSED_PCT = 1e-9;

// The position of a managed trade as the walk goes.
struct Position {
    double stop;
    double open_pct = 100.0;
    double closed = 0.0; // sum of share percentage times gain
    // The shares of the levels still to come are their partial-close shares times this.
    double scale = 1.0;
    bool changed = false; // a stop moved, a part closed early or at another level, a close
    double exit = 0.0;    // where the last part closed

    void close_part(double pct, double gain) {
        closed += pct * gain;
        open_pct -= pct;
    }
    bool flat() const { return open_pct <= CLOSED_PCT; }
};

// The instructions of one candle at its open, in their order; cancel is ignored once the order
// filled.
void act_at_open(std::span<const Order> orders, Position& pos, double entry, const BidAsk& sides) {
    for (const Order& order : orders) {
        const signal::Instruction& what = order.what;
        const double gain = sides.gain(entry, order.open);
        switch (what.kind) {
        case signal::InstructionKind::BreakEven:
        case signal::InstructionKind::NewStop: {
            const double stop =
                what.kind == signal::InstructionKind::BreakEven ? entry : what.price;
            // A stop the market has passed closes the position where the market is.
            if (!sides.favours(order.open, stop)) {
                pos.close_part(pos.open_pct, gain);
            } else if (stop != pos.stop) {
                pos.stop = stop;
            } else {
                continue;
            }
            break;
        }
        case signal::InstructionKind::Close:
            pos.close_part(pos.open_pct, gain);
            break;
        case signal::InstructionKind::PartialClose:
            pos.close_part(pos.open_pct * what.percent / 100.0, gain);
            pos.scale *= 1.0 - what.percent / 100.0;
            break;
        case signal::InstructionKind::Cancel:
            continue;
        }
        pos.changed = true;
        pos.exit = order.open;
        if (pos.flat()) {
            return;
        }
    }
}

// Break-even, partial closes, the trailing stop and the replies' instructions, candle by candle
// over [from, end). Only candles that touch the next level or the current stop, or where an
// instruction acts, change anything, so the walk jumps from one such candle to the next. Every
// candle it skips touches neither, and a candle touching a level touches the nearer ones too, so
// a level's first touch from the entry candle is also its first from wherever the walk stands;
// the same holds for the signal's stop until it moves.
std::optional<TradeEnd> walk_managed(const PriceArrays& a, const Levels& lv, const TradeOptions& o,
                                     std::size_t from, std::size_t end) {
    const BidAsk& sides = lv.sides;
    const std::size_t target = lv.prices.size() - 1;
    // Beyond the fill price, which for a BUY is the ask it paid.
    const double entry_stop = lv.entry + (sides.buy() ? o.be_offset : -o.be_offset);
    const std::size_t be_index =
        o.be_after ? static_cast<std::size_t>(*o.be_after - 1) : lv.prices.size();
    Position pos{lv.stop};
    bool moved = false;
    std::size_t next = 0;
    std::span<const Order> orders = lv.orders;
    // A trade that nothing changed ends as the plain trade does; any other by its points.
    const auto decided = [&](Outcome plain, std::size_t i) {
        const double profit = pos.closed / 100.0;
        return TradeEnd{pos.changed ? outcome_by_points(profit, o.be_offset) : plain,
                        i,
                        profit,
                        0.0,
                        0.0,
                        pos.exit};
    };
    for (std::size_t p = from; p < end;) {
        const std::size_t search_from = std::max(p, lv.searched_to);
        const auto level_at = next < lv.level_touches.size()
                                  ? std::optional(lv.level_touches[next])
                                  : sides.first_reach(a, search_from, end, lv.prices[next]);
        const auto stop_at = moved ? sides.first_stop(a, p, end, pos.stop) : lv.stop_touch;
        const auto touch_at = level_at && (!stop_at || *level_at <= *stop_at) ? level_at : stop_at;
        // The open comes before the candle's touches.
        if (!orders.empty() && (!touch_at || orders.front().candle <= *touch_at)) {
            const std::size_t c = orders.front().candle;
            const auto acting = std::find_if(orders.begin(), orders.end(),
                                             [c](const Order& order) { return order.candle != c; });
            const double stop = pos.stop;
            act_at_open(orders.first(static_cast<std::size_t>(acting - orders.begin())), pos,
                        lv.entry, sides);
            if (pos.flat()) {
                return decided(Outcome::Loss, c);
            }
            moved = moved || pos.stop != stop;
            orders = orders.subspan(static_cast<std::size_t>(acting - orders.begin()));
            p = c;
            continue;
        }
        if (!touch_at) {
            return std::nullopt;
        }
        const std::size_t i = *touch_at;
        std::size_t reached_end = next;
        while (reached_end <= target && sides.reaches(a, i, lv.prices[reached_end])) {
            ++reached_end;
        }
        const bool stopped = stop_at == i;
        if (stopped && reached_end > next && a.candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
            return TradeEnd{Outcome::Ambiguous, i, 0.0,
                            (pos.closed + pos.open_pct * sides.gain(lv.entry, lv.prices[target])) /
                                100.0,
                            (pos.closed + pos.open_pct * sides.gain(lv.entry, pos.stop)) / 100.0};
        }
        for (std::size_t k = next; k < reached_end; ++k) {
            const double share =
                k == target ? pos.open_pct
                            : std::min(pos.open_pct,
                                       k < o.partials.size() ? o.partials[k] * pos.scale : 0.0);
            pos.close_part(share, sides.gain(lv.entry, lv.prices[k]));
            pos.exit = lv.prices[k];
            if (k == target || pos.flat()) {
                pos.changed = pos.changed || k != target;
                return decided(Outcome::Win, i);
            }
            pos.changed = pos.changed || share > 0.0;
        }
        if (stopped) {
            pos.close_part(pos.open_pct, sides.gain(lv.entry, pos.stop));
            pos.exit = pos.stop;
            return decided(Outcome::Loss, i);
        }
        // A move earned in this candle applies from the next one on.
        double new_stop = pos.stop;
        if (be_index >= next && be_index < reached_end) {
            new_stop = sides.favours(entry_stop, new_stop) ? entry_stop : new_stop;
        }
        if (o.trail && reached_end > next) {
            const double trailed = reached_end == 1 ? entry_stop : lv.prices[reached_end - 2];
            new_stop = sides.favours(trailed, new_stop) ? trailed : new_stop;
        }
        if (new_stop != pos.stop) {
            pos.stop = new_stop;
            moved = pos.changed = true;
        }
        next = reached_end;
        p = i + 1;
    }
    return std::nullopt;
}

// A step of the simulation: its result, or why the signal cannot be evaluated.
template <class T> struct Step {
    // Built in place: the result is not copied on its way out.
    template <class... Args>
    Step(std::in_place_t, Args&&... args) : value{std::forward<Args>(args)...} {}
    Step(NotEvaluable reason) : refused(reason) {}
    T value{};
    std::optional<NotEvaluable> refused;
};

// For "BUY" above `from`, for "SELL" below it.
bool beyond(bool buy, double price, double from) { return buy ? price > from : price < from; }

// The TP number in its text, a whole number (_resolve_tp_index checks its range).
int parse_tp_target(std::string_view tp_target) {
    int number = 0;
    const char* last = tp_target.data() + tp_target.size();
    const auto [ptr, ec] = std::from_chars(tp_target.data(), last, number);
    if (ec != std::errc{} || ptr != last) {
        throw std::invalid_argument("invalid TP target: " + std::string(tp_target));
    }
    return number;
}

// The candles around the message.
struct Reference {
    std::size_t signal_candle; // first at or after the message
    std::size_t candle;        // last at or before the message, else the first
    double price;              // that candle's close, a bid
};

// The reference candle and price, the plausibility filter and the signal candle. The TPs near
// the market go to `tp_list`, in the signal's order; the later steps cut it down in place.
Step<Reference> reference_and_filters(const PriceArrays& a, Timestamp s, const signal::Signal& sig,
                                      std::vector<double>& tp_list) {
    const std::size_t n = a.times.size();
    if (n == 0) {
        return NotEvaluable::NoCandleAfterMessage;
    }
    // One lookup gives both candles.
    const std::size_t signal_candle = a.first_at_or_after(s);
    std::size_t reference_candle = 0;
    if (signal_candle < n && a.times[signal_candle] == s) {
        reference_candle = signal_candle;
    } else if (signal_candle > 0) {
        reference_candle = signal_candle - 1;
    }
    const double reference = a.closes[reference_candle];
    if (!plausible(sig.sl, reference)) {
        return NotEvaluable::StopOrTargetsImplausible;
    }
    tp_list.reserve(sig.tp_list.size());
    for (const double tp : sig.tp_list) {
        if (plausible(tp, reference)) {
            tp_list.push_back(tp);
        }
    }
    if (tp_list.empty()) {
        return NotEvaluable::StopOrTargetsImplausible;
    }
    if (sig.entry && !plausible(*sig.entry, reference)) {
        return NotEvaluable::EntryImplausible;
    }
    if (signal_candle == n) {
        return NotEvaluable::NoCandleAfterMessage;
    }
    return {std::in_place, signal_candle, reference_candle, reference};
}

// One past the last candle that starts within a limit order's wait.
std::size_t limit_range_end(const PriceArrays& a, Timestamp s) {
    const Timestamp deadline = s + std::chrono::minutes(LIMIT_ORDER_TIMEOUT_MINUTES);
    return a.first_at_or_after(deadline + std::chrono::microseconds(1));
}

// The candle at whose open an instruction posted at `time` acts: the first that starts a minute
// or more after the minute of the post; the series' size when there is none.
std::size_t acting_candle(const PriceArrays& a, Timestamp time) {
    return a.first_at_or_after(std::chrono::floor<std::chrono::minutes>(time) +
                               std::chrono::minutes(1));
}

// A cancel acting before candle `end`, while the order is still pending.
bool cancelled_before(const PriceArrays& a, std::span<const TimedInstruction> instructions,
                      std::size_t end) {
    return std::any_of(instructions.begin(), instructions.end(), [&](const TimedInstruction& i) {
        return i.what.kind == signal::InstructionKind::Cancel && acting_candle(a, i.time) < end;
    });
}

// The instructions that act on the open position: in the window's candles after the entry
// candle, by candle and then in their own order. A cancel does nothing there.
std::vector<Order> open_orders(const CandleSeries& data, const PriceArrays& a,
                               std::span<const TimedInstruction> instructions,
                               std::size_t entry_candle, std::size_t window_end,
                               const BidAsk& sides) {
    std::vector<Order> out;
    for (const TimedInstruction& i : instructions) {
        const std::size_t c = acting_candle(a, i.time);
        if (c > entry_candle && c < window_end && i.what.kind != signal::InstructionKind::Cancel) {
            out.push_back({c, sides.exit_at_open(data.open()[c]), i.what});
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Order& x, const Order& y) { return x.candle < y.candle; });
    return out;
}

// The entry: at once, inside the signal candle, as a pending limit order or at the signal
// candle's average price, which needs a TP candidate beyond it. A BUY pays the ask: its entry
// price is on offer in a candle whose bid range holds the price less the spread.
Step<Entry> choose_entry(const CandleSeries& data, const PriceArrays& a, Timestamp s,
                         const signal::Signal& sig, const Reference& ref,
                         std::span<const double> tp_candidates, const BidAsk& sides) {
    // Filled after a hole in the data, the trade would start long after the message.
    if (data_gap(s, a.times[ref.signal_candle], a.candle_secs)) {
        return NotEvaluable::NoPriceDataAtMessage;
    }
    if (!sig.entry) {
        return {std::in_place, sides.entry_at(ref.price), ref.candle};
    }
    const double e = *sig.entry;
    const double e_bid = sides.entry_bid(e);
    const std::size_t c = ref.signal_candle;
    if (sig.is_market) {
        return {std::in_place, sides.entry_at(a.closes[c]), c};
    }
    if (a.lows[c] <= e_bid && e_bid <= a.highs[c]) {
        return {std::in_place, e, c};
    }
    if (sig.is_limit) {
        const auto fill = first_containing(a, c, limit_range_end(a, s), e_bid);
        if (!fill) {
            return NotEvaluable::LimitNotFilled;
        }
        return {std::in_place, e, *fill};
    }
    const bool buy = sides.buy();
    const double average =
        sides.entry_at((data.open()[c] + a.highs[c] + a.lows[c] + a.closes[c]) / 4.0);
    const double d0 = std::abs(e - sig.sl);
    const double d1 = std::abs(average - sig.sl);
    if (!beyond(buy, average, sig.sl) ||
        std::none_of(tp_candidates.begin(), tp_candidates.end(),
                     [&](double tp) { return beyond(buy, tp, average); }) ||
        (d0 > 0.0 && d1 < MIN_REMAINING_STOP_FRACTION * d0)) {
        return NotEvaluable::AveragePriceRefused;
    }
    return {std::in_place, average, c};
}

// The level the trade closes at.
struct Target {
    int index; // in the TP list
    bool used_fallback;
    double price;
};

// The stop's side, the TP list cut down to the levels beyond the entry, nearest first, and the
// target among them.
Step<Target> sides_and_target(std::vector<double>& tp_list, const Entry& entry,
                              const signal::Signal& sig, int tp_target) {
    const bool buy = sig.direction == signal::Direction::Buy;
    if (!beyond(buy, entry.price, sig.sl)) {
        return NotEvaluable::StopWrongSide;
    }
    std::erase_if(tp_list, [&](double tp) { return !beyond(buy, tp, entry.price); });
    if (tp_list.empty()) {
        return NotEvaluable::NoTargetBeyondEntry;
    }
    const auto nearer = [buy](double x, double y) { return beyond(buy, y, x); };
    if (!std::is_sorted(tp_list.begin(), tp_list.end(), nearer)) {
        std::stable_sort(tp_list.begin(), tp_list.end(), nearer);
    }
    const auto [index, used_fallback] = detail::_resolve_tp_index(tp_list, tp_target);
    return {std::in_place, index, used_fallback, tp_list[static_cast<std::size_t>(index)]};
}

// The trade up to its walk.
struct Placed {
    Entry entry;
    Target target;
};

// The reference and the filters, the entry, the sides and the target: the steps before the
// walk. `tp_list` ends as the trade's TP list.
Step<Placed> place_trade(const CandleSeries& data, const PriceArrays& a, Timestamp s,
                         const signal::Signal& sig, int tp_target, std::vector<double>& tp_list,
                         const BidAsk& sides) {
    const auto reference = reference_and_filters(a, s, sig, tp_list);
    if (reference.refused) {
        return *reference.refused;
    }
    const auto entry = choose_entry(data, a, s, sig, reference.value, tp_list, sides);
    if (entry.refused) {
        return *entry.refused;
    }
    const auto target = sides_and_target(tp_list, entry.value, sig, tp_target);
    if (target.refused) {
        return *target.refused;
    }
    return {std::in_place, entry.value, target.value};
}

// One past the forward window's last candle: the window ends after CANDLES_FORWARD candles or
// with the end date's last candle, whichever comes first; at the entry candle when it holds
// none.
std::size_t forward_window_end(const PriceArrays& a, std::size_t entry_candle,
                               std::optional<std::chrono::year_month_day> date_to) {
    std::size_t end = std::min(a.times.size(), entry_candle + CANDLES_FORWARD);
    if (date_to) {
        end = std::min(end,
                       a.first_at_or_after(std::chrono::sys_days(*date_to) + std::chrono::days(1)));
    }
    return std::max(end, entry_candle);
}

// First touches of the signal's stop and of the levels in the forward window, on the exit side.
struct Touches {
    std::size_t window_end;
    std::optional<std::size_t> stop;
    // Only touches up to the stop's candle matter: the levels are searched up to here.
    std::size_t search_end;
    // The first touches of the first levels, kept up to a fixed count so that nothing is
    // allocated.
    std::array<std::size_t, 16> levels;
    // Levels touched before search_end: always the nearest ones, as a level is first reached no
    // earlier than the one before it.
    std::size_t reached = 0;

    std::size_t kept() const { return std::min(reached, levels.size()); }
};

Step<Touches> first_touches(const PriceArrays& a, const Entry& entry,
                            std::span<const double> levels, const Target& target,
                            const signal::Signal& sig,
                            std::optional<std::chrono::year_month_day> date_to,
                            const BidAsk& sides) {
    const std::size_t window_end = forward_window_end(a, entry.candle, date_to);
    if (window_end == entry.candle) {
        return NotEvaluable::StillOpen;
    }
    Step<Touches> out(std::in_place);
    Touches& t = out.value;
    t.window_end = window_end;
    t.stop = sides.first_stop(a, entry.candle, window_end, sig.sl);
    t.search_end = t.stop ? *t.stop + 1 : window_end;
    std::size_t from = entry.candle;
    for (; t.reached < levels.size(); ++t.reached) {
        const auto touch = sides.first_reach(a, from, t.search_end, levels[t.reached]);
        if (!touch) {
            break;
        }
        if (t.reached < t.levels.size()) {
            t.levels[t.reached] = *touch;
        }
        if (t.reached == static_cast<std::size_t>(target.index)) {
            __builtin_prefetch(&a.times[*touch]); // read for hit_candle once the search is done
        }
        from = *touch;
    }
    return out;
}

// The plain trade's end at the first touches of the stop and the target in the window.
std::optional<TradeEnd> first_touch_end(const PriceArrays& a, std::optional<std::size_t> stop_touch,
                                        std::optional<std::size_t> target_touch, double target,
                                        double stop, double entry, const BidAsk& sides) {
    const double win_profit = sides.gain(entry, target);
    const double loss_profit = sides.gain(entry, stop);
    if (stop_touch && target_touch && *stop_touch == *target_touch &&
        a.candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
        return TradeEnd{Outcome::Ambiguous, *stop_touch, 0.0, win_profit, loss_profit};
    }
    if (target_touch) {
        return TradeEnd{Outcome::Win, *target_touch, win_profit, 0.0, 0.0, target};
    }
    if (stop_touch) {
        return TradeEnd{Outcome::Loss, *stop_touch, loss_profit, 0.0, 0.0, stop};
    }
    return std::nullopt;
}

// How the trade with its target at level `target` ends in the forward window: at the first
// touches, or by the managed walk when trade management is on. Absent while it stays open.
std::optional<TradeEnd> trade_end(const PriceArrays& a, const Touches& t, const Entry& entry,
                                  std::span<const double> levels, std::size_t target,
                                  const signal::Signal& sig, const TradeOptions& options,
                                  const BidAsk& sides, std::span<const Order> orders) {
    if (options.managed()) {
        const std::size_t known = t.kept();
        const Levels managed_levels{
            levels.first(target + 1), entry.price, sig.sl, sides,
            std::span<const std::size_t>(t.levels).first(known),
            // past the kept touches, a level may have been found but not kept
            known < t.levels.size() ? t.search_end : entry.candle, t.stop, orders};
        return walk_managed(a, managed_levels, options, entry.candle, t.window_end);
    }
    if (!orders.empty()) {
        // Without management only the target closes a part.
        const Levels instructed{levels.subspan(target, 1),
                                entry.price,
                                sig.sl,
                                sides,
                                {},
                                entry.candle,
                                t.stop,
                                orders};
        return walk_managed(a, instructed, options, entry.candle, t.window_end);
    }
    std::optional<std::size_t> target_touch;
    if (target < t.kept()) {
        target_touch = t.levels[target];
    } else if (target < t.reached) {
        target_touch = sides.first_reach(a, entry.candle, t.search_end, levels[target]);
    }
    return first_touch_end(a, t.stop, target_touch, levels[target], sig.sl, entry.price, sides);
}

// The points after costs: the commission comes off once per trade, each closed part paying its
// share of it; the spread is already in the prices the parts opened and closed at.
double after_costs(double points, const TradeOptions& options) {
    return round_half_even(points - options.commission, 3);
}

// The decided trade: its outcome, its points after costs, what they make of the risk and, with
// sizing, in money.
TradeResult trade_result(const signal::Signal& sig, const Entry& entry,
                         std::vector<double>&& tp_list, const Target& target, const TradeEnd& end,
                         std::size_t levels_reached, const PriceArrays& a,
                         const TradeOptions& options, const BidAsk& sides) {
    const bool ambiguous = end.outcome == Outcome::Ambiguous;
    const double pnl = ambiguous ? 0.0 : after_costs(end.profit, options);
    const double risk = std::abs(entry.price - sig.sl);
    std::optional<double> pnl_money;
    if (options.sized() && !ambiguous) {
        const double risked = *options.balance * *options.risk_pct / 100.0;
        pnl_money = round_half_even(pnl * risked / risk, 2);
    }
    const std::size_t levels = tp_list.size();
    std::vector<bool> indep_hits(levels, false);
    auto hit = indep_hits.begin();
    for (std::size_t k = 0; k < levels_reached; ++k, ++hit) {
        *hit = true;
    }
    const Excursions moved = sides.excursions(a, entry.candle, end.candle + 1, entry.price);
    return TradeResult{
        .direction = sig.direction,
        .result = end.outcome,
        .used_fallback = target.used_fallback,
        .held_across_gap = gap_between(a.times, entry.candle, end.candle, a.candle_secs),
        .entry = entry.price,
        .tp_list = std::move(tp_list),
        .tp_used = target.price,
        .tp_num = target.index + 1,
        .tp_total = static_cast<int>(levels),
        .sl = sig.sl,
        .rr = round_half_even(std::abs(target.price - entry.price) / risk, 2),
        .pnl_pts = pnl,
        .pnl_win_pts = ambiguous                     ? after_costs(end.win_profit, options)
                       : end.outcome == Outcome::Win ? pnl
                                                     : 0.0,
        .pnl_loss_pts = ambiguous                      ? after_costs(end.loss_profit, options)
                        : end.outcome == Outcome::Loss ? pnl
                                                       : 0.0,
        .hit_candle = a.times[end.candle],
        .indep_hits = std::move(indep_hits),
        .candle_secs = a.candle_secs,
        .pnl_money = pnl_money,
        .entry_candle = a.times[entry.candle],
        .exit_price = ambiguous ? std::nullopt : std::optional(end.exit),
        .r_multiple = ambiguous ? std::nullopt : std::optional(round_half_even(pnl / risk, 2)),
        .mfe_pts = round_half_even(moved.favourable, 3),
        .mae_pts = round_half_even(moved.adverse, 3),
        .msg_time = {}, // the run's
        .msg_preview = {},
    };
}

// The simulation's steps; with `levels`, also the trade at every TP number. Without arrays
// they are built for this call alone.
Evaluation evaluate(const CandleSeries& data, Timestamp signal_time_utc, const signal::Signal& sig,
                    int tp_target, std::optional<std::chrono::year_month_day> date_to,
                    const PriceArrays* arrays, const TradeOptions& options,
                    std::span<const TimedInstruction> instructions, LevelTrades* levels) {
    if (arrays == nullptr) {
        const PriceArrays own_arrays = build_price_arrays(data);
        return evaluate(data, signal_time_utc, sig, tp_target, date_to, &own_arrays, options,
                        instructions, levels);
    }
    const PriceArrays& a = *arrays;
    const BidAsk sides(sig.direction, options.spread);
    const Timestamp s = detail::_normalize_time(signal_time_utc);
    // The TP candidates, cut down step by step to the trade's TP list.
    std::vector<double> tp_list;
    const auto placed = place_trade(data, a, s, sig, tp_target, tp_list, sides);
    if (placed.refused) {
        // A limit order cancelled while it waits has no trade either way.
        return placed.refused == NotEvaluable::LimitNotFilled &&
                       cancelled_before(a, instructions, limit_range_end(a, s))
                   ? NotEvaluable::Cancelled
                   : *placed.refused;
    }
    const Entry& entry = placed.value.entry;
    const Target& target = placed.value.target;
    const auto touches = first_touches(a, entry, tp_list, target, sig, date_to, sides);
    if (touches.refused) {
        return *touches.refused;
    }
    if (cancelled_before(a, instructions, entry.candle + 1)) {
        return NotEvaluable::Cancelled;
    }
    const std::vector<Order> orders =
        open_orders(data, a, instructions, entry.candle, touches.value.window_end, sides);
    const auto end_at = [&](std::size_t index) {
        return trade_end(a, touches.value, entry, tp_list, index, sig, options, sides, orders);
    };
    const auto target_index = static_cast<std::size_t>(target.index);
    std::optional<TradeEnd> end;
    if (levels != nullptr) {
        levels->resize(std::min(tp_list.size(), MAX_TP_LEVELS));
        for (std::size_t k = 0; k < levels->size(); ++k) {
            const auto level_end = end_at(k);
            if (level_end) {
                const bool ambiguous = level_end->outcome == Outcome::Ambiguous;
                (*levels)[k] = LevelTrade{
                    level_end->outcome, ambiguous ? 0.0 : after_costs(level_end->profit, options)};
            }
            if (k == target_index) {
                end = level_end;
            }
        }
    }
    if (levels == nullptr || target_index >= levels->size()) {
        end = end_at(target_index);
    }
    if (!end) {
        return NotEvaluable::StillOpen;
    }
    return trade_result(sig, entry, std::move(tp_list), target, *end, touches.value.reached, a,
                        options, sides);
}

} // namespace

double round_half_even(double value, int decimals) {
    const double scale = POW10[std::clamp(decimals, 0, 15)];
    const double scaled = value * scale;
    if (!std::isfinite(scaled) || std::abs(scaled) >= TWO_POW_52) {
        return value;
    }
    // The product is rounded; fma recovers its exact error, which tells whether the true
    // value lies below, above or exactly at a halfway point that the product shows as .5.
    const double error = std::fma(value, scale, -scaled);
    double rounded = std::round(scaled);
    if (std::abs(scaled - rounded) == 0.5) {
        const double below = std::floor(scaled);
        if (error > 0.0) {
            rounded = below + 1.0;
        } else if (error < 0.0) {
            rounded = below;
        } else {
            rounded = std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
        }
    }
    return rounded / scale;
}

namespace detail {

std::pair<int, bool> _resolve_tp_index(const std::vector<double>& tp_list, int tp_target) {
    if (tp_target < 1) {
        throw std::invalid_argument("invalid TP target: " + std::to_string(tp_target));
    }
    const int count = static_cast<int>(tp_list.size());
    const int wanted = tp_target - 1;
    if (wanted >= count) {
        return {count - 1, true};
    }
    return {wanted, false};
}

std::pair<int, bool> _resolve_tp_index(const std::vector<double>& tp_list,
                                       std::string_view tp_target) {
    return _resolve_tp_index(tp_list, parse_tp_target(tp_target));
}

} // namespace detail

Evaluation evaluate_signal(const CandleSeries& data, Timestamp signal_time_utc,
                           const signal::Signal& sig, int tp_target,
                           std::optional<std::chrono::year_month_day> date_to,
                           const PriceArrays* _arrays, const TradeOptions& options,
                           std::span<const TimedInstruction> instructions) {
    return evaluate(data, signal_time_utc, sig, tp_target, date_to, _arrays, options, instructions,
                    nullptr);
}

SweptEvaluation evaluate_signal_levels(const CandleSeries& data, Timestamp signal_time_utc,
                                       const signal::Signal& sig, int tp_target,
                                       std::optional<std::chrono::year_month_day> date_to,
                                       const PriceArrays* _arrays, const TradeOptions& options,
                                       std::span<const TimedInstruction> instructions) {
    SweptEvaluation out;
    out.at_target = evaluate(data, signal_time_utc, sig, tp_target, date_to, _arrays, options,
                             instructions, &out.levels);
    return out;
}

std::variant<TradeFrame, NotEvaluable>
trade_frame(const CandleSeries& data, Timestamp signal_time_utc, const signal::Signal& sig,
            std::optional<std::chrono::year_month_day> date_to, const PriceArrays& a) {
    // As a run without options finds it: no spread.
    const BidAsk sides(sig.direction, 0.0);
    std::vector<double> tp_list;
    const auto placed =
        place_trade(data, a, detail::_normalize_time(signal_time_utc), sig, 1, tp_list, sides);
    if (placed.refused) {
        return *placed.refused;
    }
    const std::size_t entry_candle = placed.value.entry.candle;
    const std::size_t window_end = forward_window_end(a, entry_candle, date_to);
    if (window_end == entry_candle) {
        return NotEvaluable::StillOpen;
    }
    return TradeFrame{entry_candle, placed.value.entry.price, std::move(tp_list), window_end};
}

std::optional<TradeResult> backtest_signal(const CandleSeries& data, Timestamp signal_time_utc,
                                           const signal::Signal& sig, std::string_view tp_target,
                                           std::optional<std::chrono::year_month_day> date_to,
                                           const PriceArrays* _arrays,
                                           const TradeOptions& options) {
    Evaluation evaluation = evaluate_signal(data, signal_time_utc, sig, parse_tp_target(tp_target),
                                            date_to, _arrays, options);
    if (auto* trade = std::get_if<TradeResult>(&evaluation)) {
        return std::move(*trade);
    }
    return std::nullopt;
}

} // namespace orvex::engine
