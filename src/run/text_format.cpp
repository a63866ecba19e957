#include "run/text_format.h"

#include "report/value_forms.h"

#include <cstdio>

namespace orvex::run {

std::chrono::year_month_day _safe_date(engine::Timestamp time) {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(time));
}

std::string msg_time_text(engine::Timestamp time) {
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::hh_mm_ss clock(std::chrono::floor<std::chrono::minutes>(time - day));
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d UTC", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return report::date_or(std::chrono::year_month_day(day), "") + buf;
}

} // namespace orvex::run
