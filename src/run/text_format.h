#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <optional>
#include <string>

namespace orvex::run {

// The UTC calendar date of an instant.
std::chrono::year_month_day _safe_date(engine::Timestamp time);
// "%Y-%m-%d %H:%M UTC".
std::string msg_time_text(engine::Timestamp time);

} // namespace orvex::run
