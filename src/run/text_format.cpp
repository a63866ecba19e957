/*
 * Reduces an instant to its date by flooring, correct before 1970 too.
 */
#include "run/text_format.h"

namespace orvex::run {

std::chrono::year_month_day _safe_date(engine::Timestamp time) {
    return std::chrono::year_month_day(std::chrono::floor<std::chrono::days>(time));
}

} // namespace orvex::run
