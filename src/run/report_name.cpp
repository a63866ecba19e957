#include "run/report_name.h"

#include <algorithm>
#include <charconv>
#include <utility>
#include <vector>

namespace orvex::run {

namespace {

// The shortest text that reads back as the value: 0.3, 10000, 0.25.
std::string number(double value) {
    char text[32];
    const auto [end, ec] = std::to_chars(text, text + sizeof text, value);
    return ec == std::errc() ? std::string(text, end) : std::to_string(value);
}

// A part: the letters and the value.
std::string part(const char* letters, double value) {
    std::string out(letters);
    out += number(value);
    return out;
}

// One part per trade option in force, in the order of the Strategy tab's help.
void trade_parts(const engine::TradeOptions& t, std::vector<std::string>& parts) {
    if (t.be_after) {
        std::string be = part("BE", *t.be_after);
        if (t.be_offset != 0.0) {
            be += part("+", t.be_offset);
        }
        parts.push_back(std::move(be));
    }
    if (!t.partials.empty()) {
        std::string shares("P");
        for (std::size_t i = 0; i < t.partials.size(); ++i) {
            shares += part(i > 0 ? "-" : "", t.partials[i]);
        }
        parts.push_back(std::move(shares));
    }
    if (t.trail) {
        parts.emplace_back("TS");
    }
    if (t.spread != 0.0) {
        parts.push_back(part("S", t.spread));
    }
    if (t.commission != 0.0) {
        parts.push_back(part("C", t.commission));
    }
    if (t.sized()) {
        parts.push_back(part("R", *t.risk_pct));
        parts.push_back(part("B", *t.balance));
    }
}

// The reading of the messages and the clocks of their sources.
void source_parts(const settings::RunSettings& s, std::vector<std::string>& parts) {
    if (s.recognition == signal::Recognition::Extended) {
        parts.emplace_back("ext");
        if (s.pip_size != signal::DEFAULT_PIP_SIZE) {
            parts.push_back(part("pip", s.pip_size));
        }
    }
    if (s.skip_forwarded) {
        parts.emplace_back("nofwd");
    }
    if (s.tz_offset != 0.0) {
        parts.push_back(part(s.tz_offset > 0 ? "tz+" : "tz", s.tz_offset));
    }
    if (s.export_zone) {
        std::string zone = "ez" + s.export_zone->name();
        // A zone name's slash would make a folder of the name.
        std::replace(zone.begin(), zone.end(), '/', '-');
        parts.push_back(std::move(zone));
    }
}

} // namespace

std::string settings_suffix(const settings::RunSettings& settings) {
    std::vector<std::string> parts;
    trade_parts(settings.trade, parts);
    source_parts(settings, parts);
    // Every further option beyond the specified settings adds its part here when it is in force.
    if (settings.follow_ups) {
        parts.emplace_back("fu");
    }
    std::string out;
    for (const std::string& p : parts) {
        out += '_';
        out += p;
    }
    return out;
}

} // namespace orvex::run
