#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <optional>

namespace orvex::run {

// The UTC calendar date of an instant.
std::chrono::year_month_day _safe_date(engine::Timestamp time);

} // namespace orvex::run
