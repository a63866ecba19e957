/*
 * Formats candles as the text lines of the download cache. write_cache_csv reuses one line buffer,
 * filling it with the time from format_timestamp and then the five numbers before sending it to
 * the stream.
 */
#include "pricedata/cache_csv.h"

#include <charconv>
#include <chrono>
#include <cstdio>

namespace orvex::pricedata {

std::string format_timestamp(engine::Timestamp t) {
    using namespace std::chrono;
    // floor goes to the earlier day even before 1970, so the time of day is never negative.
    const auto day = floor<days>(t);
    const year_month_day ymd{day};
    const hh_mm_ss<microseconds> hms{t - day};
    char buf[48];
    int n = std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", int(ymd.year()),
                          unsigned(ymd.month()), unsigned(ymd.day()), int(hms.hours().count()),
                          int(hms.minutes().count()), int(hms.seconds().count()));
    // Padding to six digits keeps the place value: 1500 microseconds give ".001500".
    if (hms.subseconds().count() != 0) {
        n += std::snprintf(buf + n, sizeof buf - static_cast<std::size_t>(n), ".%06lld",
                           static_cast<long long>(hms.subseconds().count()));
    }
    return std::string(buf, static_cast<std::size_t>(n));
}

void write_cache_csv(std::ostream& out, const engine::CandleSeries& s) {
    out << CACHE_CSV_HEADER << '\n';
    std::string line;
    char num[32];
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // which fits in 32 characters.
    auto add = [&](double v) {
        const auto r = std::to_chars(num, num + sizeof num, v);
        line += ',';
        line.append(num, r.ptr);
    };
    for (std::size_t i = 0; i < s.size(); ++i) {
        line = format_timestamp(s.time()[i]);
        add(s.open()[i]);
        add(s.high()[i]);
        add(s.low()[i]);
        add(s.close()[i]);
        add(s.volume()[i]);
        line += '\n';
        out << line;
    }
}

} // namespace orvex::pricedata
