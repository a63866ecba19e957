#pragma once

#include "engine/candle_series.h"

#include <chrono>
#include <optional>
#include <string>

namespace orvex::run {

// Fixed-point with two decimals: "2105.50".
std::string fixed2(double value);
// Two decimals with an explicit "+" before values of 0 or more: "+10.00", "-3.25".
std::string signed2(double value);
// value times 100 with one decimal and "%": 0.5 gives "50.0%".
std::string percent(double value);
// YYYY-MM-DD, or fallback when absent.
std::string ymd_text(std::optional<std::chrono::year_month_day> date,
                     const std::string& fallback = "?");
// The UTC calendar date of an instant.
std::chrono::year_month_day _safe_date(engine::Timestamp time);
// "%Y-%m-%d %H:%M UTC".
std::string msg_time_text(engine::Timestamp time);

} // namespace orvex::run
