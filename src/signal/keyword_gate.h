#pragma once

#include <cstdint>
#include <string_view>

namespace orvex::signal::detail {

// Keywords without which a pattern row cannot match. Rows are tried in table order and each
// search costs far more than one pass over the text, so a row whose keys are all absent is
// passed over without a search; the first row that matches stays the same.
enum class Key : unsigned {
    instrument,  // the start of an instrument of the other-instrument pattern, at a word start
    buy_word,    // words that start the buy, sell, market, limit and stop word sets, at a word
    sell_word,   // start
    market_word, //
    limit_word,  //
    stop_word,   //
    tp_word,     // words that start a take-profit key line, at a word start
    pip_unit,    // "pip", "point", "pt" anywhere
    // Anywhere in the text: the literals of the entry and stop-loss rows.
    entry,
    enter,
    at_sign,
    price,
    open,
    now,
    buy_or_sell,
    xauusd,
    key,
    ranging,
    around,
    current,
    sl,
    stop,
    risk,
    invalidation,
    protect,
    cut,
    sl_marker,
    dl_al,
    below_above,
};

using KeyMask = std::uint64_t;

constexpr KeyMask key(Key k) { return KeyMask{1} << static_cast<unsigned>(k); }
template <class... Keys> constexpr KeyMask keys(Keys... k) { return (key(k) | ...); }

// Whether a lower-case text holds a character that matches an ASCII letter without regard to
// case but is not one (U+017F long s matches "s", U+212A Kelvin sign "k"): a literal scan of
// such a text cannot tell what a caseless pattern finds in it.
bool folds_to_ascii_letter(std::string_view lower);

// The keys present in a lower-case text. Every key when the text holds a character that
// matches an ASCII letter without regard to case but is not one in lower case (the long s).
KeyMask keys_in(std::string_view lower);

// Whether a pattern row with these keys can match a text with the mask.
constexpr bool may_match(KeyMask row, KeyMask text) { return (row & text) != 0; }

} // namespace orvex::signal::detail
