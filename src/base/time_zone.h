#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvex::base {

// The zone a clock shows: a fixed offset from UTC in hours ("+2", "-5", "5.5"), or an IANA zone
// ("Europe/Athens") whose offset follows its daylight-saving rules. The rules are read from ICU
// once, when the zone is made; copies share them and reading them needs no lock.
class TimeZone {
public:
    using Utc = std::chrono::sys_time<std::chrono::microseconds>;
    using Local = std::chrono::local_time<std::chrono::microseconds>;

    TimeZone() = default; // UTC

    static TimeZone fixed(double hours);
    // The IANA zone of that name; nothing when ICU does not know it as one of its zones.
    static std::optional<TimeZone> named(std::string_view id);
    // A number of hours from -24 to 24 ("+2", "-5", "5.5", blanks around it allowed), else an
    // IANA zone name; nothing for any other text.
    static std::optional<TimeZone> parse(std::string_view text);

    bool is_named() const { return !id_.empty(); }
    // The IANA name; empty for a fixed offset.
    const std::string& id() const { return id_; }
    // The fixed offset in hours; 0 for a named zone.
    double hours() const { return hours_; }

    // How far the zone's clock is ahead of UTC at that instant.
    std::chrono::microseconds offset_at(Utc t) const;
    // The offset of a time the zone's clock shows. A time shown twice (the hour repeated when
    // the clocks go back) or never (the hour skipped when they go forward) takes the offset in
    // force before the change.
    std::chrono::microseconds offset_of_local(Local t) const;
    Utc to_utc(Local t) const { return Utc{t.time_since_epoch() - offset_of_local(t)}; }
    // The smallest offset in force at any time from `from` to `to`.
    std::chrono::microseconds min_offset(Utc from, Utc to) const;

    bool operator==(const TimeZone& other) const {
        return hours_ == other.hours_ && id_ == other.id_;
    }

private:
    // A change of the offset at an instant.
    struct Transition {
        std::int64_t at_us;     // UTC
        std::int64_t before_us; // the offset up to it
        std::int64_t after_us;  // the offset from it on
    };
    struct Rules {
        std::int64_t first_us = 0; // the offset before the first transition
        std::vector<Transition> transitions;
    };

    double hours_ = 0.0;
    std::int64_t fixed_us_ = 0;
    std::string id_;
    std::shared_ptr<const Rules> rules_;
};

} // namespace orvex::base
