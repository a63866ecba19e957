#include "engine/backtest_signal.h"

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

// The levels of a managed trade: the TP list up to and including the target.
struct Levels {
    std::span<const double> prices;
    double entry;
    double stop; // the signal's
    bool buy;
    // First touches from the entry candle, known from the search for the independent hits: of
    // the first levels, in order, and of the signal's stop. The levels after those were not
    // touched before `searched_to`.
    std::span<const std::size_t> level_touches;
    std::size_t searched_to;
    std::optional<std::size_t> stop_touch;

    double gain(double exit) const { return buy ? exit - entry : entry - exit; }
    bool favours(double x, double y) const { return buy ? x > y : x < y; }
    bool reached(const PriceArrays& a, std::size_t i, std::size_t k) const {
        return buy ? a.highs[i] >= prices[k] : a.lows[i] <= prices[k];
    }
};

// How a trade ended: the deciding candle and the profits before costs.
struct TradeEnd {
    Outcome outcome;
    std::size_t candle;
    double profit = 0.0;      // not AMBIGUOUS
    double win_profit = 0.0;  // AMBIGUOUS: the rest closed at the target
    double loss_profit = 0.0; // AMBIGUOUS: the rest closed at the current stop
};

// A share this small is rounding left over from shares that sum to the whole position.
constexpr double CLOSED_PCT = 1e-9;

