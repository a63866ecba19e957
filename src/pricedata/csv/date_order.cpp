#include "pricedata/csv/date_order.h"

#include "pricedata/text_util.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

namespace orvex::pricedata::detail {

namespace {

// Distinct dates in file order are enough to see the steps; a few years of days at most.
constexpr std::size_t MAX_STEP_DATES = 20000;
constexpr long MAX_TRADING_STEP_DAYS = 4;

std::string_view field_at(std::string_view line, char sep, std::size_t column) {
    std::size_t start = 0;
    for (std::size_t k = 0; k < column; ++k) {
        const std::size_t p = line.find(sep, start);
        if (p == std::string_view::npos) {
            return {};
        }
        start = p + 1;
    }
    const std::size_t end = line.find(sep, start);
    return strip(line.substr(start, end == std::string_view::npos ? end : end - start));
}

// How many steps between consecutive dates, read in that order, go from one trading day to a
// next one (1 to 4 days, a weekend or a holiday between them): the steps of a price file's
// dates, forwards or backwards. The other order makes them months long.
std::size_t regular_steps(const std::vector<NumericDate>& dates, bool day_first) {
    using namespace std::chrono;
    std::size_t regular = 0;
    std::optional<sys_days> prev;
    for (const NumericDate& d : dates) {
        const year_month_day ymd{year{d.year},
                                 month{static_cast<unsigned>(day_first ? d.second : d.first)},
                                 day{static_cast<unsigned>(day_first ? d.first : d.second)}};
        if (!ymd.ok()) {
            prev.reset();
            continue;
        }
        const sys_days date{ymd};
        if (prev) {
            const long step = std::abs((date - *prev).count());
            regular += step >= 1 && step <= MAX_TRADING_STEP_DAYS ? 1 : 0;
        }
        prev = date;
    }
    return regular;
}

} // namespace

std::optional<DateOrder> decide_date_order(std::string_view bytes, std::size_t begin, char sep,
                                           std::size_t column) {
    int first_max = 0;
    int second_max = 0;
    std::vector<NumericDate> steps;
    for (std::size_t pos = begin; pos < bytes.size();) {
        const void* lf = std::memchr(bytes.data() + pos, '\n', bytes.size() - pos);
        const std::size_t end =
            lf == nullptr ? bytes.size()
                          : static_cast<std::size_t>(static_cast<const char*>(lf) - bytes.data());
        const auto date = numeric_date(field_at(bytes.substr(pos, end - pos), sep, column));
        pos = end + 1;
        if (!date) {
            continue;
        }
        first_max = std::max(first_max, date->first);
        second_max = std::max(second_max, date->second);
        const bool same = !steps.empty() && steps.back().first == date->first &&
                          steps.back().second == date->second && steps.back().year == date->year;
        if (!same && steps.size() < MAX_STEP_DATES) {
            steps.push_back(*date);
        }
    }
    if (first_max > 12 && second_max <= 12) {
        return DateOrder::day_first;
    }
    if (second_max > 12 && first_max <= 12) {
        return DateOrder::month_first;
    }
    if (first_max > 12 || second_max > 12) {
        return std::nullopt;
    }
    const std::size_t day_first = regular_steps(steps, true);
    const std::size_t month_first = regular_steps(steps, false);
    if (day_first == month_first) {
        return std::nullopt;
    }
    return day_first > month_first ? DateOrder::day_first : DateOrder::month_first;
}

} // namespace orvex::pricedata::detail
