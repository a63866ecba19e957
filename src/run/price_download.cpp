/*
 * Wraps a run's price fetch in log lines: download_prices reports what a download left out or why
 * it failed, and check_coverage reports the gaps in the series loaded from it.
 */
#include "run/price_download.h"

#include "pricedata/coverage.h"
#include "run/download_lines.h"

#include <algorithm>

namespace orvex::run {

pricedata::DownloadResult download_prices(RunServices& services, RunListener& ui,
                                          std::optional<std::chrono::year_month_day> from,
                                          std::optional<std::chrono::year_month_day> to,
                                          const FetchControl& control) {
    try {
        pricedata::DownloadResult result = services.fetch_prices(from, to, control);
        ui.log_each(lines::download_notes(result));
        return result;
    } catch (const pricedata::DownloadError& e) {
        for (const auto& failed : e.failed) {
            ui.log_line(lines::failed_chunk(failed));
        }
        if (e.cause) {
            ui.log_line(lines::unreachable(*e.cause));
        }
        // Rethrows the same exception, so the caller still learns that there is nothing to load.
        throw;
    }
}

void check_coverage(RunListener& ui, const engine::CandleSeries& data,
                    std::optional<std::chrono::year_month_day> from,
                    std::optional<std::chrono::year_month_day> to, engine::Timestamp now) {
    using namespace std::chrono;
    // An empty series has no first or last time to stand in for an open end.
    if (data.empty()) {
        return;
    }
    const auto& times = data.time();
    const engine::Timestamp start = from ? engine::Timestamp(sys_days(*from)) : times.front();
    // The last day counts whole: a period to 2 May ends at 3 May 00:00, or at now if that is
    // earlier.
    const engine::Timestamp end =
        to ? std::min(engine::Timestamp(sys_days(*to) + days(1)), now) : times.back();
    for (const auto& hole : pricedata::price_holes(times, {start, end})) {
        ui.log_line(lines::price_hole(hole));
    }
}

} // namespace orvex::run
