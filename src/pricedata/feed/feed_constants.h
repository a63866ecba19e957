/*
 * Holds the fixed strings that name intervals, time units and offer sides, and derives an
 * interval's time unit from them. An interval such as "4HOUR" joins a count and a unit in one
 * text, while live_feed.cpp takes the two apart, as a number and one of the TIME_UNIT_ strings.
 * The lookup links both forms through a table and compares the text whole, so no interval is ever
 * parsed. Everything is constexpr, so a lookup can also run at compile time.
 */
#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace orvex::pricedata::feed {

inline constexpr std::string_view TIME_UNIT_MONTH = "MONTH";
inline constexpr std::string_view TIME_UNIT_WEEK = "WEEK";
inline constexpr std::string_view TIME_UNIT_DAY = "DAY";
inline constexpr std::string_view TIME_UNIT_HOUR = "HOUR";
inline constexpr std::string_view TIME_UNIT_MIN = "MIN";
inline constexpr std::string_view TIME_UNIT_SEC = "SEC";
inline constexpr std::string_view TIME_UNIT_TICK = "TICK";

inline constexpr std::string_view INTERVAL_MONTH_1 = "1MONTH";
inline constexpr std::string_view INTERVAL_WEEK_1 = "1WEEK";
inline constexpr std::string_view INTERVAL_DAY_1 = "1DAY";
inline constexpr std::string_view INTERVAL_HOUR_4 = "4HOUR";
inline constexpr std::string_view INTERVAL_HOUR_1 = "1HOUR";
inline constexpr std::string_view INTERVAL_MIN_30 = "30MIN";
inline constexpr std::string_view INTERVAL_MIN_15 = "15MIN";
inline constexpr std::string_view INTERVAL_MIN_10 = "10MIN";
inline constexpr std::string_view INTERVAL_MIN_5 = "5MIN";
inline constexpr std::string_view INTERVAL_MIN_1 = "1MIN";
inline constexpr std::string_view INTERVAL_SEC_30 = "30SEC";
inline constexpr std::string_view INTERVAL_SEC_10 = "10SEC";
inline constexpr std::string_view INTERVAL_SEC_1 = "1SEC";
inline constexpr std::string_view INTERVAL_TICK = "TICK";

// LiveFeed takes the ask side of a tick only for exactly "A"; any other text there means bid.
inline constexpr std::string_view OFFER_SIDE_BID = "B";
inline constexpr std::string_view OFFER_SIDE_ASK = "A";

// The size of _interval_units must match its rows: a larger one would add rows of empty strings,
// and an empty interval would then find a unit.
struct IntervalUnit {
    std::string_view interval;
    std::string_view time_unit;
};

// Every interval the service knows, with its time unit.
inline constexpr std::array<IntervalUnit, 14> _interval_units = {{
    {INTERVAL_MONTH_1, TIME_UNIT_MONTH},
    {INTERVAL_WEEK_1, TIME_UNIT_WEEK},
    {INTERVAL_DAY_1, TIME_UNIT_DAY},
    {INTERVAL_HOUR_4, TIME_UNIT_HOUR},
    {INTERVAL_HOUR_1, TIME_UNIT_HOUR},
    {INTERVAL_MIN_30, TIME_UNIT_MIN},
    {INTERVAL_MIN_15, TIME_UNIT_MIN},
    {INTERVAL_MIN_10, TIME_UNIT_MIN},
    {INTERVAL_MIN_5, TIME_UNIT_MIN},
    {INTERVAL_MIN_1, TIME_UNIT_MIN},
    {INTERVAL_SEC_30, TIME_UNIT_SEC},
    {INTERVAL_SEC_10, TIME_UNIT_SEC},
    {INTERVAL_SEC_1, TIME_UNIT_SEC},
    {INTERVAL_TICK, TIME_UNIT_TICK},
}};

// The time unit of an interval from _interval_units; nothing for an unknown interval.
constexpr std::optional<std::string_view> interval_time_unit(std::string_view interval) {
    for (const auto& entry : _interval_units) {
        if (entry.interval == interval) {
            return entry.time_unit;
        }
    }
    // Matching is exact: "4HOUR" gives "HOUR", but "4hour" and "2HOUR" end here.
    return std::nullopt;
}

} // namespace orvex::pricedata::feed
