/*
 * Checks that ExportZone::parse reads hour offsets and zone names, and that to_utc turns a local
 * second count into a UTC one. Local times are counted as if the wall clock showed UTC, so the
 * expected result is that count minus the zone's offset.
 */
#include "settings/export_zone.h"

#include <gtest/gtest.h>

#include <chrono>

namespace orvex::settings {
namespace {

using namespace std::chrono;

// Applies no zone, so the same helper writes both the local input and the expected UTC result.
std::int64_t seconds_of(int y, int mo, int d, int h, int mi) {
    return duration_cast<seconds>((sys_days(year(y) / month(static_cast<unsigned>(mo)) /
                                            day(static_cast<unsigned>(d))) +
                                   hours(h) + minutes(mi))
                                      .time_since_epoch())
        .count();
}

TEST(ExportZone, ReadsOffsetsInHoursAndZoneNames) {
    struct Case {
        const char* text;
        std::optional<int> minutes; // from UTC, for a fixed offset
    };
    const std::int64_t noon = 1720000000;
    for (const Case& c :
         {Case{"3", 180}, Case{"-5", -300}, Case{"+5.5", 330}, Case{"+05:30", 330},
          Case{"UTC-4", -240}, Case{"utc", 0}, Case{"GMT+2", 120}, Case{" +14 ", 840}}) {
        SCOPED_TRACE(c.text);
        const auto zone = ExportZone::parse(c.text);
        ASSERT_TRUE(zone);
        // The offset is subtracted: "-5" is -300 minutes, so the result lies 18000 seconds after
        // the input.
        EXPECT_EQ(zone->to_utc(noon), noon - std::int64_t{*c.minutes} * 60);
    }
    // Hours end between the accepted +14 and the refused 15, and minutes after a colon need two
    // digits.
    for (const char* bad : {"", "15", "+3:7", "Mars/Olympus", "three", "+"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ExportZone::parse(bad));
    }
    const auto berlin = ExportZone::parse("Europe/Berlin");
    ASSERT_TRUE(berlin);
    EXPECT_EQ(berlin->name(), "Europe/Berlin");
    EXPECT_EQ(berlin->to_utc(seconds_of(2024, 1, 10, 12, 0)), seconds_of(2024, 1, 10, 11, 0));
    EXPECT_EQ(berlin->to_utc(seconds_of(2024, 7, 10, 12, 0)), seconds_of(2024, 7, 10, 10, 0));
    // 02:30 on the morning the clocks go forward does not exist: read with the offset before.
    EXPECT_EQ(berlin->to_utc(seconds_of(2024, 3, 31, 2, 30)), seconds_of(2024, 3, 31, 1, 30));
}

} // namespace
} // namespace orvex::settings
