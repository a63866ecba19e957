/*
 * Interprets the zone a user types for a chat export and converts local clock times to UTC with
 * it. ExportZone::parse tries the text as an offset first and only then as a zone name; the result
 * holds either fixed minutes or a named zone, and to_utc chooses by whether the named zone is
 * present.
 */
#include "settings/export_zone.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>

namespace orvex::settings {

namespace {

constexpr int MAX_OFFSET_MINUTES = 14 * 60;
constexpr std::int64_t MAX_RULE_SECONDS = 1'000'000'000'000; // about 31,700 years

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) ==
                      std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace

std::optional<int> offset_minutes_of(std::string_view text) {
    if (starts_with_ignoring_case(text, "UTC") || starts_with_ignoring_case(text, "GMT")) {
        text.remove_prefix(3);
        if (text.empty()) {
            return 0;
        }
    }
    int sign = 1;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        sign = text[0] == '-' ? -1 : 1;
        text.remove_prefix(1);
    }
    // A digit must follow the sign, which keeps out "+-5" and also "inf" and "nan", words that the
    // floating-point from_chars below would accept.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) {
        return std::nullopt;
    }
    int minutes = 0;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        int h = 0, m = 0;
        const auto hours = text.substr(0, colon), rest = text.substr(colon + 1);
        if (hours.size() > 2 || rest.size() != 2 ||
            std::from_chars(hours.data(), hours.data() + hours.size(), h).ptr !=
                hours.data() + hours.size() ||
            std::from_chars(rest.data(), rest.data() + rest.size(), m).ptr !=
                rest.data() + rest.size() ||
            m > 59) {
            return std::nullopt;
        }
        // "+05:30" gives 5 * 60 + 30 = 330.
        minutes = h * 60 + m;
    } else {
        double hours = 0.0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), hours);
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        // Tested before rounding, because a value like "1e300" parses well but would not fit an
        // int.
        if (hours * 60.0 > MAX_OFFSET_MINUTES) {
            return std::nullopt;
        }
        // Rounds to the nearest minute: 5.33 hours are 319.8 minutes and become 320, not 319.
        minutes = static_cast<int>(std::lround(hours * 60.0));
    }
    // Limits the colon form, which has had no range test on its hours: "14:30" is 870 minutes,
    // above 840.
    if (minutes > MAX_OFFSET_MINUTES) {
        return std::nullopt;
    }
    return sign * minutes;
}

std::optional<ExportZone> ExportZone::parse(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
        text.remove_prefix(1);
    }
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    ExportZone zone;
    zone.name_ = std::string(text);
    if (const auto minutes = offset_minutes_of(text)) {
        zone.offset_minutes_ = *minutes;
        return zone;
    }
    zone.named_ = base::TimeZone::named(text);
    if (!zone.named_) {
        return std::nullopt;
    }
    return zone;
}

std::int64_t ExportZone::to_utc(std::int64_t local_seconds) const {
    if (!named_) {
        // At +02:00 the local second 7200 is 7200 - 120 * 60 = 0 in UTC.
        return local_seconds - std::int64_t{offset_minutes_} * 60;
    }
    // Far beyond the years of any zone's rules, whose offset stays, the time in microseconds
    // would overflow.
    const std::int64_t within = std::clamp(local_seconds, -MAX_RULE_SECONDS, MAX_RULE_SECONDS);
    const auto offset =
        named_->offset_of_local(base::TimeZone::Local{std::chrono::seconds{within}});
    // The offset is taken off the unclamped time; the clamped one serves only to look up the
    // offset.
    return local_seconds - std::chrono::floor<std::chrono::seconds>(offset).count();
}

} // namespace orvex::settings
