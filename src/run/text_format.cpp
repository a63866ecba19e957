#include "run/text_format.h"

#include "report/value_forms.h"

namespace orvex::run {

std::chrono::year_month_day _safe_date(engine::Timestamp time) {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(time));
}

std::string msg_time_text(engine::Timestamp time) { return report::_minute_text(time); }

} // namespace orvex::run
