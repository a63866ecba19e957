#pragma once

#include "base/time_zone.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orvex::settings {

// The zone of the machine that made a chat export, for the local times that older exports carry:
// a fixed offset in hours ("3", "-5", "+5.5", "+05:30", "UTC-4") or a zone name
// ("Europe/Berlin"), whose summer time is then followed.
class ExportZone {
public:
    // Nothing when the text is neither an offset of at most 14 hours nor a known zone name.
    static std::optional<ExportZone> parse(std::string_view text);

    // Seconds since 1970 of a local time, given as its seconds since 1970 on the local clock.
    // A local time that the clocks skip or show twice is taken with the offset before the change.
    std::int64_t to_utc(std::int64_t local_seconds) const;
    // As given by the user, for terminal lines.
    const std::string& name() const { return name_; }

private:
    std::string name_;
    int offset_minutes_ = 0;
    std::optional<base::TimeZone> named_; // absent for a fixed offset
};

// "[UTC|GMT][±]H[.F]" or "[UTC|GMT]±HH:MM" in minutes from UTC ("UTC" alone is 0), at most 14
// hours either way; nothing for any other text.
std::optional<int> offset_minutes_of(std::string_view text);

} // namespace orvex::settings
