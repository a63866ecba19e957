/*
 * Turns numbers, times, free text and trade options into short display texts, keeping no state
 * between calls. fixed does the rounding behind percent, signed_fixed and the option texts, while
 * join puts most of the pieces together. Missing optional values get a set form instead of an
 * error.
 */
#include "report/value_forms.h"

#include "settings/date_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace orvex::report {

// The views may point into temporaries of the calling expression, because their text is copied
// before the call returns.
std::string join(std::initializer_list<std::string_view> parts) {
    std::string text;
    for (const std::string_view part : parts) {
        text += part;
    }
    return text;
}

std::string date_or(std::optional<std::chrono::year_month_day> date, std::string_view absent) {
    return date ? settings::date_text(*date) : std::string(absent);
}

std::string month_text(std::chrono::year_month month) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u", static_cast<int>(month.year()),
                  static_cast<unsigned>(month.month()));
    return buffer;
}

std::string msg_time_text(std::chrono::sys_time<std::chrono::microseconds> time) {
    // Rounding down keeps the time of day at zero or more, also before 1970, and cuts seconds off:
    // 23:59:59 stays 23:59 of the same day.
    const auto day = std::chrono::floor<std::chrono::days>(time);
    const std::chrono::hh_mm_ss clock(std::chrono::floor<std::chrono::minutes>(time - day));
    char buf[16];
    std::snprintf(buf, sizeof buf, " %02d:%02d UTC", static_cast<int>(clock.hours().count()),
                  static_cast<int>(clock.minutes().count()));
    return date_or(std::chrono::year_month_day(day), "") + buf;
}

std::string one_line(std::string_view text, std::size_t max_chars) {
    std::string out;
    std::size_t chars = 0;
    // A blank that is due but not yet written. It goes out only before a further character, so
    // white space at either end disappears: "  a \n b " gives "a b".
    bool blank = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == ' ' || byte == '\t' || byte == '\n' || byte == '\r') {
            blank = !out.empty();
            continue;
        }
        // A UTF-8 continuation byte belongs to the character already counted.
        if ((byte & 0xC0) != 0x80) {
            // The blank due counts towards the limit, so a cut never leaves one before the "…".
            // With a limit of 3, "ab c" gives "ab…" and "abcd" gives "abc…"; the mark itself comes
            // on top of the limit.
            if (chars + (blank ? 1 : 0) >= max_chars) {
                return out + "…";
            }
            if (blank) {
                out += ' ';
                ++chars;
                blank = false;
            }
            ++chars;
        }
        out += text[i];
    }
    return out;
}

std::string thousands(long value) {
    // Negating in unsigned arithmetic also works for the smallest long, whose magnitude a long
    // can't hold.
    const unsigned long magnitude =
        value < 0 ? 0UL - static_cast<unsigned long>(value) : static_cast<unsigned long>(value);
    const std::string digits = std::to_string(magnitude);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: in 1234 before the 2. The
        // test on i keeps 123 from starting with one.
        if (i > 0 && (digits.size() - i) % 3 == 0) {
            out += ',';
        }
        out += digits[i];
    }
    return value < 0 ? join({"-", out}) : out;
}

std::string percent(std::optional<double> fraction) {
    return fixed(fraction.value_or(0.0) * 100.0, 1) + "%";
}

// snprintf rounds the exact binary value: 0.125 gives 0.12 and 2.675 gives 2.67.
std::string fixed(double value, int decimals) {
    char buffer[400]; // room for the largest double in fixed notation
    const int written = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    // snprintf returns the length the whole text needs without its end mark, so 400 or more means
    // that it was cut to 399 characters.
    if (written < 0 || written >= static_cast<int>(sizeof buffer)) {
        return std::string(buffer, sizeof buffer - 1);
    }
    return std::string(buffer, static_cast<std::size_t>(written));
}

std::string signed_fixed(double value) {
    // 0.0 + value turns -0.0 into +0.0, which counts as zero or more.
    return value >= 0.0 ? join({"+", fixed(0.0 + value)}) : fixed(value);
}

std::string tz_tag(double tz_offset) {
    // nearbyint in the default rounding mode rounds ties to even.
    const auto hours = static_cast<long>(std::nearbyint(tz_offset));
    // to_string writes a minus itself, so only the plus has to be added.
    return std::string("UTC") + (tz_offset >= 0.0 ? "+" : "") + std::to_string(hours);
}

std::string tz_tag(double tz_offset, const std::string& zone_name) {
    return zone_name.empty() ? tz_tag(tz_offset) : zone_name;
}

std::string _bar(std::optional<double> fraction, int length) {
    const double cells = std::nearbyint(fraction.value_or(0.0) * length);
    // NaN is caught first, since converting it to int is undefined; the clamp keeps fractions
    // outside 0 to 1 within the bar. At 0.5 of 21 cells, 10.5 rounds to 10 full and 11 light ones.
    const int full =
        std::isnan(cells) ? 0 : static_cast<int>(std::clamp(cells, 0.0, double(length)));
    std::string bar;
    for (int i = 0; i < full; ++i) {
        bar += "█";
    }
    for (int i = full; i < length; ++i) {
        bar += "░";
    }
    return bar;
}

// Options that are off add nothing, so an empty list means that none is in force.
std::vector<std::string> trade_option_texts(const engine::TradeOptions& o) {
    std::vector<std::string> parts;
    if (o.spread != 0.0) {
        parts.push_back(join({"spread ", fixed(o.spread), " pts (bid/ask)"}));
    }
    if (o.commission != 0.0) {
        parts.push_back(join({"commission ", fixed(o.commission), " pts/trade"}));
    }
    // The offset is written once: with the break-even option if that is set, otherwise with the
    // trailing stop.
    const std::string offset =
        o.be_offset != 0.0 ? join({" +", fixed(o.be_offset), " pts"}) : std::string();
    if (o.be_after) {
        parts.push_back(join({"break-even after TP", std::to_string(*o.be_after), offset}));
    }
    if (!o.partials.empty()) {
        std::string shares;
        for (const double share : o.partials) {
            // Whole shares go without decimals: 50 and 33.33 give "50/33.33".
            shares +=
                join({shares.empty() ? "" : "/", fixed(share, share == std::floor(share) ? 0 : 2)});
        }
        parts.push_back(join({"partial closes ", shares, " %"}));
    }
    if (o.trail) {
        parts.push_back(join({"trailing stop", o.be_after ? "" : offset}));
    }
    // Relies on sized() being true only when both the risk and the balance are set, as both are
    // dereferenced.
    if (o.sized()) {
        parts.push_back(
            join({"risk ", fixed(*o.risk_pct), "% of ", fixed(*o.balance), " per trade"}));
    }
    return parts;
}

} // namespace orvex::report
