/*
 * Checks how a time zone is read from text and how it converts between UTC and local time, for
 * fixed offsets and for named zones with daylight saving. UTC and local times are separate types,
 * so the helpers below build each from a date and a time of day.
 */
#include "base/time_zone.h"

#include <gtest/gtest.h>

namespace orvex::base {
namespace {

using namespace std::chrono;

TimeZone::Utc utc(year_month_day d, hours h, minutes m = minutes{0}) {
    return TimeZone::Utc{sys_days{d}.time_since_epoch() + h + m};
}

TimeZone::Local local(year_month_day d, hours h, minutes m = minutes{0}) {
    return TimeZone::Local{local_days{d}.time_since_epoch() + h + m};
}

TEST(TimeZone, ParsesHoursOrAZoneName) {
    struct Case {
        const char* text;
        std::optional<double> hours;
        const char* id;
    };
    // An offset is a plain number of hours, with spaces around it allowed and a fraction accepted;
    // -24 still passes and 24.5 does not. A named zone reports 0 hours and carries its id instead,
    // so hours() alone does not tell it from "0".
    const Case cases[] = {
        {"+2", 2.0, ""},
        {"-5", -5.0, ""},
        {" 5.5 ", 5.5, ""},
        {"0", 0.0, ""},
        {"Europe/Athens", 0.0, "Europe/Athens"},
        {"America/New_York", 0.0, "America/New_York"},
        {"Nowhere/City", {}, ""},
        {"GMT+2", {}, ""},
        {"", {}, ""},
        {"inf", {}, ""},
        {"-24", -24.0, ""},
        {"24.5", {}, ""},
        {"2h", {}, ""},
    };
    for (const Case& c : cases) {
        const auto zone = TimeZone::parse(c.text);
        ASSERT_EQ(zone.has_value(), c.hours.has_value()) << c.text;
        if (zone) {
            EXPECT_EQ(zone->hours(), *c.hours) << c.text;
            EXPECT_EQ(zone->id(), c.id) << c.text;
        }
    }
}

TEST(TimeZone, AFixedOffsetIsTheSameAllYear) {
    const TimeZone zone = TimeZone::fixed(5.5);
    const auto t = utc(2024y / July / 1d, hours{12});
    EXPECT_EQ(zone.offset_at(t), hours{5} + minutes{30});
    // Local time is ahead of UTC by the offset, so 12:00 local becomes 06:30 UTC.
    EXPECT_EQ(zone.to_utc(local(2024y / July / 1d, hours{12})), t - hours{5} - minutes{30});
}

TEST(TimeZone, ANamedZoneFollowsItsDaylightSaving) {
    const auto athens = *TimeZone::named("Europe/Athens");
    EXPECT_EQ(athens.offset_at(utc(2024y / January / 15d, hours{12})), hours{2});
    EXPECT_EQ(athens.offset_at(utc(2024y / July / 15d, hours{12})), hours{3});
    // The clocks go forward at 01:00 UTC on 31 March 2024 (03:00 local becomes 04:00) and back
    // at 01:00 UTC on 27 October (04:00 local becomes 03:00).
    struct Case {
        TimeZone::Local shown;
        hours offset;
    };
    // Both odd cases take the offset in force before the change. 03:30 on 31 March falls in the
    // skipped hour and gets 2 hours, which makes it 01:30 UTC. 03:30 on 27 October occurs at 00:30
    // and again at 01:30 UTC, and the 3 hours pick the first.
    const Case cases[] = {
        {local(2024y / March / 31d, hours{2}, minutes{59}), hours{2}},
        {local(2024y / March / 31d, hours{3}, minutes{30}), hours{2}}, // never shown
        {local(2024y / March / 31d, hours{4}), hours{3}},
        {local(2024y / October / 27d, hours{2}, minutes{59}), hours{3}},
        {local(2024y / October / 27d, hours{3}, minutes{30}), hours{3}}, // shown twice
        {local(2024y / October / 27d, hours{4}), hours{2}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(athens.offset_of_local(c.shown), c.offset) << c.shown.time_since_epoch().count();
    }
    EXPECT_EQ(athens.min_offset(utc(2024y / June / 1d, hours{0}), utc(2024y / June / 2d, hours{0})),
              hours{3});
    // The range spans the change of 27 October, so it holds both 3 and 2 hours and the smaller one
    // is returned.
    EXPECT_EQ(athens.min_offset(utc(2024y / October / 26d, hours{0}),
                                utc(2024y / October / 28d, hours{0})),
              hours{2});
    EXPECT_EQ(TimeZone::named("America/New_York")->offset_at(utc(2024y / January / 2d, hours{0})),
              hours{-5});
}

} // namespace
} // namespace orvex::base
