#pragma once

#include "signal/signal.h"

#include <optional>
#include <string_view>

namespace orvex::signal {

// How messages are read: the cascade alone (Standard), or the cascade and then the line reader,
// which reads what the cascade misses or misreads (Extended).
enum class Recognition { Standard, Extended };

// "standard" or "extended": the word for a recognition in the settings and on the command line.
constexpr std::string_view to_text(Recognition recognition) {
    return recognition == Recognition::Standard ? "standard" : "extended";
}

// The recognition a word names, or nothing.
std::optional<Recognition> recognition_from_text(std::string_view text);

// Price units per pip in extended recognition; the cascade always counts 1.0.
inline constexpr double DEFAULT_PIP_SIZE = 1.0;

// parse_signal for Standard; for Extended the cascade's answer completed by the labels of the
// message's lines, with pip distances of `pip_size` price units. Never throws; thread-safe.
std::optional<Signal> recognise_signal(std::string_view text, Recognition recognition,
                                       double pip_size = DEFAULT_PIP_SIZE);

} // namespace orvex::signal