// Break-even, partial closes and the trailing stop, candle by candle over [from, end). Only
// candles that touch the next level or the current stop change anything, so the walk jumps from
// one such candle to the next. Every candle it skips touches neither, and a candle touching a
// level touches the nearer ones too, so a level's first touch from the entry candle is also its
// first from wherever the walk stands; the same holds for the signal's stop until it moves.
std::optional<TradeEnd> walk_managed(const PriceArrays& a, const Levels& lv, const TradeOptions& o,
                                     std::size_t from, std::size_t end) {
    const std::size_t target = lv.prices.size() - 1;
    const double entry_stop = lv.entry + (lv.buy ? o.be_offset : -o.be_offset);
    const std::size_t be_index =
        o.be_after ? static_cast<std::size_t>(*o.be_after - 1) : lv.prices.size();
    double stop = lv.stop;
    bool moved = false;
    std::size_t next = 0;
    double open_pct = 100.0;
    double closed = 0.0; // sum of share percentage times gain
    for (std::size_t p = from; p < end;) {
        const std::size_t search_from = std::max(p, lv.searched_to);
        const auto level_at = next < lv.level_touches.size() ? std::optional(lv.level_touches[next])
                              : lv.buy ? a.first_high_at_least(search_from, end, lv.prices[next])
                                       : a.first_low_at_most(search_from, end, lv.prices[next]);
        const auto stop_at = !moved   ? lv.stop_touch
                             : lv.buy ? a.first_low_at_most(p, end, stop)
                                      : a.first_high_at_least(p, end, stop);
        if (!level_at && !stop_at) {
            return std::nullopt;
        }
        const std::size_t i =
            level_at && (!stop_at || *level_at <= *stop_at) ? *level_at : *stop_at;
        std::size_t reached_end = next;
        while (reached_end <= target && lv.reached(a, i, reached_end)) {
            ++reached_end;
        }
        const bool stopped = stop_at == i;
        if (stopped && reached_end > next && a.candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
            return TradeEnd{Outcome::Ambiguous, i, 0.0,
                            (closed + open_pct * lv.gain(lv.prices[target])) / 100.0,
                            (closed + open_pct * lv.gain(stop)) / 100.0};
        }
        for (std::size_t k = next; k < reached_end; ++k) {
            const double share =
                k == target ? open_pct
                            : std::min(open_pct, k < o.partials.size() ? o.partials[k] : 0.0);
            closed += share * lv.gain(lv.prices[k]);
            open_pct -= share;
            if (k == target || open_pct <= CLOSED_PCT) {
                return TradeEnd{Outcome::Win, i, closed / 100.0};
            }
        }
        if (stopped) {
            closed += open_pct * lv.gain(stop);
            return TradeEnd{moved ? Outcome::BreakEven : Outcome::Loss, i, closed / 100.0};
        }
        // A move earned in this candle applies from the next one on.
        double new_stop = stop;
        if (be_index >= next && be_index < reached_end) {
            new_stop = lv.favours(entry_stop, new_stop) ? entry_stop : new_stop;
        }
        if (o.trail && reached_end > next) {
            const double trailed = reached_end == 1 ? entry_stop : lv.prices[reached_end - 2];
            new_stop = lv.favours(trailed, new_stop) ? trailed : new_stop;
        }
        if (new_stop != stop) {
            stop = new_stop;
            moved = true;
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
    double price;              // that candle's close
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

// The entry: at once, inside the signal candle, as a pending limit order or at the signal
// candle's average price, which needs a TP candidate beyond it.
Step<Entry> choose_entry(const CandleSeries& data, const PriceArrays& a, Timestamp s,
                         const signal::Signal& sig, const Reference& ref,
                         std::span<const double> tp_candidates) {
    if (!sig.entry) {
        return {std::in_place, ref.price, ref.candle};
    }
    const double e = *sig.entry;
    const std::size_t c = ref.signal_candle;
    if (sig.is_market) {
        return {std::in_place, a.closes[c], c};
    }
    if (a.lows[c] <= e && e <= a.highs[c]) {
        return {std::in_place, e, c};
    }
    if (sig.is_limit) {
        const Timestamp deadline = s + std::chrono::minutes(LIMIT_ORDER_TIMEOUT_MINUTES);
        const std::size_t range_end = a.first_at_or_after(deadline + std::chrono::microseconds(1));
        const auto fill = first_containing(a, c, range_end, e);
        if (!fill) {
            return NotEvaluable::LimitNotFilled;
        }
        return {std::in_place, e, *fill};
    }
    const bool buy = sig.direction == signal::Direction::Buy;
    const double average = (data.open()[c] + a.highs[c] + a.lows[c] + a.closes[c]) / 4.0;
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
                         const signal::Signal& sig, int tp_target, std::vector<double>& tp_list) {
    const auto reference = reference_and_filters(a, s, sig, tp_list);
    if (reference.refused) {
        return *reference.refused;
    }
    const auto entry = choose_entry(data, a, s, sig, reference.value, tp_list);
    if (entry.refused) {
        return *entry.refused;
    }
    const auto target = sides_and_target(tp_list, entry.value, sig, tp_target);
    if (target.refused) {
        return *target.refused;
    }
    return {std::in_place, entry.value, target.value};
}

// The plain trade's end at the first touches of the stop and the target in the window.
std::optional<TradeEnd> first_touch_end(const PriceArrays& a, std::optional<std::size_t> stop_touch,
                                        std::optional<std::size_t> target_touch, double win_profit,
                                        double loss_profit) {
    if (stop_touch && target_touch && *stop_touch == *target_touch &&
        a.candle_secs >= AMBIGUITY_MIN_CANDLE_SECS) {
        return TradeEnd{Outcome::Ambiguous, *stop_touch, 0.0, win_profit, loss_profit};
    }
    if (target_touch) {
        return TradeEnd{Outcome::Win, *target_touch, win_profit};
    }
    if (stop_touch) {
        return TradeEnd{Outcome::Loss, *stop_touch, loss_profit};
    }
    return std::nullopt;
}

// How the trade ended in the forward window.
struct Walk {
    TradeEnd end;
    // The levels reached no later than the stop: always the nearest ones.
    std::size_t levels_reached;
};

// One past the forward window's last candle: the window ends after CANDLES_FORWARD candles or
// with the end date's last candle, whichever comes first; empty when it holds no candle.
std::size_t forward_window_end(const PriceArrays& a, std::size_t entry_candle,
                               std::optional<std::chrono::year_month_day> date_to) {
    std::size_t end = std::min(a.times.size(), entry_candle + CANDLES_FORWARD);
    if (date_to) {
        end = std::min(end,
                       a.first_at_or_after(std::chrono::sys_days(*date_to) + std::chrono::days(1)));
    }
    return std::max(end, entry_candle);
}

// First touches of the stop and the levels in the forward window, then the managed walk when
// trade management is on.
Step<Walk> walk_forward(const PriceArrays& a, const Entry& entry, std::span<const double> levels,
                        const Target& target, const signal::Signal& sig,
                        std::optional<std::chrono::year_month_day> date_to,
                        const TradeOptions& options) {
    const bool buy = sig.direction == signal::Direction::Buy;
    const std::size_t window_end = forward_window_end(a, entry.candle, date_to);
    if (window_end == entry.candle) {
        return NotEvaluable::StillOpen;
    }
    const auto stop_touch = buy ? a.first_low_at_most(entry.candle, window_end, sig.sl)
                                : a.first_high_at_least(entry.candle, window_end, sig.sl);

    // Only touches up to the stop's candle matter. Levels are ordered nearest first, so a level
    // is first reached no earlier than the one before it.
    const std::size_t search_end = stop_touch ? *stop_touch + 1 : window_end;
    // Kept for a managed trade, up to a fixed count so that nothing is allocated.
    std::array<std::size_t, 16> level_touches;
    std::size_t reached = 0;
    std::optional<std::size_t> target_touch;
    std::size_t from = entry.candle;
    for (; reached < levels.size(); ++reached) {
        const auto touch = buy ? a.first_high_at_least(from, search_end, levels[reached])
                               : a.first_low_at_most(from, search_end, levels[reached]);
        if (!touch) {
            break;
        }
        if (reached < level_touches.size()) {
            level_touches[reached] = *touch;
        }
        if (reached == static_cast<std::size_t>(target.index)) {
            target_touch = touch;
            __builtin_prefetch(&a.times[*touch]); // read for hit_candle once the search is done
        }
        from = *touch;
    }
    if (options.managed()) {
        const std::size_t known_touches = std::min(reached, level_touches.size());
        const Levels managed_levels{
            levels.first(target.index + 1u), entry.price, sig.sl, buy,
            std::span<const std::size_t>(level_touches).first(known_touches),
            // past the kept touches, a level may have been found but not kept
            known_touches < level_touches.size() ? search_end : entry.candle, stop_touch};
        if (const auto end = walk_managed(a, managed_levels, options, entry.candle, window_end)) {
            return {std::in_place, *end, reached};
        }
    } else if (const auto end =
                   first_touch_end(a, stop_touch, target_touch,
                                   buy ? target.price - entry.price : entry.price - target.price,
                                   buy ? sig.sl - entry.price : entry.price - sig.sl)) {
        return {std::in_place, *end, reached};
    }
    return NotEvaluable::StillOpen;
}

// The decided trade: its outcome, its profits after costs and, with sizing, in money.
TradeResult trade_result(const signal::Signal& sig, const Entry& entry,
                         std::vector<double>&& tp_list, const Target& target, const Walk& walk,
                         const PriceArrays& a, const TradeOptions& options) {
    const double cost = options.cost();
    const TradeEnd& end = walk.end;
    const bool ambiguous = end.outcome == Outcome::Ambiguous;
    const double pnl = ambiguous ? 0.0 : round_half_even(end.profit - cost, 3);
    std::optional<double> pnl_money;
    if (options.sized() && !ambiguous) {
        const double risked = *options.balance * *options.risk_pct / 100.0;
        pnl_money = round_half_even(pnl * risked / std::abs(entry.price - sig.sl), 2);
    }
    const std::size_t levels = tp_list.size();
    std::vector<bool> indep_hits(levels, false);
    auto hit = indep_hits.begin();
    for (std::size_t k = 0; k < walk.levels_reached; ++k, ++hit) {
        *hit = true;
    }
    return TradeResult{
        .direction = sig.direction,
        .entry = entry.price,
        .tp_list = std::move(tp_list),
        .tp_used = target.price,
        .tp_num = target.index + 1,
        .tp_total = static_cast<int>(levels),
        .used_fallback = target.used_fallback,
        .sl = sig.sl,
        .rr = round_half_even(std::abs(target.price - entry.price) / std::abs(sig.sl - entry.price),
                              2),
        .result = end.outcome,
        .pnl_pts = pnl,
        .pnl_win_pts = ambiguous                     ? round_half_even(end.win_profit - cost, 3)
                       : end.outcome == Outcome::Win ? pnl
                                                     : 0.0,
        .pnl_loss_pts = ambiguous                      ? round_half_even(end.loss_profit - cost, 3)
                        : end.outcome == Outcome::Loss ? pnl
                                                       : 0.0,
        .hit_candle = a.times[end.candle],
        .indep_hits = std::move(indep_hits),
        .candle_secs = a.candle_secs,
        .pnl_money = pnl_money,
        .msg_time = {}, // the run's
        .msg_preview = {},
        .edited_after_result = false,
    };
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
                           const PriceArrays* _arrays, const TradeOptions& options) {
    if (_arrays == nullptr) {
        const PriceArrays own_arrays = build_price_arrays(data);
        return evaluate_signal(data, signal_time_utc, sig, tp_target, date_to, &own_arrays,
                               options);
    }
    const PriceArrays& a = *_arrays;
    // The TP candidates, cut down step by step to the trade's TP list.
    std::vector<double> tp_list;
    const auto placed =
        place_trade(data, a, detail::_normalize_time(signal_time_utc), sig, tp_target, tp_list);
    if (placed.refused) {
        return *placed.refused;
    }
    const auto& [entry, target] = placed.value;
    const auto walk = walk_forward(a, entry, tp_list, target, sig, date_to, options);
    if (walk.refused) {
        return *walk.refused;
    }
    return trade_result(sig, entry, std::move(tp_list), target, walk.value, a, options);
}

std::variant<TradeFrame, NotEvaluable>
trade_frame(const CandleSeries& data, Timestamp signal_time_utc, const signal::Signal& sig,
            std::optional<std::chrono::year_month_day> date_to, const PriceArrays& a) {
    std::vector<double> tp_list;
    const auto placed =
        place_trade(data, a, detail::_normalize_time(signal_time_utc), sig, 1, tp_list);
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
