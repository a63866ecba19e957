#pragma once

#include "signal/pattern.h"
#include "signal/signal.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::signal {

// The most of a message's text that the parser reads. Telegram holds a message to 4,096
// characters (1,024 for a caption), at most 16 KiB of UTF-8, so only a text that no Telegram
// message has is cut: the work per message stays bounded whatever a file holds.
inline constexpr std::size_t MAX_PARSED_BYTES = std::size_t{64} * 1024;

// Whether the parser reads only the first MAX_PARSED_BYTES of text.
constexpr bool parsed_in_part(std::string_view text) { return text.size() > MAX_PARSED_BYTES; }

// Reads a gold trade signal from the text of one message (UTF-8; malformed bytes are read as
// U+FFFD; a longer text than MAX_PARSED_BYTES only up to its last white space there), or
// nothing when the message is no such signal. Never throws; safe from any thread.
std::optional<Signal> parse_signal(std::string_view text);

// Replaces the superscript digits one to nine with ASCII digits; superscript zero stays.
std::string normalize_superscripts(std::string_view text);

// The steps of parse_signal, each on UTF-8 text (malformed bytes read as U+FFFD).
namespace detail {

// Replaces "xau", a run of white space, "/" or "-", and "usd" (any case) by "xauusd".
std::string _normalize(std::string_view text);
// The values of the price numbers of `line`, left to right, that lie in the gold band.
std::vector<double> _gold_nums_in_line(std::string_view line);
// The pip or point distance written in `line` (signed), or nothing.
std::optional<double> _extract_pip_value(std::string_view line);
// The take profit `pips` away from `entry` in the direction of the trade.
double _tp_from_pips(double entry, Direction direction, double pips);
// The stop loss `pips` away from `entry` against the direction of the trade.
double _sl_from_pips(double entry, Direction direction, double pips);
// The price captured by the first of `patterns` that matches anywhere in `text`, or nothing.
std::optional<double> _find_price_compiled(std::span<const Pattern> patterns,
                                           std::string_view text);

} // namespace detail

} // namespace orvex::signal
