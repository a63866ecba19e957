#pragma once

#include "engine/candle_series.h"
#include "run/run_listener.h"
#include "run/run_services.h"

#include <chrono>
#include <filesystem>
#include <optional>

namespace orvex::run {

// Has the period's candles downloaded and writes what could not be fetched; the result names the
// folder to load. A download that got nothing is thrown on, after the line naming its network
// cause.
pricedata::DownloadResult download_prices(RunServices& services, RunListener& ui,
                                          std::optional<std::chrono::year_month_day> from,
                                          std::optional<std::chrono::year_month_day> to,
                                          const FetchControl& control);

// Writes one line per hole in the loaded candles of the period (UTC days, inclusive; an open
// end is the series' own, and the period never reaches past now).
void check_coverage(RunListener& ui, const engine::CandleSeries& data,
                    std::optional<std::chrono::year_month_day> from,
                    std::optional<std::chrono::year_month_day> to, engine::Timestamp now);

} // namespace orvex::run
