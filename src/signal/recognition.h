#pragma once

#include "signal/signal.h"

#include <optional>
#include <string_view>

namespace orvex::signal {

// How messages are read: the cascade alone (Standard), or the cascade and then the line reader,
// which reads what the cascade misses or misreads (Extended).
enum class Recognition { Standard, Extended };

// Price units per pip in extended recognition; the cascade always counts 1.0.
inline constexpr double DEFAULT_PIP_SIZE = 1.0;

// parse_signal for Standard; for Extended the cascade's answer completed by the labels of the
// message's lines, with pip distances of `pip_size` price units. Never throws; thread-safe.
std::optional<Signal> recognise_signal(std::string_view text, Recognition recognition,
                                       double pip_size = DEFAULT_PIP_SIZE);

} // namespace orvex::signal
