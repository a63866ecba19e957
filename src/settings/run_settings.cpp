/*
 * Turns the loosely typed settings record into a RunSettings and collects the messages that keep a
 * run from starting. read_run_settings goes through the fields in a fixed order without stopping
 * at the first error, since the order of the calls is the order of the messages. A refused value
 * leaves a fallback such as 0 in the settings, so they are fit for a run only when errors is
 * empty. The small readers at the top treat missing keys and wrong types as empty, and price_zone
 * later turns the stored zone fields into a usable zone.
 */
#include "settings/run_settings.h"

#include "settings/date_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <utility>

namespace orvex::settings {

namespace {

bool is_digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](unsigned char c) { return std::isdigit(c) != 0; });
}

// A value of another type counts as missing: an api_id stored as a JSON number reads as an empty
// text here.
std::string text_value(const Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    return it != cfg.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A tick box as the window stores it (true) or as written by hand ("1").
bool flag_value(const Config& cfg, const char* key) {
    const auto it = cfg.find(key);
    // JSON comparison does not convert between types, so the number 1 and the text "true" both
    // count as off.
    return it != cfg.end() && (*it == true || *it == "1");
}

std::size_t char_count(const std::string& utf8) {
    // UTF-8 continuation bytes have the bits 10xxxxxx and are skipped, so a two-byte letter counts
    // once.
    return static_cast<std::size_t>(std::count_if(
        utf8.begin(), utf8.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// A run of decimal digits that fits the type; nothing otherwise.
template <typename Int> std::optional<Int> read_digits(std::string_view text) {
    Int value = 0;
    const char* last = text.data() + text.size();
    const auto [end, ec] = std::from_chars(text.data(), last, value);
    // from_chars would take a leading minus; is_digits refuses it. A number too large for Int is
    // reported through ec and gives nothing, not a cut-off value.
    if (!is_digits(text) || ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

// Absent when the record holds a text that is not a number.
std::optional<double> tz_offset(const Config& cfg) {
    const auto it = cfg.find("tz_offset");
    if (it == cfg.end()) {
        return 0.0;
    }
    if (it->is_number()) {
        return it->get<double>();
    }
    if (!it->is_string()) {
        return 0.0;
    }
    const std::string text = it->get<std::string>();
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so only blanks may follow: "+2 " is 2,
    // while "2h" is no number. The isfinite test below drops "inf" and "nan", which strtod also
    // reads.
    const bool whole = !text.empty() && end != nullptr &&
                       std::all_of(static_cast<const char*>(end), text.c_str() + text.size(),
                                   [](unsigned char c) { return std::isspace(c) != 0; });
    if (whole && std::isfinite(value)) {
        return value;
    }
    return std::nullopt;
}

// A blank text is an open end of the period; any other text must be a date.
PeriodEnd read_period_end(const Config& cfg, const char* key) {
    const std::string text = text_value(cfg, key);
    PeriodEnd end;
    end.date = read_date(text);
    // Separates an open end from a typing mistake: both lack a date, but only a text with
    // something other than blanks is marked.
    end.not_a_date = !end.date && text.find_first_not_of(" \t\n\r\f\v") != std::string::npos;
    end.text = text;
    return end;
}

// Adds a Start check's line for the field of key.
void fail(RunSettingsCheck& out, const char* key, std::string text) {
    out.errors.push_back(std::move(text));
    // Two errors on one field give two lines but a single key.
    if (std::find(out.error_keys.begin(), out.error_keys.end(), key) == out.error_keys.end()) {
        out.error_keys.emplace_back(key);
    }
}

std::optional<std::chrono::year_month_day> checked_date(const PeriodEnd& end, const char* name,
                                                        const char* key, RunSettingsCheck& out) {
    if (end.not_a_date) {
        // A text of the right form names a day that the calendar lacks.
        const auto first = end.text.find_first_not_of(" \t\n\r\f\v");
        const auto last = end.text.find_last_not_of(" \t\n\r\f\v");
        fail(out, key,
             has_date_form(end.text)
                 ? std::string(name) + " date " + end.text.substr(first, last - first + 1) +
                       " is not a real date."
                 : std::string(name) + " date must be a date in the form YYYY-MM-DD.");
    }
    return end.date;
}

// The recognition and the pip size; an absent or empty key keeps its default.
void read_recognition(const Config& cfg, RunSettings& s, std::vector<std::string>& errors) {
    const std::string recognition = text_value(cfg, "recognition");
    if (!recognition.empty()) {
        // On an unknown word the default set in RunSettings stays, and the error is added.
        if (const auto r = signal::recognition_from_text(recognition)) {
            s.recognition = *r;
        } else {
            errors.push_back("Recognition must be \"standard\" or \"extended\", got \"" +
                             recognition + "\".");
        }
    }
    const std::string pip_size = text_value(cfg, "pip_size");
    if (!pip_size.empty()) {
        const auto value = engine::read_number(pip_size);
        if (value && *value > 0.0) {
            s.pip_size = *value;
        } else {
            errors.push_back("The pip size must be a number above 0, got \"" + pip_size + "\".");
        }
    }
}

} // namespace

RunSettingsCheck read_run_settings(const Config& cfg, const Paths& paths) {
    return read_run_settings(cfg, read_period(cfg), paths);
}

Period read_period(const Config& cfg) {
    // read_date does the parsing, so a stored "2024-3-5" is accepted as well as "2024-03-05".
    return {read_period_end(cfg, "date_from"), read_period_end(cfg, "date_to")};
}

RunSettingsCheck read_run_settings(const Config& cfg, const Period& period, const Paths& paths) {
    RunSettingsCheck out;
    RunSettings& s = out.settings;
    s.sources = read_sources(cfg);
    // A chat export needs no Telegram access.
    const bool telegram = s.sources.messages == MessageSource::Telegram;
    // Read whatever the source is; only the error depends on Telegram being used, so a bad ID left
    // in the record does not hold up a run on export files.
    const auto api_id = read_digits<std::int64_t>(text_value(cfg, "api_id"));
    if (telegram && !api_id) {
        fail(out, "api_id", "API ID is missing or not a number.");
    }
    s.api_id = api_id.value_or(0);
    s.api_hash = text_value(cfg, "api_hash");
    if (telegram && char_count(s.api_hash) < 10) {
        fail(out, "api_hash", "API Hash is missing or invalid.");
    }
    const std::string session = text_value(cfg, "session_name");
    SessionPlace place = session_place(session, paths);
    s.session_path = std::move(place.path);
    s.session_moved_from = std::move(place.moved_from);

    const std::string group_id = text_value(cfg, "group_id");
    const auto group = parse_group_id(group_id);
    // An empty field is told once, not also as no number.
    if (telegram && group_id.empty()) {
        fail(out, "group_id", "No Group ID entered.");
    } else if (telegram && !group) {
        fail(out, "group_id", "Group ID must be a number.");
    }
    s.group_id = group.value_or(0);

    // A missing or unreadable target becomes 10 without an error.
    s.tp_target = read_digits<int>(text_value(cfg, "tp_target")).value_or(10);
    s.date_from = checked_date(period.from, "From", "date_from", out);
    s.date_to = checked_date(period.to, "To", "date_to", out);
    // Equal dates pass and give a period of one day.
    if (s.date_from && s.date_to && *s.date_from > *s.date_to) {
        fail(out, "date_from", "From date must not be after the To date.");
    }
    const auto offset = tz_offset(cfg);
    // The same key holds hours or a zone name. The name is tried only when the text is no number,
    // so at most one of tz_offset and tz_name carries a setting.
    const auto named_zone =
        offset ? std::nullopt : base::TimeZone::named(text_value(cfg, "tz_offset"));
    const bool folder = s.sources.prices == PriceSource::Folder;
    // Only a price folder needs this zone; with other prices an unusable text is ignored and the
    // offset stays 0.
    if (folder && !offset && !named_zone) {
        fail(out, FOLDER_TZ_OFFSET_KEY, "Time-zone offset must be a number of hours, like +2.");
    }
    s.tz_offset = offset.value_or(0.0);
    s.tz_name = named_zone ? named_zone->id() : std::string();
    for (const FieldError& e : check_sources(s.sources)) {
        fail(out, e.key.c_str(), e.text);
    }
    const std::string zone = text_value(cfg, EXPORT_TZ_KEY);
    s.export_zone = ExportZone::parse(zone);
    // An empty field is allowed and leaves export_zone absent; a text that cannot be parsed is an
    // error only when export files are read.
    if (!telegram && !zone.empty() && !s.export_zone) {
        fail(out, EXPORT_TZ_KEY,
             "Export zone must be hours from UTC, like -5 or +5.5, or a zone name, like "
             "Europe/Berlin.");
    }
    s.skip_forwarded = flag_value(cfg, "skip_forwarded");
    s.follow_ups = flag_value(cfg, "follow_ups");
    // The braces fill the argument by position, and most entries are texts, so two swapped keys
    // would still compile.
    engine::TradeOptionsReading trade = engine::read_trade_options(
        {text_value(cfg, "spread"), text_value(cfg, "commission"), text_value(cfg, "be_after"),
         text_value(cfg, "be_offset"), text_value(cfg, "partials"), text_value(cfg, "risk_pct"),
         text_value(cfg, "balance"), flag_value(cfg, "trail")});
    s.trade = std::move(trade.options);
    // Added before read_recognition runs, which puts the trade errors ahead of its own.
    out.errors.insert(out.errors.end(), std::make_move_iterator(trade.errors.begin()),
                      std::make_move_iterator(trade.errors.end()));
    read_recognition(cfg, s, out.errors);
    return out;
}

base::TimeZone price_zone(const RunSettings& s) {
    if (!s.tz_name.empty()) {
        // read_run_settings stores offset 0 along with a zone name, so if the name cannot be found
        // again the result is UTC.
        if (auto zone = base::TimeZone::named(s.tz_name)) {
            return *zone;
        }
    }
    return base::TimeZone::fixed(s.tz_offset);
}

SessionPlace session_place(const std::string& session_name, const Paths& paths) {
    if (session_name.empty()) {
        return {paths.session(), std::nullopt};
    }
    const std::filesystem::path named(session_name);
    if (named.is_relative()) {
        return {paths.program / named, std::nullopt};
    }
    // Both sides are normalised so that "." and ".." parts do not spoil the comparison, which
    // works on the text of the paths alone.
    const std::filesystem::path normal = named.lexically_normal();
    const std::filesystem::path inside =
        normal.lexically_relative(paths.program.lexically_normal());
    // With the program in /new/orvex, the name /old/orvex/sessions/orvex_session becomes
    // ../../old/orvex/sessions/orvex_session; the leading ".." shows that it lies outside. An
    // empty result means that no relative path exists.
    const bool outside = inside.empty() || *inside.begin() == "..";
    std::error_code ec;
    // All three conditions are needed: an outside session that exists is used as written, and
    // without a store in the program folder there is nothing to take instead.
    if (outside && !std::filesystem::exists(named, ec) &&
        std::filesystem::exists(paths.session(), ec)) {
        return {paths.session(), named};
    }
    return {named, std::nullopt};
}

std::optional<std::int64_t> parse_group_id(const std::string& text) {
    std::string_view digits = text;
    const bool negative = !digits.empty() && digits.front() == '-';
    // from_chars does not accept a plus sign, so it is dropped here. Just one sign is removed, and
    // "+-5" then fails the digit test.
    if (!digits.empty() && (digits.front() == '+' || negative)) {
        digits.remove_prefix(1);
    }
    if (!is_digits(digits)) {
        return std::nullopt;
    }
    // Read with the minus sign, so that the most negative value fits.
    std::int64_t value = 0;
    // digits is a view into text, so the character before it is the minus sign just removed.
    const char* first = negative ? digits.data() - 1 : digits.data();
    const char* last = digits.data() + digits.size();
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last) {
        return std::nullopt;
    }
    return value;
}

bool credentials_look_valid(const Config& cfg) {
    // Looks at the two credentials alone, whatever the message source, and counts bytes where
    // read_run_settings counts characters.
    return read_digits<std::int64_t>(text_value(cfg, "api_id")) &&
           text_value(cfg, "api_hash").size() >= 10;
}

} // namespace orvex::settings
